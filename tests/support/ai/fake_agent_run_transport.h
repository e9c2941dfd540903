#pragma once
// The sidecar as an agent run sees it, played by the test: every send or
// resume becomes a leg the test feeds with events and ends (cleanly or with a
// thrown failure) when it chooses; endCancelled() ends the legs whose
// subscription was cancelled, as the client does. Probes answer from a table by
// run id (unknown otherwise), the run log from a list, and cancels and
// recycles are recorded. Legs still open when the fake goes are ended, so
// declare it after the controller whose runs follow them.

#include "controller/ai_assistant_controller/turn/ai_agent_run_transport.h"
#include "infra/async/shared_future.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

class FakeAgentRunTransport final : public AiAgentRunTransport {
public:
    struct Leg {
        bool fresh = true;
        CursorAgentTurnRequest request;
        int afterSeq = 0;
        QString runId;
        CursorEventSink sink;
        std::shared_ptr<CursorStreamSubscription> subscription;
        SharedFuture<bool> end;
        std::optional<QString> failure;

        void deliver(const QList<CursorStreamEvent>& events)
        {
            for (const CursorStreamEvent& event : events)
                if (!subscription->isCancelled())
                    sink(event);
        }
        void finish() { end.settle(true); }
        void fail(const QString& text)
        {
            failure = text;
            end.settle(true);
        }
        bool isOpen() const { return !end.isSettled(); }
    };

    ~FakeAgentRunTransport() override
    {
        for (const std::shared_ptr<Leg>& leg : std::as_const(legs))
            leg->finish();
    }

    QList<std::shared_ptr<Leg>> legs;
    QHash<QString, CursorRunLifecycleProbe> probes;
    QStringList probedRunIds;
    QList<CursorStreamEvent> runLog;
    QList<int> logReadsAfter;
    QStringList cancelledRunIds;
    QStringList recycleCauses;

    std::shared_ptr<Leg> lastLeg() const { return legs.isEmpty() ? nullptr : legs.last(); }
    // Ends every leg whose subscription was cancelled (the client does so at once).
    void endCancelled()
    {
        for (const std::shared_ptr<Leg>& leg : std::as_const(legs))
            if (leg->subscription->isCancelled())
                leg->finish();
    }

    QCoro::Task<void> sendTurn(CursorAgentTurnRequest request, CursorEventSink sink,
                               std::shared_ptr<CursorStreamSubscription> subscription) override
    {
        auto leg = std::make_shared<Leg>();
        leg->request = std::move(request);
        leg->sink = std::move(sink);
        leg->subscription = std::move(subscription);
        auto following = follow(leg);
        co_await following;
    }
    QCoro::Task<void> resumeDurableRun(int afterSeq, QString runId, CursorEventSink sink,
                                       std::shared_ptr<CursorStreamSubscription> subscription) override
    {
        auto leg = std::make_shared<Leg>();
        leg->fresh = false;
        leg->afterSeq = afterSeq;
        leg->runId = runId;
        leg->sink = std::move(sink);
        leg->subscription = std::move(subscription);
        auto following = follow(leg);
        co_await following;
    }
    QCoro::Task<QList<CursorStreamEvent>> fetchRunEventsSince(int afterSeq, QString runId) override
    {
        Q_UNUSED(runId);
        logReadsAfter << afterSeq;
        QList<CursorStreamEvent> events;
        for (const CursorStreamEvent& event : std::as_const(runLog))
            if (event.seq.value_or(0) > afterSeq)
                events << event;
        co_return events;
    }
    QCoro::Task<CursorRunLifecycleProbe> probeRunLifecycle(QString runId) override
    {
        probedRunIds << runId;
        co_return probes.value(runId);
    }
    QCoro::Task<bool> cancelRun(QString runId) override
    {
        cancelledRunIds << runId;
        co_return true;
    }
    QCoro::Task<void> recycleSidecar(QString cause) override
    {
        recycleCauses << cause;
        co_return;
    }

private:
    QCoro::Task<void> follow(std::shared_ptr<Leg> leg)
    {
        legs << leg;
        auto waiting = leg->end.wait();
        co_await waiting;
        if (leg->failure)
            throw std::runtime_error(leg->failure->toStdString());
    }
};
