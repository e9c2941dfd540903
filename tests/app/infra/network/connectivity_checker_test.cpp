/*
 * Checks reachability over TCP at three levels: a single probe against real loopback sockets, the
 * verdict over a list of targets, and the repeated checks made for listeners, driven by a fake
 * clock and a scripted probe. It also covers where the targets come from: the backend settings, or
 * a text list that is parsed. The settings and the registered in-process server are shared by the
 * whole process, so the tests that change them restore them through destructors.
 */
#include "infra/network/connectivity_checker.h"
#include "infra/network/in_process_server.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "infra/settings/app_settings.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Reloads the settings however the test ends, an early return from an ASSERT included, so that its
// values do not carry over into later tests.
struct SettingsScope {
    ~SettingsScope() { AppSettings::reload(); }
};

} // namespace

TEST(TcpConnectivityChecker, ProbeOpensAConnectionOrFails)
{
    QTcpServer server;
    // No port is given, so the system picks a free one and the test cannot collide with a fixed
    // port already in use.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    EXPECT_TRUE(runTask(TcpConnectivityChecker::tcpProbe({"127.0.0.1", server.serverPort(), 5s})));

    // Read before close(), since a server that is not listening reports port 0. The port just
    // given up then serves as one where nothing answers.
    const quint16 closedPort = server.serverPort();
    server.close();
    EXPECT_FALSE(runTask(TcpConnectivityChecker::tcpProbe({"127.0.0.1", closedPort, 5s})));
}

// The server the process runs itself is asked whether it serves, with no
// connection to it; any other target, another port of the same host among
// them, is still connected to.
TEST(TcpConnectivityChecker, TheServerOfTheProcessIsAskedInsteadOfConnectedTo)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    QTcpServer open;
    ASSERT_TRUE(open.listen(QHostAddress::LocalHost));
    // The registration holds a reference to a local variable, so it must not stay behind once the
    // test is over.
    struct Forget {
        ~Forget() { InProcessServer::set({}); }
    } forget;

    bool serving = true;
    // Registered at a port where nothing listens: a probe that succeeds there can only have asked
    // the callback, which reads `serving` by reference and so follows each row.
    InProcessServer::set({QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)), [&serving] { return serving; }, {}});
    const struct {
        quint16 port;
        bool serving;
        bool opened;
    } rows[] = {{closedPort, true, true},        // nothing listens there: asked, not connected to
                {closedPort, false, false},      // stopped serving
                {open.serverPort(), false, true}, // another port: connected to
                {open.serverPort(), true, true}};
    for (const auto& row : rows) {
        serving = row.serving;
        EXPECT_EQ(runTask(TcpConnectivityChecker::tcpProbe({"127.0.0.1", row.port, 5s})), row.opened)
            << row.port << " serving " << row.serving;
    }

    // The last row left `serving` true, so the failure below shows that the callback is no longer
    // asked and the port is connected to again.
    InProcessServer::set({});
    EXPECT_FALSE(runTask(TcpConnectivityChecker::tcpProbe({"127.0.0.1", closedPort, 5s}))) << "forgotten";
}

TEST(TcpConnectivityChecker, ConnectedWhenAnyTargetOpens)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    // The closed port comes first, so a failed probe must not decide the result while another
    // target can still open.
    QList<ConnectivityProbeTarget> targets{{"127.0.0.1", closedPort, 5s}, {"127.0.0.1", server.serverPort(), 5s}};
    // The checker asks for its targets at each check, so the edits to the list below take effect
    // without building a new checker.
    TcpConnectivityChecker checker([&targets] { return targets; });
    EXPECT_EQ(runTask(checker.checkConnectivity()), ConnectivityStatus::connected);
    targets.removeLast();
    EXPECT_EQ(runTask(checker.checkConnectivity()), ConnectivityStatus::disconnected);
    targets.clear(); // nothing to reach
    EXPECT_EQ(runTask(checker.checkConnectivity()), ConnectivityStatus::connected);
}

