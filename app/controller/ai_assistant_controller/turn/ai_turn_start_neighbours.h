#pragma once
// What the agent turn start needs of the rest of the application, as small
// interfaces grouped by the neighbour each stands for: the agent sidecar, the
// run, the stop path, the workspace around the turn, the chat's conversation
// context, the context budget check and the post-turn critic. The controller
// wires the application's (the agent's and the critic's in
// ai_turn_start_application.h);
// tests use the fakes of tests/support/ai/turn_start_fakes.h.

#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "services/ai/models/ai_cursor_turn_model_params.h"
#include "services/ai/context/ai_cursor_verify_orchestrator.h"
#include "services/ai/context/ai_reference_lookup_helper.h"
#include "services/ai/core/ai_turn_plan.h"
#include "services/ai/context/orvane_cursor_skill_context.h"
#include "services/ai/context/ai_skill_section_policy.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

struct OrvaneStackMetaModel;
struct IntegrationBindingModel;

// The agent sidecar: the key check, the turn's private skill context, the
// codebase index's view and the task message builder.
class AiTurnAgentAccess {
public:
    virtual ~AiTurnAgentAccess() = default;
    // None when the agent can be used, else the failure's text; never throws.
    virtual QCoro::Task<std::optional<QString>> validateApiKey() = 0;
    virtual QCoro::Task<OrvaneCursorSkillContext> prepareTurn(bool fullContext, QString projectFolder,
                                                              QString projectTypeId, AiSkillTurnSignals signals,
                                                              QStringList skillIds, int skillBudget,
                                                              std::optional<AiTurnPlan> turnPlan) = 0;
    virtual void attachWorkspaceToUi(const QString& projectFolder) = 0;
    virtual QString buildTaskMessage(int contextBudget, const QString& userRequest,
                                     const OrvaneCursorSkillContext& skillContext,
                                     const AiCursorTaskMessageOptions& options) const = 0;
};

// One agent run, awaited until its stream ends (it never throws).
class AiTurnRunner {
public:
    virtual ~AiTurnRunner() = default;
    virtual QCoro::Task<void> runCursorAgentSend(QString chatId, QVariantList images, QString taskMessage,
                                                 QString modelId, QString projectId, QString workingFolder,
                                                 std::optional<AiCursorTurnModelParams> modelParams) = 0;
};

// The exits of a turn that does not finish normally.
class AiTurnStopPath {
public:
    virtual ~AiTurnStopPath() = default;
    // Stops the turn's stream with `failureMessage` (already the composer
    // error) and ends the turn.
    virtual QCoro::Task<void> stopStreaming(AiTurnContext context, QString failureMessage) = 0;
    // Unless the user stopped the turn: keeps the composer error or makes one
    // from `failure`, settles the turn's billing, clears its credentials and
    // stops the stream with the composer error.
    virtual QCoro::Task<void> finishCursorTurnAfterFailure(AiTurnContext context, QString failure) = 0;
    // Winds up a send the user stopped before its agent turn started.
    virtual void finalizeAbortedOutgoingPipeline(const QString& chatId) = 0;
    // True when the run ended in a transport failure that has now ended the turn.
    virtual QCoro::Task<bool> abortTurnOnCursorStreamTransportFailure(AiTurnContext context, QString projectId,
                                                                      QString projectRoot) = 0;
};

// One problem the code analyzer reports.
struct AiAnalyzerProblem {
    // "error", "warning", "info" or "hint".
    QString severity;
    QString filePath;
    int line = 0;
    QString message;
};

