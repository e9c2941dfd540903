#pragma once
// Cloud sync of the open project. Stand-in until the source-control issue
// lands: no auto-sync and no remote-change watch run.

#include <QObject>
#include <QString>

class ControllerProjectSync : public QObject {
    Q_OBJECT
public:
    ControllerProjectSync() = default;

    void stopAutoSync() {}
    void stopWatchingRemoteChanges() {}
    // A local file differs from (or is back at) its cloud copy; nothing is
    // tracked until cloud sync lands.
    void noteLocalPathChanged(const QString& path, const QString& projectId, bool assumePendingChanges)
    {
        (void)path, (void)projectId, (void)assumePendingChanges;
    }
    void clearLocalPathChanged(const QString& path, const QString& projectId, bool restoredToCloudBaseline)
    {
        (void)path, (void)projectId, (void)restoredToCloudBaseline;
    }

Q_SIGNALS:
    void changed();
};
