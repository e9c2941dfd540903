#pragma once
// The agent transport: carries one turn to the sidecar and brings the run's
// events back whole. A send remembers the highest sequence number delivered
// (one cursor for all its legs), re-follows the same run from there, catches
// up from the run log, looks up the agent's live run when the run id was never
// learned and retries with back-off, so the consumer gets every event of the
// run in order and at most once. Also: resuming a stored run, replaying its
// log, probing, cancelling, closing agents; model parameters and the key
// check before a turn (cursor_agent_client.cpp).

#include "remote/cursor/cursor_stream_event.h"
#include "remote/cursor/cursor_model_definition.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"
#include "services/ai/models/ai_cursor_turn_model_params.h"
#include "services/ai/context/integration_mcp_attach_helper.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class CursorGrpcClient;
class GetStorageHelper;
class CursorRunStream;
class CursorSidecarProcess;

// One image of a task message (standard base64 of the bytes).
struct CursorSendImage {
    QString data;
    QString mimeType;
    QVariantMap toJson() const;
};

struct CursorSendRequest {
    std::optional<QString> agentKey;
    QString projectFolder;
    QString message;
    QString mode;
    QString modelId;
    std::optional<QString> runToken;
    QStringList settingSources;
    std::optional<AiCursorTurnModelParams> modelParams;
    std::optional<QString> agentId;
    std::optional<QVariantMap> agents;
    bool autoReview = false;
    bool force = false;
    std::optional<QList<CursorSendImage>> images;
    bool keepAgent = true;
    std::optional<QVariantMap> mcpServers;
};

// The consumer's side of a send or resume: cancel() ends it at once (the
// running FollowRun is cancelled, the leg ends its protected session, no
// further attempt is made); the run itself goes on until cancelRun.
class CursorStreamSubscription {
public:
    void cancel();
    bool isCancelled() const { return m_cancelled; }

private:
    friend class CursorAgentTransport;
    bool m_cancelled = false;
    QPointer<CursorRunStream> m_active;
};

using CursorEventSink = std::function<void(const CursorStreamEvent& event)>;

struct CursorRunLifecycleProbe {
    bool finished = false;
    AiCursorRunLifecycle lifecycle = AiCursorRunLifecycle::unknown;
    std::optional<QString> status;
    bool unfinishedLog = false;
};

using CursorProjectSendOptions = IntegrationMcpSendOptions;

// One per program run, made with the agent's runtime (CursorAgentRuntime): it
// calls the sidecar through `grpc` and keeps `sidecar` running and protected
// while a run is followed; both must outlive it.
class CursorAgentClient {
public:
    CursorAgentClient(CursorGrpcClient& grpc, CursorSidecarProcess& sidecar);
    CursorAgentClient(const CursorAgentClient&) = delete;
    CursorAgentClient& operator=(const CursorAgentClient&) = delete;

    static constexpr int warmUpAttempts = 2;
    static constexpr std::chrono::milliseconds warmUpRetryDelay{400};

    // None when the agent can be used, else the failure's text; never throws.
    QCoro::Task<std::optional<QString>> validateApiKey();
    // Refetches the model catalog when it is due; up to two attempts.
    QCoro::Task<void> warmModelCatalog();
    QCoro::Task<QList<CursorModelDefinition>> listModels();

    // {"id": "fast", "value": "false"} for composer models; else none.
    static std::optional<QVariantList> modelParamsFor(const QString& modelId);
    // The defaults merged with the turn's parameters by id (later wins, keeping
    // the earlier place).
    static std::optional<QVariantList> resolveSendModelParams(const QString& modelId,
                                                              const std::optional<AiCursorTurnModelParams>& turnParams);

    static constexpr int maxSoftReconnects = 4;
    static constexpr std::chrono::milliseconds attemptBackoff{700};

    // Delivers the run's events to `sink`, in order and at most once. Ends when
    // a done or error event was delivered, with an error event of its own
    // ("missing_run_token", or the failure that could not be absorbed), or
    // without one when the attempts are used up; throws only a failure of the
    // recovery of a live run.
    QCoro::Task<void> send(CursorSendRequest request, CursorEventSink sink,
                           std::shared_ptr<CursorStreamSubscription> subscription = nullptr);
    // Follows a stored run from after `afterSeq` (run log first, then the sidecar).
    QCoro::Task<void> resumeDurableRun(int afterSeq, QString runId, CursorEventSink sink,
                                       std::shared_ptr<CursorStreamSubscription> subscription = nullptr);
    // The run log's events after `afterSeq`; neither the sidecar nor the network is asked.
    QCoro::Task<QList<CursorStreamEvent>> fetchRunEventsSince(int afterSeq, QString runId);
    // Never fails: the empty answer when the run or the sidecar cannot be asked.
    QCoro::Task<CursorRunLifecycleProbe> probeRunLifecycle(QString runId);
    QCoro::Task<bool> cancelRun(QString runId);
    QCoro::Task<bool> closeAgent(QString agentId);

    static bool isTransientTransportFailure(const QString& text);
    // The project's trusted servers are the ones `storage` recorded a consent for.
    static QCoro::Task<CursorProjectSendOptions> projectSendOptions(GetStorageHelper& storage, QString projectFolder,
                                                                    QString projectId);
    // The message text, or {"text", "images"} when there are images.
    static QVariant buildMessagePayload(const QString& message, const std::optional<QList<CursorSendImage>>& images);
    // "orvane-<microseconds>-<counter>-<hash>"; the counter counts every key made.
    static QString generateIdempotencyKey();
    // A gRPC failure's message, else its status code's canonical name; any other error's text.
    static QString failureText(const std::exception& error);

private:
    CursorGrpcClient& m_grpc;
    CursorSidecarProcess& m_sidecar;
};
