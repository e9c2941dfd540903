#pragma once
// The composer's recent context picks (offered first in the "/" and "@"
// menus) and its pinned projects.
//
// Not built yet (least behaviour here, until the composer catalog lands): no
// pick is recorded, and there are no recent entries or pinned projects.

#include "services/ai/context/ai_composer_context_chip.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace AiComposerContextHistoryLeast {
void recordPick(const AiComposerSlashItem& item, const std::optional<QString>& projectRoot);
QStringList pinnedProjectIds();
} // namespace AiComposerContextHistoryLeast
