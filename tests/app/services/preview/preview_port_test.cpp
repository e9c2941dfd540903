#include "services/preview/preview_port_helper.h"

#include "infra/process/safe_process_helper.h"

#include "support/fake_clock.h"
#include "support/process_wait.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

int freePort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

bool portTaken(int port)
{
    QTcpServer probe;
    return !probe.listen(QHostAddress::LocalHost, quint16(port));
}

// Node listening on the loopback port until it is signalled; it tries again
// while the test's own bind probe holds the port for a moment.
QStringList listenerArguments(int port)
{
    return {u"-e"_s, u"const s = require('net').createServer();"
                     u"s.on('error', () => setTimeout(() => s.listen(%1, '127.0.0.1'), 20));"
                     u"s.listen(%1, '127.0.0.1');"_s.arg(port)};
}

template <class T>
std::exception_ptr failureOf(const std::shared_ptr<Launched<T>>& running)
{
    return running->error;
}

QString messageOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return QString::fromUtf8(caught.what());
    }
    return {};
}

} // namespace

TEST(PreviewPorts, ListenerLinesAndOwnership)
{
    EXPECT_EQ(PreviewPortHelper::parsePidLines(u"12\n\n  34 \nabc\n-5\n0\n12\n99\n"_s, 99), (QList<qint64>{12, 34}));

    // 10 is this program; 11 its child, 12 a grandchild; 20 hangs off init;
    // 30 is its own parent's loop.
    const PidParentTable table{{10, 1}, {11, 10}, {12, 11}, {20, 1}, {30, 31}, {31, 30}};
    const PreviewPortHelper::Listeners split =
        PreviewPortHelper::splitByAncestor({11, 12, 20, 30, 40, 10}, table, 10);
    EXPECT_EQ(split.own, (QList<qint64>{11, 12}));
    EXPECT_EQ(split.foreign, (QList<qint64>{20, 30, 40}));

    EXPECT_EQ(PreviewPortHelper::stillInUseText(3850, {}),
              "Preview port 3850 is still in use. Stop other previews and try again.");
    EXPECT_EQ(PreviewPortHelper::stillInUseText(3850, "lsof failed"),
              "Preview port 3850 is still in use. Stop other previews and try again. (lsof failed)");
}

TEST(PreviewPorts, OutOfRangePortsAreNeverFreeAndNeverReleased)
{
    for (int port : {0, -1, 70000}) {
        EXPECT_FALSE(awaitReal(PreviewPortHelper::isLoopbackPortAvailable(port))) << port;
        awaitReal(PreviewPortHelper::releaseLoopbackPort(port)); // no command, no failure
    }
}

TEST(PreviewPorts, APortHeldByOurOwnChildIsFreedAfterOneRelease)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    const int port = freePort();
    const auto child = awaitReal(SafeProcessHelper::start(u"node"_s, listenerArguments(port)));
    ASSERT_TRUE(waitUntil([&] { return portTaken(port); }));

    const qint64 startMs = clock.monotonicMs();
    auto running = launch(PreviewPortHelper::ensureLoopbackPortAvailable(port));
    ASSERT_TRUE(driveUntil(clock, [&] { return running->done; }));
    EXPECT_FALSE(running->error) << messageOf(running->error).toStdString();
    // One release (TERM, 120 ms, a second look), the first 100 ms pause and
    // the 40 ms after the test bind: the port was free on the first attempt.
    EXPECT_EQ(clock.monotonicMs() - startMs, 120 + 100 + 40);
    EXPECT_TRUE(waitUntil([&] { return child->hasExited(); }));
    EXPECT_FALSE(portTaken(port));
}

TEST(PreviewPorts, APortHeldByThisProgramIsNeverSignalledAndFailsAfterTenAttempts)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    QTcpServer own;
    ASSERT_TRUE(own.listen(QHostAddress::LocalHost, 0));
    const int port = own.serverPort();

    const qint64 startMs = clock.monotonicMs();
    auto running = launch(PreviewPortHelper::ensureLoopbackPortAvailable(port));
    ASSERT_TRUE(driveUntil(clock, [&] { return running->done; }, std::chrono::seconds(2), 60000));
    EXPECT_EQ(messageOf(failureOf(running)),
              u"Preview port %1 is still in use. Stop other previews and try again."_s.arg(port));
    EXPECT_EQ(clock.monotonicMs() - startMs, 5500); // 100 ms, 200 ms, … 1000 ms
    EXPECT_TRUE(own.isListening());
}

TEST(PreviewPorts, AnotherProgramsListenerIsLeftAloneAndNamed)
{
    const int port = freePort();
    qint64 pid = 0;
    // Started detached: its parent is not this program.
    ASSERT_TRUE(QProcess::startDetached(u"node"_s, listenerArguments(port), {}, &pid));
    ASSERT_TRUE(waitUntil([&] { return portTaken(port); }));

    auto running = launch(PreviewPortHelper::ensureLoopbackPortAvailable(port));
    ASSERT_TRUE(waitUntil([&] { return running->done; }));
    EXPECT_EQ(messageOf(failureOf(running)), u"Port %1 is in use by another program"_s.arg(port));
    auto release = launch(PreviewPortHelper::releaseLoopbackPort(port));
    ASSERT_TRUE(waitUntil([&] { return release->done; }));
    EXPECT_EQ(messageOf(release->error), u"Port %1 is in use by another program"_s.arg(port));
    EXPECT_FALSE(processGone(pid));
    EXPECT_TRUE(portTaken(port));

    ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
}

TEST(PreviewPorts, WebRunnerStopAllsRunOneAfterAnother)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    // Free ports of its own, in place of the shared runner's, which another
    // program on this machine may hold. Nobody on them: nothing to run and
    // nothing to wait for.
    QList<int> ports{freePort()};
    while (ports.size() < 2) {
        if (const int port = freePort(); port != ports.first())
            ports.append(port);
    }
    auto idle = launch(WebPreviewRunner::stopAll(ports));
    drainEvents();
    EXPECT_TRUE(idle->done);

    const auto child = awaitReal(SafeProcessHelper::start(u"node"_s, listenerArguments(ports.first())));
    ASSERT_TRUE(waitUntil([&] { return portTaken(ports.first()); }));
    const qint64 startMs = clock.monotonicMs();
    auto first = launch(WebPreviewRunner::stopAll(ports));
    auto second = launch(WebPreviewRunner::stopAll(ports));
    ASSERT_TRUE(driveUntil(clock, [&] { return first->done || second->done; }));
    EXPECT_TRUE(first->done); // the second starts only after the first one's pause
    EXPECT_EQ(clock.monotonicMs() - startMs, 120 + 150);
    ASSERT_TRUE(driveUntil(clock, [&] { return second->done; }));
    EXPECT_TRUE(waitUntil([&] { return child->hasExited(); }));
}
