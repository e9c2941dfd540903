#pragma once
// Whether the computer is online. The status is unknown until the first check
// (and blocks nothing then); status events of the connectivity checker switch
// it between connected and disconnected, and traffic that visibly succeeded
// marks it connected at once. Coming back online after a loss reloads the
// remote configuration.
//
// While the self-update is busy (anything but idle or failed) a lost network
// is not shown: the update's own traffic tells whether it gets through.
//
// UI thread only.

#include "infra/network/connectivity_checker.h"

#include <QObject>

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

// What the controller reads from and tells to other features.
class NetworkNeighbours {
public:
    virtual ~NetworkNeighbours() = default;
    // True while the self-update is in a phase other than idle or failed.
    virtual bool isUpdateBusy() = 0;
    // The backend client's internet probe (a name lookup bounded by 10 s).
    virtual QCoro::Task<bool> checkInternetConnection() = 0;
    // Reloads the remote configuration.
    virtual QCoro::Task<void> reloadConfig() = 0;
};

class ControllerNetwork : public QObject {
    Q_OBJECT
public:
    using Neighbours = NetworkNeighbours;

    // A TCP checker of the application's probe targets.
    explicit ControllerNetwork(std::shared_ptr<Neighbours> neighbours);
    ControllerNetwork(std::unique_ptr<ConnectivityChecker> checker, std::shared_ptr<Neighbours> neighbours);
    ~ControllerNetwork() override;

    ConnectivityStatus status() const { return m_status; }
    bool isChecked() const { return m_checked; }
    bool isConnected() const { return m_checked && m_status == ConnectivityStatus::connected; }
    // A status is known and it is not connected.
    bool blocksPointer() const { return m_checked && m_status != ConnectivityStatus::connected; }

    // Starts monitoring: one check now, then the checker's status events. Later
    // calls do nothing. The returned task ends after the first check; nothing
    // needs to wait for it.
    QCoro::Task<void> initConnectivity();
    void cancelStreamNetwork();
    // Traffic of our own just got through: connected, known.
    void markOnlineFromTraffic();
    // One status event of the connectivity checker.
    void onStatusChanged(ConnectivityStatus status);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> refreshAfterReconnect();

    std::unique_ptr<ConnectivityChecker> m_checker;
    std::shared_ptr<Neighbours> m_neighbours;
    std::unique_ptr<ConnectivitySubscription> m_subscription;
    ConnectivityStatus m_status = ConnectivityStatus::disconnected;
    bool m_checked = false;
    bool m_monitoring = false;
    bool m_nextEventIsFirst = true;
};
