#pragma once
// The "what changed" summary: the answer of a turn that did tool work but
// wrote no text. It opens with the user-facing summary heading and lists the
// edited paths (sorted, each once) or, without paths, the turn's touches; with
// both, why and how each of the first touches changed.

#include "model/ai/ai_context_last_touch.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace AiCursorWhatChangedHelper {

inline constexpr int touchLinesWithoutPaths = 8;
inline constexpr int whyLines = 6;

QString buildFallbackSummary(const QStringList& editedPaths, const QList<AiContextLastTouch>& touches);

} // namespace AiCursorWhatChangedHelper
