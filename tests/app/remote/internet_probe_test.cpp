// The internet probe: answers, time-out, and the short-lived online answer that
// spares a burst of calls one lookup each.

#include "remote_fixture.h"

#include "support/console_capture.h"
#include "support/fake_clock.h"

namespace {

using namespace std::chrono_literals;

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override { setSetting(SettingKey::internetProbeHost, QStringLiteral("probe.test")); }
    void TearDown() override
    {
        setSetting(SettingKey::internetProbeHost, QString());
        probe.setLookup({});
    }

    // Counts lookups; answers them when `answer` is set, else leaves them pending.
    void useCountingLookup(std::optional<QList<QHostAddress>> answer, QString error = {})
    {
        probe.setLookup([this, answer, error](const QString& host, QObject*, InternetProbe::Done done) {
            hosts.append(host);
            if (answer)
                done(*answer, error);
            else
                pending.append(std::move(done));
        });
    }

    InternetProbe probe;
    QStringList hosts;
    QList<InternetProbe::Done> pending;
};

// The system's lookup answers an address at once, without a name lookup on a
// thread of its own for the event loop to wait on.
TEST_F(ProbeTest, AnAddressIsItsOwnAnswer)
{
    setSetting(SettingKey::internetProbeHost, QStringLiteral("127.0.0.1"));
    probe.setLookup({});
    QCoro::Task<bool> checking = probe.check();
    EXPECT_TRUE(checking.isReady());
    EXPECT_TRUE(runTask(std::move(checking)));
}

TEST_F(ProbeTest, AnswersByTheFirstAddress)
{
    struct Case {
        const char* name;
        QList<QHostAddress> addresses;
        QString error;
        bool online;
    };
    const std::vector<Case> cases = {
        {"an address", {QHostAddress("192.0.2.1")}, {}, true},
        {"no address", {}, {}, false},
        {"a null first address", {QHostAddress(), QHostAddress("192.0.2.1")}, {}, false},
        {"resolver failure", {}, QStringLiteral("Host probe.test not found"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useCountingLookup(c.addresses, c.error);
        ConsoleCapture console;
        EXPECT_EQ(runTask(probe.check()), c.online);
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(console.contains(c.error));
        }
    }
    EXPECT_EQ(hosts.first(), "probe.test");
}

TEST_F(ProbeTest, KeepsAnOnlineAnswerForAFewSecondsOnly)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    useCountingLookup(QList<QHostAddress>{QHostAddress::LocalHost});

    EXPECT_TRUE(runTask(probe.check()));
    EXPECT_TRUE(runTask(probe.check()));
    clock.advance(InternetProbe::onlineAnswerLifetime - 1ms);
    EXPECT_TRUE(runTask(probe.check()));
    EXPECT_EQ(hosts.size(), 1) << "a burst of calls pays one lookup";

    clock.advance(1ms);
    EXPECT_TRUE(runTask(probe.check()));
    EXPECT_EQ(hosts.size(), 2) << "the answer expires";

    // A negative answer is never kept.
    useCountingLookup(QList<QHostAddress>{});
    EXPECT_FALSE(runTask(probe.check()));
    EXPECT_FALSE(runTask(probe.check()));
    EXPECT_EQ(hosts.size(), 4);
}

TEST_F(ProbeTest, ConcurrentChecksShareOneLookupAndTimeOutAfterTenSeconds)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    useCountingLookup(std::nullopt);

    std::optional<bool> first, second;
    auto wait = [&](std::optional<bool>& into) -> QCoro::Task<void> {
        auto checkTask = probe.check();
        into = co_await checkTask;
    };
    auto a = wait(first);
    auto b = wait(second);
    drainEvents();
    EXPECT_EQ(hosts.size(), 1);

    ConsoleCapture console;
    clock.advance(InternetProbe::lookupTimeout - 1ms);
    EXPECT_FALSE(first.has_value());
    clock.advance(1ms);
    EXPECT_EQ(first, false);
    EXPECT_EQ(second, false);
    EXPECT_TRUE(console.contains(QStringLiteral("timed out after 10 s")));

    // The late answer of the abandoned lookup changes nothing.
    pending.first()({QHostAddress::LocalHost}, QString());
    useCountingLookup(QList<QHostAddress>{});
    EXPECT_FALSE(runTask(probe.check()));
}

TEST_F(ProbeTest, WithoutAHostSettingProbesTheLocalBackend)
{
    setSetting(SettingKey::internetProbeHost, QString());
    setSetting(SettingKey::endpointTemplate, QStringLiteral("http://127.0.0.1:4567/{name}"));
    EXPECT_EQ(probe.probeHost(), "127.0.0.1");
    EXPECT_TRUE(runTask(probe.check())) << "the system resolver answers an address literal at once";

    setSetting(SettingKey::endpointTemplate, QString());
    probe.forgetOnlineAnswer();
    EXPECT_FALSE(runTask(probe.check())) << "no backend, no host: offline";
}

} // namespace
