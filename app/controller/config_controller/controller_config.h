#pragma once
// The remote configuration. Stand-in until the remote configuration issue
// lands: loading completes at once and keeps the defaults; apply() stores a
// model and notifies.

#include "model/config/remote_config_model.h"

#include <QObject>

#include <QCoro/QCoroTask>

class ControllerConfig : public QObject {
    Q_OBJECT
public:
    ControllerConfig() = default;

    const RemoteConfigModel& remoteConfig() const { return m_model; }
    QCoro::Task<void> initConfig();
    void apply(const RemoteConfigModel& model);

Q_SIGNALS:
    void changed();

private:
    RemoteConfigModel m_model;
};