TEST(TcpConnectivityChecker, TargetsComeFromTheBackendInUse)
{
    SettingsScope restore;
    AppSettings& settings = AppSettings::instance();
    settings.set("backendMode", "embedded");
    settings.set("endpointTemplate", "");
    EXPECT_TRUE(TcpConnectivityChecker::applicationTargets().isEmpty()); // backend not serving yet

    // Host and port are taken from the template's URL; the placeholder in its path plays no part.
    settings.set("endpointTemplate", "http://127.0.0.1:47123/{name}");
    EXPECT_EQ(TcpConnectivityChecker::applicationTargets(),
              (QList<ConnectivityProbeTarget>{{"127.0.0.1", 47123, TcpConnectivityChecker::probeTimeout}}));

    // The endpoint template is still set, so it is the mode that decides: the local address gives
    // way to three public DNS resolvers.
    settings.set("backendMode", "cloud");
    const QList<ConnectivityProbeTarget> resolvers = TcpConnectivityChecker::applicationTargets();
    ASSERT_EQ(resolvers.size(), 3);
    EXPECT_EQ(resolvers.at(0).host, "8.8.8.8");
    EXPECT_EQ(resolvers.at(1).host, "1.1.1.1");
    EXPECT_EQ(resolvers.at(2).host, "8.8.4.4");
    for (const ConnectivityProbeTarget& target : resolvers) {
        EXPECT_EQ(target.port, 443);
        EXPECT_EQ(target.timeout, 5s);
    }

    // A deployment names its own: nothing else is probed.
    settings.set("connectivityProbeTargets", "probe.example.net:8443");
    // The mode is still cloud, yet the three resolvers are gone: the configured list replaces them
    // rather than adding to them. An entry has no timeout of its own and gets the default.
    EXPECT_EQ(TcpConnectivityChecker::applicationTargets(),
              (QList<ConnectivityProbeTarget>{{"probe.example.net", 8443, TcpConnectivityChecker::probeTimeout}}));
}

TEST(TcpConnectivityChecker, ParseTargetsLeavesMalformedEntriesOut)
{
    // Of seven entries three stay. Spaces around an entry are trimmed, and an IPv6 host loses its
    // brackets, so [::1]:8080 becomes host ::1 with port 8080. The others have no port, an empty
    // one, letters for a port, or text after it.
    const QList<ConnectivityProbeTarget> parsed = TcpConnectivityChecker::parseTargets(
        " 10.0.0.1:53 ,[::1]:8080,no-port,1.2.3.4:,host:abc,host:443/path,dns.example:853");
    QStringList described;
    for (const ConnectivityProbeTarget& target : parsed)
        described << target.host + ':' + QString::number(target.port);
    EXPECT_EQ(described, (QStringList{"10.0.0.1:53", "::1:8080", "dns.example:853"}));
}

TEST(TcpConnectivityChecker, ListenersHearTheFirstStatusThenOnlyChangesEvery15Seconds)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    bool reachable = true;
    int probes = 0;
    // The probe is replaced by a counter and a switch, so nothing touches the network and the
    // outcome can change between checks.
    TcpConnectivityChecker checker([] { return QList<ConnectivityProbeTarget>{{"192.0.2.1", 443, 5s}}; },
                                   [&](ConnectivityProbeTarget) -> QCoro::Task<bool> {
                                       ++probes;
                                       co_return reachable;
                                   });
    std::vector<ConnectivityStatus> heard;
    auto subscription = checker.listen([&](ConnectivityStatus status) { heard.push_back(status); });
    // The first status reaches the listener without the clock moving, but the event loop has to
    // run.
    drainEvents();
    EXPECT_EQ(heard, std::vector<ConnectivityStatus>{ConnectivityStatus::connected});

    clock.advance(15s);
    // One probe on subscribing and one at 15 s.
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(heard.size(), 1u); // same status: not told again

    reachable = false;
    clock.advance(14s);
    // At 29 s the second interval is not over, so the switch to unreachable has not been noticed;
    // the next second brings the third probe.
    EXPECT_EQ(probes, 2);
    clock.advance(1s);
    EXPECT_EQ(heard, (std::vector<ConnectivityStatus>{ConnectivityStatus::connected, ConnectivityStatus::disconnected}));

    // The subscription's lifetime keeps the checks going. Dropping the last one must stop the
    // timer as well, which is why 60 s more leave the count at 3.
    subscription.reset(); // nobody listens: no more probing
    EXPECT_EQ(clock.activeTimers(), 0);
    clock.advance(60s);
    EXPECT_EQ(probes, 3);

    // A new listener hears the current status first.
    auto again = checker.listen([&](ConnectivityStatus status) { heard.push_back(status); });
    drainEvents();
    EXPECT_EQ(heard.back(), ConnectivityStatus::disconnected);
    // The unchanged status is told again here, because the rule of telling only changes does not
    // hold back a new listener's first one.
    EXPECT_EQ(heard.size(), 3u);
}
