#pragma once
// The small plan every agent turn carries: goal line, guessed intent, todos,
// acceptance hints and the design-brief flag. Made locally from the message.

#include "model/ai/ai_agent_mode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

enum class AiTurnIntent { newFeature, edit, scaffold, bugfix, commentOnly, uiPolish, question, unknown };
QString aiTurnIntentWireName(AiTurnIntent intent);

enum class AiTurnPlanSource { deterministicFallback };

struct AiTurnPlanSkill {
    QString id;
    QStringList sections;
};

struct AiTurnPlan {
    QString goal;
    AiTurnIntent intent = AiTurnIntent::unknown;
    QStringList files;
    QList<AiTurnPlanSkill> skills;
    QStringList todo;
    QStringList acceptance;
    bool designBriefRequired = false;
    AiTurnPlanSource source = AiTurnPlanSource::deterministicFallback;
    QString reason;

    static AiTurnPlan empty();
    bool isUsable() const;
    bool isEmpty() const { return !isUsable(); }
    QString toString() const;

    struct Changes {
        std::optional<AiTurnIntent> intent;
        std::optional<QList<AiTurnPlanSkill>> skills;
        std::optional<QStringList> todo;
        std::optional<QStringList> acceptance;
        std::optional<bool> designBriefRequired;
        std::optional<QString> reason;
    };
    AiTurnPlan copyWith(const Changes& changes) const;
};

enum class AiTurnCriticStatus { ok, issues };

struct AiTurnCriticIssue {
    QString path;
    QString message;
    QString severity;
    double score = 0;
};

struct AiTurnCriticResult {
    AiTurnCriticStatus status = AiTurnCriticStatus::ok;
    QString summary;
    QList<AiTurnCriticIssue> issues;
    bool hasIssues() const { return status == AiTurnCriticStatus::issues && !issues.isEmpty(); }
};

class AiTurnPlanner {
public:
    static AiTurnPlan fallbackPlanFromUserMessage(AiAgentMode effectiveMode, const QString& message);
    static QStringList todosFromUserMessage(const QString& message, AiTurnIntent intent);
    static AiTurnPlan applyReferenceLookup(const AiTurnPlan& plan, const QStringList& acceptanceHints,
                                           const QStringList& preferredTodos, bool needsClarification);
    static QStringList skillIdsFromPlan(const AiTurnPlan* plan, const QStringList& availableSkillIds);
};

// Kept by the assistant controller for its lifetime. The save coordinator it
// will hold asks this callback whether any chat still has turn work pending.
class AiProjectCoordinator {
public:
    explicit AiProjectCoordinator(std::function<bool()> hasPendingChatTurnWork)
        : m_hasPendingChatTurnWork(std::move(hasPendingChatTurnWork)) {}
    bool hasPendingChatTurnWork() const { return m_hasPendingChatTurnWork && m_hasPendingChatTurnWork(); }

private:
    std::function<bool()> m_hasPendingChatTurnWork;
};