// The project around the turn: the analyzer, the IDE terminal, the
// dashboard's project list, the chat's worktree, the disk file models and the
// stack files in the agent's working folder.
class AiTurnWorkspace {
public:
    virtual ~AiTurnWorkspace() = default;
    // The chat's worktree when it has one, else the project root.
    virtual QString agentCwdForChat(const QString& chatId, const QString& projectRoot) = 0;
    virtual QList<AiAnalyzerProblem> analyzerProblems() = 0;
    virtual std::optional<QString> agentTerminalFilesSection() = 0;
    // Project name → local folder of the dashboard's projects as shown.
    virtual AiLinkedProjects dashboardProjects() = 0;
    virtual QStringList contextChipPaths() = 0;
    virtual int projectFileCount() = 0;
    virtual QCoro::Task<void> markWorktreePendingAfterTurn(AiTurnContext context, QString projectId,
                                                           QString projectRoot) = 0;
    // Throws on a reload failure.
    virtual QCoro::Task<void> reloadDiskFileModels() = 0;
    // The callback bridge, the stack metadata and the linked Firebase binding
    // for the working folder; throws on a failure.
    virtual QCoro::Task<void> prepareStackInfrastructure(QString workingFolder, QString projectTypeId) = 0;
    // What the last preparation stored (none before one ran).
    virtual std::optional<OrvaneStackMetaModel> stackMeta() = 0;
    virtual std::optional<IntegrationBindingModel> linkedFirebaseBinding() = 0;
};

// The chat's conversation context for the task message.
class AiTurnConversation {
public:
    virtual ~AiTurnConversation() = default;
    virtual QStringList chatEditedFilePaths(const QString& chatId) = 0;
    virtual std::optional<QString> workingMemorySection(const QString& chatId) = 0;
    virtual QList<AiRecentTurn> recentConversationTurns(const QString& chatId) = 0;
    virtual std::optional<QString> conversationSummary(const QString& chatId) = 0;
    virtual std::optional<QString> conversationHistoryPath(const QString& chatId) = 0;
    // The agent id the controller remembers for the chat.
    virtual std::optional<QString> rememberedAgentId(const QString& chatId) = 0;
    // The chat's next send must start a fresh agent.
    virtual bool startsFreshAgent(const QString& chatId) = 0;
};

// What the context budget check asks of the turn it checks (the turn start).
class AiTurnBudgetSide {
public:
    virtual ~AiTurnBudgetSide() = default;
    // The turn's mode includes subagent definitions in what the agent gets.
    virtual bool includesSubagentDefinitions(const AiTurnContext& context) = 0;
    // Prepares the turn's skill context again without its MAX parts, with
    // the skills its plan keeps; the chat's skill prompt tokens follow.
    virtual QCoro::Task<void> trimSkillsToFitBudget(AiTurnContext context, QString workingFolder) = 0;
};

// The chat's context budget and the usage kept for it.
class AiTurnContextBudget {
public:
    virtual ~AiTurnContextBudget() = default;
    virtual int contextTokenBudget() = 0;
    // The agent's tool names of the chat's last run (empty when none).
    virtual QStringList agentToolNames(const QString& chatId) = 0;
    virtual void setSkillPromptTokens(const QString& chatId, int tokens) = 0;
    virtual void invalidateContextUsageReport() = 0;
    virtual QCoro::Task<void> persistContextUsageForChat(QString chatId) = 0;
    // True when the turn may go to the agent; else the composer error is set.
    virtual QCoro::Task<bool> finalizeContextBudgetForCursorSend(AiTurnContext context, QString workingFolder,
                                                                 AiTurnBudgetSide& turn) = 0;
};

// The post-turn critic and fix pass.
class AiTurnCriticPass {
public:
    virtual ~AiTurnCriticPass() = default;
    virtual QCoro::Task<void> runCursorHarnessCriticAndFix(AiTurnContext context, bool skipVerify) = 0;
};

struct AiTurnStartNeighbours {
    AiTurnAgentAccess& agent;
    AiTurnRunner& runner;
    AiTurnStopPath& stop;
    AiTurnWorkspace& workspace;
    AiTurnConversation& conversation;
    AiTurnContextBudget& budget;
    AiTurnCriticPass& critic;
};
