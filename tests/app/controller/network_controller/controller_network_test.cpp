/*
 * Feeds connection states to ControllerNetwork and checks what it reports, when it blocks the
 * pointer and when a reconnect reloads the configuration. A fake checker supplies the first
 * snapshot and the later events, while the fixture's neighbours answer the internet probe and
 * count the reloads. A test runs initConnectivity first, which takes the snapshot and subscribes;
 * events sent before that reach nobody.
 */
#include "controller/network_controller/controller_network.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A checker whose answers and events the test gives.
class FakeChecker final : public ConnectivityChecker {
public:
    ConnectivityStatus snapshot = ConnectivityStatus::connected;
    bool failSnapshot = false;
    bool failListen = false;
    int listens = 0;

    QCoro::Task<ConnectivityStatus> checkConnectivity() override
    {
        // Thrown inside a coroutine, so the error is kept in the task and appears when it is
        // awaited. The one in listen is thrown straight from the call.
        if (failSnapshot)
            throw std::runtime_error("no network interface");
        co_return snapshot;
    }
    std::unique_ptr<ConnectivitySubscription> listen(StatusCallback onStatus) override
    {
        if (failListen)
            throw std::runtime_error("cannot watch");
        ++listens;
        struct Subscription : ConnectivitySubscription {
            // Lives exactly as long as the subscription. The checker holds only a weak pointer to
            // it and can so tell whether the listener is still there.
            std::shared_ptr<int> token = std::make_shared<int>(0);
        };
        auto subscription = std::make_unique<Subscription>();
        m_alive = subscription->token;
        m_onStatus = std::move(onStatus);
        return subscription;
    }
    void emitStatus(ConnectivityStatus status)
    {
        // Expired both before the first listen and after the subscription is destroyed; in either
        // case the status is dropped and the callback is not called.
        if (!m_alive.expired())
            m_onStatus(status);
    }

private:
    std::weak_ptr<int> m_alive;
    StatusCallback m_onStatus;
};

constexpr auto connected = ConnectivityStatus::connected;
constexpr auto disconnected = ConnectivityStatus::disconnected;

class ControllerNetworkTest : public ::testing::Test {
protected:
    // The update's phase and the probe's answer are the fixture's; the calls are counted there.
    class Neighbours final : public NetworkNeighbours {
    public:
        explicit Neighbours(ControllerNetworkTest& test) : m_test(test) {}
        bool isUpdateBusy() override { return m_test.updateBusy; }
        QCoro::Task<bool> checkInternetConnection() override
        {
            // Counted before the throw, so failed probes are included.
            ++m_test.probes;
            if (m_test.probeThrows)
                throw std::runtime_error("lookup timed out");
            co_return m_test.probeAnswer;
        }
        QCoro::Task<void> reloadConfig() override
        {
            ++m_test.configReloads;
            co_return;
        }

    private:
        ControllerNetworkTest& m_test;
    };

    ControllerNetworkTest()
    {
        auto fake = std::make_unique<FakeChecker>();
        // The controller takes ownership in the next line; this pointer is only borrowed, for
        // steering the fake.
        checker = fake.get();
        controller = std::make_unique<ControllerNetwork>(std::move(fake), std::make_shared<Neighbours>(*this));
        QObject::connect(controller.get(), &ControllerNetwork::changed, [this] { ++notifications; });
    }

    void event(ConnectivityStatus status)
    {
        checker->emitStatus(status);
        // A reconnect starts asynchronous work, the probe and perhaps a reload. Draining the
        // events lets it finish before the test looks at the counters.
        drainEvents();
    }

    FakeChecker* checker = nullptr;
    bool updateBusy = false;
    bool probeAnswer = true;
    bool probeThrows = false;
    int probes = 0;
    int configReloads = 0;
    int notifications = 0;
    // Declared last and so destroyed first, while the fields its neighbours and its signal handler
    // use still exist.
    std::unique_ptr<ControllerNetwork> controller;
};

} // namespace

