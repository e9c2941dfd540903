/*
 * Checks where background work runs, what happens when it throws, and on which thread a large
 * value is freed. Work goes to a worker when its payload reaches a threshold or when forced, but
 * stays in place if the caller is already off the UI thread. If it fails on the worker it is
 * logged and tried again on the caller's thread, whose result or exception is what the caller
 * gets. The tests tell the threads apart through onUiThread.
 */
#include "infra/background/background_isolate_helper.h"

#include "support/coro_test.h"
#include "support/message_capture.h"

#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

namespace {

bool onUiThread()
{
    // The application object belongs to the thread that created it, which is taken as the UI
    // thread, so an application must exist before this is called.
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Reports where it ran.
QString whereItRan(const QString& tag)
{
    return tag + (onUiThread() ? QStringLiteral("@ui") : QStringLiteral("@worker"));
}

} // namespace

TEST(BackgroundIsolateHelper, OffloadsFromTheThresholdOrWhenForcedButNeverFromAWorker)
{
    struct Case {
        qint64 payloadBytes;
        bool force;
        QString expected;
    };
    // The threshold itself counts as large: 24575 bytes stay on the UI thread, 24576 go to a
    // worker. Force sends even a payload of 0 bytes away.
    for (const Case& c : {Case{24575, false, "x@ui"}, Case{24576, false, "x@worker"}, Case{0, true, "x@worker"},
                          Case{0, false, "x@ui"}}) {
        SCOPED_TRACE(c.payloadBytes);
        EXPECT_EQ(BackgroundIsolateHelper::shouldOffload(c.payloadBytes, c.force), c.expected.endsWith("@worker"));
        EXPECT_EQ(runTask(BackgroundIsolateHelper::run(&whereItRan, QStringLiteral("x"), {.force = c.force, .payloadBytes = c.payloadBytes})),
                  c.expected);
    }

    // Work started inside a worker runs inline there, even when forced.
    QString nested;
    std::unique_ptr<QThread> worker(QThread::create([&nested] {
        // Both reasons to offload are given at once, 1 MiB and force, and the answer must still be
        // no.
        const bool offload = BackgroundIsolateHelper::shouldOffload(1 << 20, true);
        QThread* self = QThread::currentThread();
        // The function compares its thread with the caller's: it returns "7" if it ran in place
        // and "moved" otherwise. waitFor is needed because this thread function is not a
        // coroutine.
        const QString result = QCoro::waitFor(BackgroundIsolateHelper::run(
            [self](int n) { return QThread::currentThread() == self ? QString::number(n) : QStringLiteral("moved"); },
            7, {.force = true}));
        nested = QStringLiteral("%1 %2").arg(offload).arg(result);
    }));
    worker->start();
    // `nested` is written by the worker and read only after this wait, so the two threads never
    // touch it together. The limit turns a hang into a failure.
    ASSERT_TRUE(worker->wait(QDeadlineTimer(30000)));
    EXPECT_EQ(nested, QStringLiteral("0 7"));
}

TEST(BackgroundIsolateHelper, FailedWorkerFallsBackToTheCallersThreadAndInlineFailureReachesTheCaller)
{
    MessageCapture capture;

    // A callback bound to the UI thread fails on a worker; the result still comes, computed inline.
    const auto boundToUi = [](int n) {
        if (!onUiThread())
            throw std::runtime_error("handle used off its thread");
        return n * 2;
    };
    // The first attempt throws on the worker, the second runs on the UI thread and gives 21 * 2 =
    // 42.
    EXPECT_EQ(runTask(BackgroundIsolateHelper::run(boundToUi, 21, {.force = true})), 42);
    EXPECT_EQ(capture.messages(), QStringList{"BackgroundIsolateHelper.run failed: handle used off its thread"});

    capture.clear();
    const auto alwaysFails = [](int) -> int { throw std::invalid_argument("bad input"); };
    // Both attempts throw here. The caller receives the exception with its own type, and only the
    // worker's failure is logged.
    EXPECT_THROW(runTask(BackgroundIsolateHelper::run(alwaysFails, 1, {.force = true})), std::invalid_argument);
    EXPECT_EQ(capture.messages(), QStringList{"BackgroundIsolateHelper.run failed: bad input"});

    // Inline runs pass their failure straight on, without the fallback line.
    capture.clear();
    // No force and no payload size, so this runs inline from the start and there is nothing to
    // fall back from.
    EXPECT_THROW(runTask(BackgroundIsolateHelper::run(alwaysFails, 1)), std::invalid_argument);
    EXPECT_TRUE(capture.messages().isEmpty());
}

TEST(BackgroundIsolateHelper, ReleasesALargeValueOnAWorkerAndASmallOneAtOnceHere)
{
    struct Case {
        qint64 payloadBytes;
        bool onWorker;
    };
    for (const Case c : {Case{24575, false}, Case{24576, true}}) {
        SCOPED_TRACE(c.payloadBytes);
        std::promise<bool> freedOnUi;
        std::future<bool> freed = freedOnUi.get_future();
        // The deleter runs on whichever thread drops the last reference and reports that thread
        // through the promise.
        std::shared_ptr<int> value(new int(1), [&freedOnUi](int* p) {
            delete p;
            freedOnUi.set_value(onUiThread());
        });
        // Moved, not copied: a reference kept here would hold the value alive, and the deleter
        // would not run inside release or on the worker.
        BackgroundIsolateHelper::release(std::move(value), c.payloadBytes);
        if (!c.onWorker) {
            // A small value must be gone by the time release returns, hence the zero wait.
            EXPECT_EQ(freed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        }
        ASSERT_EQ(freed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(freed.get(), !c.onWorker);
    }
}
