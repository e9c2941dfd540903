/*
 * Keeps the online status of the program from three sources: one check at start, the checker's
 * later events, and the program's own successful traffic. Each source writes the same status and
 * checked flag and then signals the change. Monitoring starts once with the snapshot and
 * subscribes only after it, so the events build on a first answer. An event that brings the
 * network back after a loss also starts a probe, and a reload of the remote configuration if the
 * probe succeeds.
 */
#include "controller/network_controller/controller_network.h"

#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"

#include <QDebug>
#include <QPointer>

namespace {

void printNetworkFailure(const QString& place, const std::exception_ptr& error)
{
    qWarning().noquote() << place + ErrorText::of(error);
}

} // namespace

ControllerNetwork::ControllerNetwork(std::shared_ptr<Neighbours> neighbours)
    : ControllerNetwork(std::make_unique<TcpConnectivityChecker>(&TcpConnectivityChecker::applicationTargets),
                        std::move(neighbours))
{
}

ControllerNetwork::ControllerNetwork(std::unique_ptr<ConnectivityChecker> checker,
                                     std::shared_ptr<Neighbours> neighbours)
    : m_checker(std::move(checker)), m_neighbours(std::move(neighbours))
{
}

ControllerNetwork::~ControllerNetwork() = default;

QCoro::Task<void> ControllerNetwork::initConnectivity()
{
    if (m_monitoring)
        co_return;
    m_monitoring = true;
    m_nextEventIsFirst = true;
    // The coroutine can resume after the controller is gone, so members are touched after the wait
    // only once this pointer has been checked.
    QPointer<ControllerNetwork> self = this;

    try {
        auto checkConnectivityTask = m_checker->checkConnectivity();
        const ConnectivityStatus status = co_await checkConnectivityTask;
        if (!self)
            co_return;
        m_status = status;
        m_checked = true;
        Q_EMIT changed();
    } catch (...) {
        // A failed snapshot leaves the status as it was and does not end the start: the
        // subscription below is still made, and its events can supply the status.
        printNetworkFailure(QStringLiteral("ControllerNetwork.initConnectivity snapshot: "), std::current_exception());
    }
    if (!self)
        co_return;

    cancelStreamNetwork();
    try {
        m_subscription = m_checker->listen([self](ConnectivityStatus status) {
            if (self)
                self->onStatusChanged(status);
        });
    } catch (...) {
        // Without a subscription no events will come, so the status becomes a known disconnected.
        // The monitoring flag stays set, so another call does not try again; successful traffic
        // can still mark the network connected.
        m_status = ConnectivityStatus::disconnected;
        m_checked = true;
        Q_EMIT changed();
        printNetworkFailure(QStringLiteral("ControllerNetwork.initConnectivity: "), std::current_exception());
    }
}

void ControllerNetwork::cancelStreamNetwork()
{
    m_subscription.reset();
}

void ControllerNetwork::markOnlineFromTraffic()
{
    // Returns early when nothing would change, so frequent traffic does not signal each time.
    if (m_checked && m_status == ConnectivityStatus::connected)
        return;
    m_status = ConnectivityStatus::connected;
    m_checked = true;
    Q_EMIT changed();
}

void ControllerNetwork::onStatusChanged(ConnectivityStatus status)
{
    m_checked = true;
    // Reads the flag and clears it in one step, so only the first event after the start counts as
    // first, whichever status it carries.
    const bool first = std::exchange(m_nextEventIsFirst, false);
    if (status == ConnectivityStatus::disconnected) {
        if (m_neighbours && m_neighbours->isUpdateBusy())
            return;
        m_status = ConnectivityStatus::disconnected;
        Q_EMIT changed();
        return;
    }
    // The old status has to be taken before it is overwritten, as it decides about the reload.
    // Connected, disconnected, connected reloads once at the third event; a repeated connected
    // event does not, nor does a first event.
    const ConnectivityStatus before = m_status;
    m_status = ConnectivityStatus::connected;
    Q_EMIT changed();
    if (!first && before != ConnectivityStatus::connected)
        GuardedScope::start(refreshAfterReconnect());
}

QCoro::Task<void> ControllerNetwork::refreshAfterReconnect()
{
    // A copy: the controller may go while the probe runs.
    const std::shared_ptr<Neighbours> neighbours = m_neighbours;
    if (!neighbours)
        co_return;
    try {
        auto checkInternetConnectionTask = neighbours->checkInternetConnection();
        const bool online = co_await checkInternetConnectionTask;
        // A connected event alone is not enough for the reload: the probe must confirm that the
        // internet is reachable.
        if (online) {
            auto reloadConfigTask = neighbours->reloadConfig();
            co_await reloadConfigTask;
        }
    } catch (...) {
        printNetworkFailure(QStringLiteral("ControllerNetwork._refreshAfterReconnect: "), std::current_exception());
    }
}
