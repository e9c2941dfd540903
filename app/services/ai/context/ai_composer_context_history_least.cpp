#include "services/ai/ai_composer_context_history.h"

namespace AiComposerContextHistory {

void recordPick(const AiComposerSlashItem&, const std::optional<QString>&) {}

QStringList pinnedProjectIds()
{
    return {};
}

} // namespace AiComposerContextHistory
