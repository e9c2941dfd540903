#pragma once
// The open project. Stand-in until the projects issue lands: no project is
// selected.

#include "model/project/project_model.h"

#include <QObject>

#include <optional>

class ControllerProject : public QObject {
    Q_OBJECT
public:
    ControllerProject() = default;

    const std::optional<ProjectModel>& selectedProject() const { return m_selectedProject; }

Q_SIGNALS:
    void changed();

private:
    std::optional<ProjectModel> m_selectedProject;
};
