#pragma once
// The dashboard's project list. Stand-in until the projects issue lands:
// loading does nothing.

#include <QObject>

class ControllerDashboard : public QObject {
    Q_OBJECT
public:
    ControllerDashboard() = default;

    void loadProjects();

Q_SIGNALS:
    void changed();
};
