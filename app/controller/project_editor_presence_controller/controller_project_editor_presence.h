#pragma once
// The editor's presence. Stand-in until the editor screen issue lands: no
// session, so stopping completes at once.

#include <QObject>

#include <QCoro/QCoroTask>

class ControllerProjectEditorPresence : public QObject {
    Q_OBJECT
public:
    ControllerProjectEditorPresence() = default;

    QCoro::Task<void> stopSession();

Q_SIGNALS:
    void changed();
};
