/*
 * Carries out agent run operations by looking up the agent runtime in the application container on
 * each call, so the class holds no state. Sends, resumes and cancels go to the runtime's service,
 * log reads and probes to its client, and recycles to its sidecar process. Exceptions reach the
 * awaiting caller, except in the probe, which turns them into a default result.
 */
#include "controller/ai_assistant_controller/turn/ai_agent_run_transport.h"

#include "controller/app_controllers/app_controllers.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/tools/cursor_sidecar_process.h"

QCoro::Task<void> ApplicationAgentRunTransport::sendTurn(CursorAgentTurnRequest request, CursorEventSink sink,
                                                         std::shared_ptr<CursorStreamSubscription> subscription)
{
    // Ownership of the request and sink moves into the call; a caller that wants to end the stream
    // early must keep its own copy of the shared subscription.
    auto sending = appContainer().read(cursorAgentRuntime).service().sendTurn(std::move(request), std::move(sink), std::move(subscription));
    co_await sending;
}

QCoro::Task<void> ApplicationAgentRunTransport::resumeDurableRun(int afterSeq, QString runId, CursorEventSink sink,
                                                                 std::shared_ptr<CursorStreamSubscription> subscription)
{
    auto resuming = appContainer().read(cursorAgentRuntime).service().resumeDurableRun(afterSeq, std::move(runId), std::move(sink),
                                                                    std::move(subscription));
    co_await resuming;
}

QCoro::Task<QList<CursorStreamEvent>> ApplicationAgentRunTransport::fetchRunEventsSince(int afterSeq, QString runId)
{
    auto reading = appContainer().read(cursorAgentRuntime).client().fetchRunEventsSince(afterSeq, std::move(runId));
    co_return co_await reading;
}

QCoro::Task<CursorRunLifecycleProbe> ApplicationAgentRunTransport::probeRunLifecycle(QString runId)
{
    try {
        auto probing = appContainer().read(cursorAgentRuntime).client().probeRunLifecycle(std::move(runId));
        // The await has to stay inside the try: a failure after suspension is rethrown here, and
        // handing the task out unawaited would let it escape the catch.
        co_return co_await probing;
    } catch (const std::exception&) {
        co_return CursorRunLifecycleProbe{};
    }
}

QCoro::Task<bool> ApplicationAgentRunTransport::cancelRun(QString runId)
{
    auto cancelling = appContainer().read(cursorAgentRuntime).service().cancelRun(std::move(runId));
    co_return co_await cancelling;
}

QCoro::Task<void> ApplicationAgentRunTransport::recycleSidecar(QString cause)
{
    auto recycling = appContainer().read(cursorAgentRuntime).sidecar().forceKillRunaway(std::move(cause));
    co_await recycling;
}
