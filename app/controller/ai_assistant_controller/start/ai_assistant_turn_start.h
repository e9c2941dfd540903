#pragma once
// The agent turn start: turns a launched prompt into an agent run and, when
// the run is over, decides how the turn ends. In order it resets the turn's
// run and billing state, checks the agent key, resolves the model parameters,
// begins the turn's billing, plans the turn, loads the skill context within
// its budget, prepares the stack files, checks the context budget, composes
// the task message, runs the agent, picks the answer, runs the post-turn steps
// and finishes the turn.
//
// Invariants:
// - every road ends the turn by exactly one exit: the finish (succeeded or
//   not), a stop, a failure, the transport failure path, or quietly after an
//   abort check, which leaves the wind-up to the stop path of the user's stop;
// - the work is bound to its chat: the session is found again through the
//   context after every await, and a vanished session ends the road quietly;
// - a turn answered by a clarification question alone settles its billing
//   as one without billable work, before the question is shown, so it costs
//   nothing.

#include "controller/ai_assistant_controller/turn/ai_turn_road.h"
#include "controller/ai_assistant_controller/turn/ai_turn_start_neighbours.h"
#include "infra/async/lifetime_guard.h"
#include "model/ai/ai_agent_mode.h"
#include "services/ai/core/ai_cursor_mode_contract.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class AiAssistantBilling;
class AiAssistantChats;
class AiAssistantComposer;
class AiAssistantHost;
class AiAssistantTurns;
struct AiActiveTurnSession;

class AiAssistantTurnStart final : public AiAgentTurnStarter, public AiTurnBudgetSide {
public:
    static constexpr std::chrono::seconds apiKeyCheckLimit{15};
    static inline const QString apiKeyCheckTimedOut = QStringLiteral("auth_check_timed_out");
    static inline const QString emptyResponse = QStringLiteral("empty response");
    static inline const QString projectFolderNotReadyText =
        QStringLiteral("Project folder is not ready on disk. Export or open the project, then retry.");
    static inline const QString enterMessageText = QStringLiteral("Enter a message to send.");
    static inline const QString planningPhase = QStringLiteral("Planning turn…");
    static inline const QString tasksReadyPhase = QStringLiteral("Tasks ready…");
    static inline const QString resolvingPhase = QStringLiteral("Resolving context & skills…");
    static inline const QString thinkingPhase = QStringLiteral("Thinking…");
    static inline const QString executingPhase = QStringLiteral("Executing…");
    static inline const QString debugAnalyzerHeading = QStringLiteral("## Live analyzer errors (Debug mode)");
    static inline const QString midTurnVerifyHeading = QStringLiteral("## Orvane mid-turn verify (binding)");
    static constexpr int debugAnalyzerErrorLimit = 6;
    // A skill budget at or below this clears the MAX flags of the skill signals.
    static constexpr int maxSkillSignalsBudget = 4000;
    // A context budget from 1 up to below this clears them too.
    static constexpr int maxSkillSignalsContextBudget = 40000;

    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantTurns& turns;
        AiAssistantComposer& composer;
        AiAssistantBilling& billing;
        AiTurnFinishSteps& finish;
    };

    AiAssistantTurnStart(Pieces pieces, AiTurnStartNeighbours neighbours);
    ~AiAssistantTurnStart() override;
    AiAssistantTurnStart(const AiAssistantTurnStart&) = delete;
    AiAssistantTurnStart& operator=(const AiAssistantTurnStart&) = delete;

    QCoro::Task<void> startAgentStream(AiTurnContext context, AiAgentTurnStartRequest request) override;

    // --- The turn's plan and skills -------------------------------------------
    QCoro::Task<void> runOrvaneTurnPlannerIfNeeded(AiTurnContext context, QString workingFolder, QString requestText);
    AiSkillTurnSignals buildSkillTurnSignals(const QStringList& skillIds) const;
    AiSkillTurnSignals skillSignalsForBudget(AiSkillTurnSignals signals, int skillBudget) const;
    std::optional<AiTurnPlan> turnPlanForBudget(std::optional<AiTurnPlan> plan, int skillBudget) const;
    QCoro::Task<bool> trimOrvaneSkillsToFitBudget(AiTurnContext context, QString workingFolder,
                                                  AiSkillTurnSignals signals, QStringList skillIds);
    bool includesSubagentDefinitions(const AiTurnContext& context) override;
    QCoro::Task<void> trimSkillsToFitBudget(AiTurnContext context, QString workingFolder) override;

    // --- The task message -----------------------------------------------------
    std::optional<QString> ideContextSectionForMode(const AiCursorModeContract& contract);
    QCoro::Task<std::optional<QString>> resolveHarnessResumeSection(AiTurnContext context,
                                                                    std::optional<AiTurnPlan> plan,
                                                                    QString requestText);
    // Consumes the session's one-shot shell notice; the request's notes (its
    // attachments) close the message.
    QString composeCursorTaskMessage(const AiTurnContext& context, int contextBudget,
                                     const std::optional<QString>& resumeSection, const AiCursorModeContract& contract,
                                     const OrvaneCursorSkillContext& skillContext,
                                     const std::optional<QString>& ideSection, const AiUserRequest& request);

    // --- Mode and model -------------------------------------------------------
    AiCursorModeContract modeContractForTurn(const AiTurnContext& context);
    AiCursorTurnModelParams resolveCursorTurnModelParams(const AiTurnContext& context, const QString& modelId,
                                                         const QString& requestText);
    void applyPendingSdkModeSwitch(const AiTurnContext& context);

private:
    struct Road;

    QCoro::Task<void> runSteps(std::shared_ptr<Road> road);
    QCoro::Task<void> runAfterStream(std::shared_ptr<Road> road);
    QCoro::Task<void> prepareSkillContext(std::shared_ptr<Road> road);
    QCoro::Task<void> answerClarification(std::shared_ptr<Road> road, QString question);
    QCoro::Task<std::optional<QString>> checkAgentKey();
    // True (and the road ends) when the user stopped the turn or its session is gone.
    bool aborted(const AiTurnContext& context);
    AiActiveTurnSession* sessionOf(const AiTurnContext& context);
    void resetTurn(AiActiveTurnSession& session);
    void setPhase(const AiTurnContext& context, const QString& phase, bool notify);
    QCoro::Task<void> clearCheckpoint(AiTurnContext context);
    // The ids of the effective skills the turn's plan names, then the
    // project's enabled custom skills.
    QStringList skillIdsForTurn(const AiTurnContext& context);
    QString projectRoot() const;
    std::optional<QString> selectedProjectTypeId() const;
    bool analyzerHasProblems();
    AiAgentMode controllerEffectiveMode() const;

    Pieces m_pieces;
    AiTurnStartNeighbours m_neighbours;
    // The skill context the budget check trimmed, per chat, for the task message.
    QHash<QString, OrvaneCursorSkillContext> m_trimmedSkillContexts;
    // Tells resumed work whether this object still exists.
    LifetimeGuard m_lifetime;
};
