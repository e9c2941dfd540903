#pragma once
// The dashboard's project list. Stand-in until the projects issue lands:
// loading does nothing and there are no search timers to cancel.

#include <QObject>

class ControllerDashboard : public QObject {
    Q_OBJECT
public:
    ControllerDashboard() = default;

    void loadProjects();
    // Cancels the pending search timers.
    void cancelStream() {}

Q_SIGNALS:
    void changed();
};
