#pragma once
// Cloud sync of the open project. Stand-in until the source-control issue
// lands: no auto-sync and no remote-change watch run.

#include <QObject>

class ControllerProjectSync : public QObject {
    Q_OBJECT
public:
    ControllerProjectSync() = default;

    void stopAutoSync() {}
    void stopWatchingRemoteChanges() {}

Q_SIGNALS:
    void changed();
};
