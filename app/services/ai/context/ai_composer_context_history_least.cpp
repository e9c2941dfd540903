/*
 * Does nothing with a pick and gives an empty pinned list, keeping no state.
 */
#include "services/ai/context/ai_composer_context_history_least.h"

namespace AiComposerContextHistoryLeast {

void recordPick(const AiComposerSlashItem&, const std::optional<QString>&) {}

QStringList pinnedProjectIds()
{
    return {};
}

} // namespace AiComposerContextHistoryLeast
