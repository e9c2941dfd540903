#include "controller/config_controller/controller_config.h"

QCoro::Task<void> ControllerConfig::initConfig()
{
    co_return;
}

void ControllerConfig::apply(const RemoteConfigModel& model)
{
    m_model = model;
    Q_EMIT changed();
}
