#include "controller/network_controller/controller_network.h"

void ControllerNetwork::initConnectivity() {}

void ControllerNetwork::markOnlineFromTraffic()
{
    if (m_checked && m_status == ConnectivityStatus::connected)
        return;
    onStatusChanged(ConnectivityStatus::connected);
}

void ControllerNetwork::onStatusChanged(ConnectivityStatus status)
{
    m_checked = true;
    m_status = status;
    Q_EMIT changed();
}
