#pragma once
// What an agent run needs of the sidecar: a fresh send or the resume of a
// stored run (each delivering the run's events to a sink and ending when the
// stream ends; the subscription ends it early), the run log, a probe, a cancel
// and a recycle. The application's goes to the agent service and the sidecar
// process (ApplicationAgentRunTransport).

#include "services/ai/agent/cursor_agent_client.h"
#include "services/ai/agent/cursor_agent_service.h"

#include <QCoro/QCoroTask>

#include <memory>

class AiAgentRunTransport {
public:
    virtual ~AiAgentRunTransport() = default;
    virtual QCoro::Task<void> sendTurn(CursorAgentTurnRequest request, CursorEventSink sink,
                                       std::shared_ptr<CursorStreamSubscription> subscription) = 0;
    virtual QCoro::Task<void> resumeDurableRun(int afterSeq, QString runId, CursorEventSink sink,
                                               std::shared_ptr<CursorStreamSubscription> subscription) = 0;
    virtual QCoro::Task<QList<CursorStreamEvent>> fetchRunEventsSince(int afterSeq, QString runId) = 0;
    // Never fails: the empty probe (lifecycle unknown) when the sidecar cannot be asked.
    virtual QCoro::Task<CursorRunLifecycleProbe> probeRunLifecycle(QString runId) = 0;
    virtual QCoro::Task<bool> cancelRun(QString runId) = 0;
    virtual QCoro::Task<void> recycleSidecar(QString cause) = 0;
};

class ApplicationAgentRunTransport final : public AiAgentRunTransport {
public:
    QCoro::Task<void> sendTurn(CursorAgentTurnRequest request, CursorEventSink sink,
                               std::shared_ptr<CursorStreamSubscription> subscription) override;
    QCoro::Task<void> resumeDurableRun(int afterSeq, QString runId, CursorEventSink sink,
                                       std::shared_ptr<CursorStreamSubscription> subscription) override;
    QCoro::Task<QList<CursorStreamEvent>> fetchRunEventsSince(int afterSeq, QString runId) override;
    QCoro::Task<CursorRunLifecycleProbe> probeRunLifecycle(QString runId) override;
    QCoro::Task<bool> cancelRun(QString runId) override;
    QCoro::Task<void> recycleSidecar(QString cause) override;
};
