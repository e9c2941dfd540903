#pragma once
// The open project. Stand-in until the projects issue lands: the dashboard
// selects the project it opens; nothing is loaded or watched.

#include "model/project/project_model.h"

#include <QObject>

#include <optional>

class ControllerProject : public QObject {
    Q_OBJECT
public:
    ControllerProject() = default;

    const std::optional<ProjectModel>& selectedProject() const { return m_selectedProject; }
    void setSelectedProject(std::optional<ProjectModel> project)
    {
        m_selectedProject = std::move(project);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    std::optional<ProjectModel> m_selectedProject;
};
