#pragma once
// The private skill context of one agent turn: standards text that reaches
// the agent only inside the task message, never the project. Recognising
// skill material in a project is the project's own rule
// (services/project/orvane_cursor_skill_sync_helper.h).

#include <QString>
#include <QStringList>

#include <optional>

#include <QCoro/QCoroTask>

class OrvaneSkillSystemPrompt;
struct AiSkillTurnSignals;
struct AiTurnPlan;

struct OrvaneCursorSkillContext {
    QString privateText;
    QStringList skillIds;
};

namespace OrvaneCursorSkillSyncHelper {

// With skill ids (trimmed, blanks and repeats dropped): the skills'
// instruction, then on coding turns the verify policy, then for web types the
// design bar, joined by empty lines. Without ids: the verify policy alone on a
// coding turn, otherwise nothing. The skills' instruction comes from `prompt`,
// which must outlive the task. A failure of the skill loading reaches the
// caller.
QCoro::Task<OrvaneCursorSkillContext> loadPrivateContext(OrvaneSkillSystemPrompt& prompt, bool fullContext,
                                                         QString projectRoot, QString projectTypeId,
                                                         const AiSkillTurnSignals& signals, QStringList skillIds,
                                                         int skillBudget, std::optional<AiTurnPlan> turnPlan);

// The verify policy for a web project (in a Next.js folder or not) or a
// Flutter one.
QString verifyPolicy(bool next, bool web);
// The design bar of the web tier the type resolves to.
QString webDesignPolicyFor(const QString& projectTypeId);

} // namespace OrvaneCursorSkillSyncHelper
