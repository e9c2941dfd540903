/*
 * Answers with an empty private text and the caller's skill ids unchanged; the other arguments are
 * unnamed and take no part.
 */
#include "services/ai/orvane_cursor_skill_context.h"

#include "services/ai/ai_turn_plan.h"

namespace OrvaneCursorSkillSyncHelper {

QCoro::Task<OrvaneCursorSkillContext> loadPrivateContext(bool, QString, QString, const AiSkillTurnSignals&,
                                                         QStringList skillIds, int, std::optional<AiTurnPlan>)
{
    co_return OrvaneCursorSkillContext{QString(), skillIds};
}

} // namespace OrvaneCursorSkillSyncHelper
