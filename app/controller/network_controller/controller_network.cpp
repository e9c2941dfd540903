#include "controller/network_controller/controller_network.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_update_controller/controller_app_update.h"
#include "controller/config_controller/controller_config.h"
#include "remote/services/services.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"

#include <QDebug>
#include <QPointer>

namespace {

void print(const QString& place, const std::exception_ptr& error)
{
    qWarning().noquote() << place + ErrorText::of(error);
}

} // namespace

ControllerNetwork::Neighbours ControllerNetwork::applicationNeighbours()
{
    Neighbours n;
    n.isUpdateBusy = [] {
        const AppUpdatePhase phase = appContainer().read(appUpdateController).phase();
        return phase != AppUpdatePhase::idle && phase != AppUpdatePhase::failed;
    };
    n.checkInternetConnection = [] { return Services::instance().checkInternetConnection(); };
    n.reloadConfig = [] { return appContainer().read(configController).initConfig(); };
    return n;
}

ControllerNetwork::ControllerNetwork()
    : ControllerNetwork(std::make_unique<TcpConnectivityChecker>(&TcpConnectivityChecker::applicationTargets),
                        applicationNeighbours())
{
}

ControllerNetwork::ControllerNetwork(std::unique_ptr<ConnectivityChecker> checker, Neighbours neighbours)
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
        print(QStringLiteral("ControllerNetwork.initConnectivity snapshot: "), std::current_exception());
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
        m_status = ConnectivityStatus::disconnected;
        m_checked = true;
        Q_EMIT changed();
        print(QStringLiteral("ControllerNetwork.initConnectivity: "), std::current_exception());
    }
}

void ControllerNetwork::cancelStreamNetwork()
{
    m_subscription.reset();
}

void ControllerNetwork::markOnlineFromTraffic()
{
    if (m_checked && m_status == ConnectivityStatus::connected)
        return;
    m_status = ConnectivityStatus::connected;
    m_checked = true;
    Q_EMIT changed();
}

void ControllerNetwork::onStatusChanged(ConnectivityStatus status)
{
    m_checked = true;
    const bool first = std::exchange(m_nextEventIsFirst, false);
    if (status == ConnectivityStatus::disconnected) {
        if (m_neighbours.isUpdateBusy && m_neighbours.isUpdateBusy())
            return;
        m_status = ConnectivityStatus::disconnected;
        Q_EMIT changed();
        return;
    }
    const ConnectivityStatus before = m_status;
    m_status = ConnectivityStatus::connected;
    Q_EMIT changed();
    if (!first && before != ConnectivityStatus::connected)
        GuardedScope::start(refreshAfterReconnect());
}

QCoro::Task<void> ControllerNetwork::refreshAfterReconnect()
{
    // A copy: the controller may go while the probe runs.
    const Neighbours neighbours = m_neighbours;
    try {
        bool online = true;
        if (neighbours.checkInternetConnection) {
            auto checkInternetConnectionTask = neighbours.checkInternetConnection();
            online = co_await checkInternetConnectionTask;
        }
        if (online && neighbours.reloadConfig) {
            auto reloadConfigTask = neighbours.reloadConfig();
            co_await reloadConfigTask;
        }
    } catch (...) {
        print(QStringLiteral("ControllerNetwork._refreshAfterReconnect: "), std::current_exception());
    }
}
