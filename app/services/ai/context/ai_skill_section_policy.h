#pragma once
// Which sections of a skill one turn gets: the turn's signals, the tags they
// ask for, and the fit of the chosen sections into the turn's skill budget.

#include "model/ai/ai_agent_mode.h"
#include "services/ai/context/orvane_skill_section_index.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct AiTurnPlan;

struct AiSkillTurnSignals {
    AiAgentMode mode = AiAgentMode::agent;
    QString projectTypeId;
    int projectFileCount = 0;
    bool fullSkillContext = false;
    bool fullDesignContext = false;
    bool codingTurn = false;
    QStringList skillIds;

    bool designBriefRequired() const;
};

class AiSkillSectionPolicy {
public:
    static QStringList tagsFor(const AiSkillTurnSignals& turn, const QString& skillId);

private:
    AiSkillSectionPolicy() = default;
};

class AiSkillSectionResolver {
public:
    // The sections of `index` (or of the project's custom skill) the turn gets.
    static QList<OrvaneSkillSection> resolve(const OrvaneSkillSectionIndex& index, bool fullLoad,
                                             const QString& projectRoot, const AiSkillTurnSignals& turn,
                                             const QString& skillId, int skillBudget, const AiTurnPlan* plan);

    // Drops sections from the end, templates first, then everything that is
    // neither core nor (with a design brief) design, until the budget holds.
    static QList<OrvaneSkillSection> fitToBudget(bool designBrief, QList<OrvaneSkillSection> sections, int budget);

private:
    AiSkillSectionResolver() = default;
};
