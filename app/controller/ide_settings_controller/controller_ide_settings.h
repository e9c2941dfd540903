#pragma once
// The IDE settings. Stand-in until the IDE tools issue lands: loading from the
// server completes at once.

#include <QObject>

#include <QCoro/QCoroTask>

class ControllerIdeSettings : public QObject {
    Q_OBJECT
public:
    ControllerIdeSettings() = default;

    QCoro::Task<void> hydrateFromServer();

Q_SIGNALS:
    void changed();
};
