#pragma once
// The one door through which the assistant's turn engine reaches the agent:
// turns, cancels, resumes and probes go on to the turn transport; the facade
// adds the project's MCP servers and setting sources, prepares a turn's
// private context and keeps the codebase index attached to the open project.

#include "remote/cursor/cursor_grpc_client.h"
#include "remote/cursor/cursor_stream_event.h"
#include "services/ai/models/ai_cursor_turn_model_params.h"
#include "services/ai/context/orvane_cursor_skill_context.h"
#include "services/project/orvane_cursor_skill_sync_helper.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class CursorAgentClient;
class GetStorageHelper;
class CursorSidecarProcess;
class CursorStreamSubscription;
struct AiCursorTaskMessageOptions;
struct AiSkillTurnSignals;
struct AiTurnPlan;

// Receives the events of a run, in order, on the UI thread.
using CursorEventSink = std::function<void(const CursorStreamEvent&)>;

struct CursorAgentTurnRequest {
    std::optional<QString> agentId;
    QVariantMap agents;
    // The agent key of the turn; a run token stands in for it.
    std::optional<QString> apiKey;
    bool autoReview = false;
    bool force = false;
    // Each {"data": standard base64, "mimeType": ...}.
    QVariantList images;
    QString message;
    QString mode;
    QString modelId;
    QString projectFolder;
    // The open project's id: a project linked to Firebase sends with its MCP server.
    QString projectId;
    std::optional<QString> runToken;
    std::optional<AiCursorTurnModelParams> turnModelParams;
};

// The open project's codebase index, which the facade keeps attached. The
// application's is the cursor workspace controller
// (ApplicationCursorWorkspaceIndex).
class CursorWorkspaceIndex {
public:
    virtual ~CursorWorkspaceIndex() = default;
    // Attaching the folder already attached does nothing.
    virtual void attachProject(const QString& projectFolder) = 0;
    // One index run; never throws.
    virtual QCoro::Task<void> refreshStatus(bool force) = 0;
};

// One per program run, made with the agent's runtime (CursorAgentRuntime);
// `client`, `grpc` and `sidecar` must outlive it.
class CursorAgentService {
public:
    // A turn's project servers are the ones `storage` recorded a consent for.
    CursorAgentService(CursorAgentClient& client, CursorGrpcClient& grpc, CursorSidecarProcess& sidecar,
                       GetStorageHelper& storage);
    CursorAgentService(const CursorAgentService&) = delete;
    CursorAgentService& operator=(const CursorAgentService&) = delete;

    // The application installs its index at start; without one the workspace
    // calls do nothing.
    void setWorkspaceIndex(std::shared_ptr<CursorWorkspaceIndex> index);

    // Delivers every event of the turn to `sink`; ends when the run ends, or
    // when `subscription` is cancelled.
    QCoro::Task<void> sendTurn(CursorAgentTurnRequest request, CursorEventSink sink,
                               std::shared_ptr<CursorStreamSubscription> subscription = nullptr);
    // Removes legacy agent files from the project, then loads the turn's
    // private context from `prompt` (full when asked or when a MAX-mode signal
    // is set); `prompt` must outlive the task.
    QCoro::Task<OrvaneCursorSkillContext> prepareTurn(OrvaneSkillSystemPrompt& prompt, bool fullContext,
                                                      QString projectFolder, QString projectTypeId,
                                                      AiSkillTurnSignals signals, QStringList skillIds, int skillBudget,
                                                      std::optional<AiTurnPlan> turnPlan);
    // The turn's task message, with the skill context's private text as its
    // private standards; every other option is passed on unchanged.
    QString buildTaskMessage(int contextBudget, const QString& userRequest, const OrvaneCursorSkillContext& skillContext,
                             const AiCursorTaskMessageOptions& options) const;
    QCoro::Task<bool> cancelRun(QString runId);
    QCoro::Task<bool> closeAgent(QString agentId);
    QCoro::Task<void> resumeDurableRun(int lastSeq, QString runId, CursorEventSink sink,
                                       std::shared_ptr<CursorStreamSubscription> subscription = nullptr);
    // The run's events as its log on disk holds them; the sidecar is not asked.
    QCoro::Task<void> fetchRunEventsSince(int lastSeq, QString runId, CursorEventSink sink);
    // Never throws; the empty probe when the run is unknown or the sidecar is down.
    QCoro::Task<CursorProbeResult> probeRunLifecycle(QString runId);
    // Moves the product's confidential skill material the agent left in the
    // project into the quarantine; answers the project-relative paths it moved.
    QCoro::Task<QStringList> scrubProjectArtifacts(QString projectFolder);
    void attachWorkspaceToUi(const QString& projectFolder);
    QCoro::Task<void> refreshWorkspaceUi(QString projectFolder);

private:
    CursorAgentClient& m_client;
    CursorGrpcClient& m_grpc;
    CursorSidecarProcess& m_sidecar;
    GetStorageHelper& m_storage;
    std::shared_ptr<CursorWorkspaceIndex> m_workspaceIndex;
};
