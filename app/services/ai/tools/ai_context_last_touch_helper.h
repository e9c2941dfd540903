#pragma once
// The chat's record of a file edit (AiContextLastTouch) read from an agent's
// file-edit tool call. Secrets in the call are redacted before they are kept.

#include "model/ai/ai_context_last_touch.h"

#include <QString>
#include <QVariant>

#include <optional>

class AiContextLastTouchHelper {
public:
    // The last path a file-edit call touched, or none when it touched none.
    static std::optional<AiContextLastTouch> fromToolCall(const QVariant& args, const QVariant& result,
                                                          const std::optional<QString>& detailText,
                                                          const QString& toolName);
    // The event's own detail text when it has one, else up to two "key: value"
    // entries read from the arguments.
    static QString extractDetail(const QVariant& args, const std::optional<QString>& detailText);
};
