#pragma once
// The typed client of the agent sidecar's service. Before each call it makes
// sure a healthy sidecar answers (through the sidecar gate it is given at
// start-up); every call runs on one shared channel and carries the sidecar's
// launch token. gRPC stays out of this header and out of libapp: the calls
// are made by the agent's client library (cursor_agent_rpc.h), loaded with
// the first call that needs the sidecar. A library that cannot be loaded fails
// the calls as an unreachable sidecar does, with the loader's reason.
// Failures of the calls throw CursorGrpcError (cursor_grpc_error.h); a sidecar
// that cannot be made healthy throws CursorClientStateError.

#include "remote/cursor/cursor_sidecar_gate.h"
#include "remote/cursor/cursor_stream_event.h"
#include "remote/cursor/cursor_model_definition.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"

#include <QObject>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

struct CursorHealth {
    int activeRuns = 0;
    int pendingSends = 0;
    int protoMajor = 0;
    QString version;
};

struct CursorStartTurnResult {
    QString agentId;
    QString runId;
};

struct CursorProbeResult {
    bool finished = false;
    AiCursorRunLifecycle lifecycle = AiCursorRunLifecycle::unknown;
    std::optional<QString> status;
    std::optional<CursorStreamEvent> terminal;
    bool unfinishedLog = false;
};

struct CursorIndexResult {
    int fileCount = 0;
    int symbolEntryCount = 0;
};

// The events of one FollowRun call, in order. Destroying the stream cancels the
// call. Lives on the thread that created it.
class CursorRunStream final : public QObject {
    Q_OBJECT

public:
    ~CursorRunStream() override;

    // The next event; none once the call ended normally. Throws the call's
    // CursorGrpcError once every event before the failure was taken.
    QCoro::Task<std::optional<CursorStreamEvent>> next();
    // Cancels the call; next() then ends with the cancellation.
    void cancel();

    struct Shared;

private:
    friend class FollowReactor;
    CursorRunStream();
    void deliver(const QString& name, const QByteArray& payloadJson, int seq);
    void end(std::exception_ptr error);

    std::shared_ptr<Shared> m_shared;
    std::deque<CursorStreamEvent> m_events;
    bool m_ended = false;
    std::exception_ptr m_error;
    // The coroutine suspended in next(), resumed directly by deliver() and
    // end() so that no queued wake-up can outlive it.
    std::coroutine_handle<> m_waiter;
};

// One per program run, made with the agent's runtime (CursorAgentRuntime),
// which hands it its sidecar.
class CursorGrpcClient {
public:
    CursorGrpcClient() = default;
    CursorGrpcClient(const CursorGrpcClient&) = delete;
    CursorGrpcClient& operator=(const CursorGrpcClient&) = delete;

    // The sidecar behind the endpoint; it must outlive the client. Without
    // one, every call but probeHealth fails as with an unhealthy sidecar.
    void setSidecar(CursorSidecarGate* sidecar) { m_sidecar = sidecar; }
    CursorSidecarGate* sidecar() const { return m_sidecar; }

    static constexpr std::chrono::milliseconds lookupBudget{60000};
    static constexpr int lookupFirstDelayMs = 150;
    static constexpr int lookupMaxDelayMs = 2000;
    // The delay after `previousMs`: times 1.4, rounded, within 150..2000 ms.
    static int nextLookupDelayMs(int previousMs);

    QCoro::Task<CursorHealth> health();
    // Health with a limit and without the health gate; none on any failure.
    // The sidecar lifecycle's probes use it.
    QCoro::Task<std::optional<CursorHealth>> probeHealth(std::chrono::milliseconds limit);
    QCoro::Task<CursorStartTurnResult> startTurn(QVariantMap params);
    QCoro::Task<std::unique_ptr<CursorRunStream>> followRun(int afterSeq, QString runId);
    // False on any failure.
    QCoro::Task<bool> cancelRun(QString runId);
    QCoro::Task<bool> closeAgent(QString agentId);
    // The empty probe on any failure.
    QCoro::Task<CursorProbeResult> probeRunLifecycle(QString runId);
    // Polls while the agent has a send whose run id is not known yet, for at
    // most lookupBudget; none when there is no active run.
    QCoro::Task<std::optional<QString>> lookupActiveRunId(QString agentId);
    QCoro::Task<CursorIndexResult> indexWorkspace(QString cwd, bool respectIgnore);
    QCoro::Task<QList<CursorModelDefinition>> listModels(QString apiKey);

    struct Testing {
        // Loads the calls from lib<name>.so from the next call on; null goes
        // back to the client's own library.
        static void useLibrary(const char* name);
    };

private:
    std::atomic<CursorSidecarGate*> m_sidecar{nullptr};
};