TEST_F(ControllerNetworkTest, UnknownUntilTheFirstCheckAndNeverBlockingThen)
{
    EXPECT_FALSE(controller->isChecked());
    // Before the first check the state is neither connected nor blocking: an unknown connection
    // does not lock the user out.
    EXPECT_FALSE(controller->blocksPointer());
    EXPECT_FALSE(controller->isConnected());

    checker->snapshot = disconnected;
    runTask(controller->initConnectivity());
    EXPECT_TRUE(controller->isChecked());
    EXPECT_TRUE(controller->blocksPointer());
    EXPECT_EQ(notifications, 1);

    runTask(controller->initConnectivity()); // started already
    EXPECT_EQ(checker->listens, 1);
}

TEST_F(ControllerNetworkTest, OnlyALaterReconnectReloadsTheConfiguration)
{
    checker->snapshot = disconnected;
    runTask(controller->initConnectivity());

    event(connected); // the first event, even after a disconnected snapshot
    EXPECT_TRUE(controller->isConnected());
    EXPECT_EQ(configReloads, 0);

    event(disconnected);
    EXPECT_TRUE(controller->blocksPointer());
    event(connected);
    // The first connected event did not probe either, so only the reconnect after a loss accounts
    // for this one.
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(configReloads, 1);

    event(connected); // no change of status: nothing to refresh
    EXPECT_EQ(configReloads, 1);

    // The probe says the backend is still out of reach: no reload.
    probeAnswer = false;
    event(disconnected);
    event(connected);
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(configReloads, 1);

    MessageCapture console;
    probeThrows = true;
    event(disconnected);
    event(connected);
    // The failed probe ends as a printed line and does not reach the caller.
    EXPECT_EQ(console.startingWith("ControllerNetwork._refreshAfterReconnect: lookup timed out").size(), 1);
}

TEST_F(ControllerNetworkTest, OfflineEventsAreIgnoredWhileAnUpdateRuns)
{
    runTask(controller->initConnectivity());
    event(connected);
    updateBusy = true;
    const int before = notifications;
    event(disconnected);
    EXPECT_FALSE(controller->blocksPointer());
    // The event is dropped entirely: no change of state and no notification.
    EXPECT_EQ(notifications, before);

    updateBusy = false; // idle or failed again
    event(disconnected);
    EXPECT_TRUE(controller->blocksPointer());
}

TEST_F(ControllerNetworkTest, TrafficMarksOnlineAndTheNextConnectedEventReloadsNothing)
{
    controller->markOnlineFromTraffic(); // before any check
    EXPECT_TRUE(controller->isConnected());
    EXPECT_EQ(notifications, 1);
    controller->markOnlineFromTraffic();
    EXPECT_EQ(notifications, 1); // already connected: no notification

    checker->snapshot = disconnected;
    runTask(controller->initConnectivity());
    // Uses up the first event, which would reload nothing anyway. The zero below is thus due to
    // the traffic having marked the connection online.
    event(disconnected);
    controller->markOnlineFromTraffic(); // the download got through
    EXPECT_FALSE(controller->blocksPointer());
    event(connected);
    EXPECT_EQ(configReloads, 0); // the status before was connected already
}

TEST_F(ControllerNetworkTest, CheckerFailuresArePrinted)
{
    MessageCapture console;
    checker->failSnapshot = true;
    runTask(controller->initConnectivity());
    EXPECT_EQ(console.startingWith("ControllerNetwork.initConnectivity snapshot: no network interface").size(), 1);
    // A failed snapshot does not count as a check, so the state stays unknown.
    EXPECT_FALSE(controller->isChecked());

    auto fake = std::make_unique<FakeChecker>();
    fake->failListen = true;
    // Built without neighbours, as this path ends before one is needed.
    ControllerNetwork unsubscribed(std::move(fake), {});
    runTask(unsubscribed.initConnectivity());
    EXPECT_EQ(console.startingWith("ControllerNetwork.initConnectivity: cannot watch").size(), 1);
    EXPECT_TRUE(unsubscribed.isChecked());
    // The snapshot defaults to connected, yet the controller ends up offline: when watching fails
    // it counts as checked and blocks the pointer.
    EXPECT_TRUE(unsubscribed.blocksPointer());
}

TEST_F(ControllerNetworkTest, CancelledStreamHearsNothing)
{
    runTask(controller->initConnectivity());
    controller->cancelStreamNetwork();
    // The snapshot left the controller connected; if this event were still heard, the check below
    // would fail.
    event(disconnected);
    EXPECT_TRUE(controller->isConnected());
}
