#pragma once
// The private skill context of one agent turn: standards text that reaches
// the agent only inside the task message, never the project. Recognising
// skill material in a project is the project's own rule
// (services/project/orvane_cursor_skill_sync_helper.h).

#include <QString>
#include <QStringList>

#include <optional>

#include <QCoro/QCoroTask>

struct AiSkillTurnSignals;
struct AiTurnPlan;

struct OrvaneCursorSkillContext {
    QString privateText;
    QStringList skillIds;
};

namespace OrvaneCursorSkillSyncHelper {

// Least form until the skill sync lands: no private context.
QCoro::Task<OrvaneCursorSkillContext> loadPrivateContext(bool fullContext, QString projectRoot, QString projectTypeId,
                                                         const AiSkillTurnSignals& signals, QStringList skillIds,
                                                         int skillBudget, std::optional<AiTurnPlan> turnPlan);

} // namespace OrvaneCursorSkillSyncHelper
