#pragma once
// The editor's edit lock. Stand-in until the editor screen issue lands: no
// session, so stopping completes at once and everyone may edit.

#include <QObject>

#include <QCoro/QCoroTask>

class ControllerProjectEditorLock : public QObject {
    Q_OBJECT
public:
    ControllerProjectEditorLock() = default;

    QCoro::Task<void> stopSession();
    // Whether the signed-in user may change the open project; without the
    // role check every user who opened the project edits it.
    bool canEditProject() const { return true; }

Q_SIGNALS:
    void changed();
};
