#pragma once
// Whether the computer is online. Stand-in until the connectivity issue lands:
// it keeps the status and the checked flag and takes status events, but starts
// no checker, so the status stays unknown (and nothing is blocked) until an
// event or successful traffic reports one.

#include <QObject>

enum class ConnectivityStatus { connected, disconnected };

class ControllerNetwork : public QObject {
    Q_OBJECT
public:
    ControllerNetwork() = default;

    ConnectivityStatus status() const { return m_status; }
    bool isChecked() const { return m_checked; }
    bool isConnected() const { return m_checked && m_status == ConnectivityStatus::connected; }
    // A status is known and it is not connected.
    bool blocksPointer() const { return m_checked && m_status != ConnectivityStatus::connected; }

    void initConnectivity();
    void markOnlineFromTraffic();
    // One status event of the connectivity checker.
    void onStatusChanged(ConnectivityStatus status);

Q_SIGNALS:
    void changed();

private:
    ConnectivityStatus m_status = ConnectivityStatus::disconnected;
    bool m_checked = false;
};
