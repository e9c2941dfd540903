#pragma once
// What libapp and the agent's client library (liborvane_agent_rpc.so) share.
// The library holds everything that needs gRPC and the generated protocol
// code, so that they load with the first call to the sidecar rather than at
// start; its entry `orvane_agent_rpc_calls` answers the table of calls below,
// and CursorGrpcClient forwards to it. No gRPC here.

#include "remote/cursor/cursor_grpc_client.h"

#include <QPointer>

#include <mutex>

// The call behind a CursorRunStream, as the stream sees it.
class CursorRunCall {
public:
    virtual ~CursorRunCall() = default;
    // Asks the call to end; it then ends with the cancellation. Any thread.
    virtual void cancel() = 0;
};

// Shared between the stream object (its own thread) and the call (gRPC
// threads). `call` is null once the call is done; `target` is cleared when
// the stream goes away, and only ever dereferenced on the stream's thread.
struct CursorRunStream::Shared {
    std::mutex mutex;
    CursorRunCall* call = nullptr;
    QPointer<CursorRunStream> target;
};

// CursorGrpcClient's calls, as the library makes them (the health gate in
// front of each call included). Each call goes to the sidecar behind the gate
// it is given (the client's); a null gate fails as an unhealthy sidecar.
struct CursorAgentRpcCalls {
    QCoro::Task<CursorHealth> (*health)(CursorSidecarGate* sidecar);
    QCoro::Task<std::optional<CursorHealth>> (*probeHealth)(CursorSidecarGate* sidecar, std::chrono::milliseconds limit);
    QCoro::Task<CursorStartTurnResult> (*startTurn)(CursorSidecarGate* sidecar, QVariantMap params);
    QCoro::Task<std::unique_ptr<CursorRunStream>> (*followRun)(CursorSidecarGate* sidecar, int afterSeq, QString runId);
    QCoro::Task<bool> (*cancelRun)(CursorSidecarGate* sidecar, QString runId);
    QCoro::Task<bool> (*closeAgent)(CursorSidecarGate* sidecar, QString agentId);
    QCoro::Task<CursorProbeResult> (*probeRunLifecycle)(CursorSidecarGate* sidecar, QString runId);
    QCoro::Task<std::optional<QString>> (*lookupActiveRunId)(CursorSidecarGate* sidecar, QString agentId);
    QCoro::Task<CursorIndexResult> (*indexWorkspace)(CursorSidecarGate* sidecar, QString cwd, bool respectIgnore);
    QCoro::Task<QList<CursorModelDefinition>> (*listModels)(CursorSidecarGate* sidecar, QString apiKey);
};

inline constexpr const char* agentRpcLibraryName = "orvane_agent_rpc";
inline constexpr const char* agentRpcLibraryEntry = "orvane_agent_rpc_calls";
