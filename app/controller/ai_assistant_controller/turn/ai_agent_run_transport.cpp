#include "controller/ai_assistant_controller/turn/ai_agent_run_transport.h"

#include "services/ai/tools/cursor_sidecar_process.h"

QCoro::Task<void> ApplicationAgentRunTransport::sendTurn(CursorAgentTurnRequest request, CursorEventSink sink,
                                                         std::shared_ptr<CursorStreamSubscription> subscription)
{
    auto sending = CursorAgentService::instance().sendTurn(std::move(request), std::move(sink), std::move(subscription));
    co_await sending;
}

QCoro::Task<void> ApplicationAgentRunTransport::resumeDurableRun(int afterSeq, QString runId, CursorEventSink sink,
                                                                 std::shared_ptr<CursorStreamSubscription> subscription)
{
    auto resuming = CursorAgentService::instance().resumeDurableRun(afterSeq, std::move(runId), std::move(sink),
                                                                    std::move(subscription));
    co_await resuming;
}

QCoro::Task<QList<CursorStreamEvent>> ApplicationAgentRunTransport::fetchRunEventsSince(int afterSeq, QString runId)
{
    auto reading = CursorAgentClient::instance().fetchRunEventsSince(afterSeq, std::move(runId));
    co_return co_await reading;
}

QCoro::Task<CursorRunLifecycleProbe> ApplicationAgentRunTransport::probeRunLifecycle(QString runId)
{
    try {
        auto probing = CursorAgentClient::instance().probeRunLifecycle(std::move(runId));
        co_return co_await probing;
    } catch (const std::exception&) {
        co_return CursorRunLifecycleProbe{};
    }
}

QCoro::Task<bool> ApplicationAgentRunTransport::cancelRun(QString runId)
{
    auto cancelling = CursorAgentService::instance().cancelRun(std::move(runId));
    co_return co_await cancelling;
}

QCoro::Task<void> ApplicationAgentRunTransport::recycleSidecar(QString cause)
{
    auto recycling = CursorSidecarProcess::instance().forceKillRunaway(std::move(cause));
    co_await recycling;
}
