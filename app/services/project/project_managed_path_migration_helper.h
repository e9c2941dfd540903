#pragma once
// One pass over the dashboard's projects that moves older managed folders
// into their id-named folders and links each moved project to its new folder.

#include "model/project/project_model.h"

#include <QCoro/QCoroTask>

#include <QList>

#include <functional>

class ProjectManagedPathMigrationHelper {
public:
    struct Hooks {
        // Records the new folder in the project document.
        std::function<QCoro::Task<void>(ProjectModel project, QString folder)> linkProjectFromDisk;
        // Puts the moved project into the dashboard's list.
        std::function<void(const ProjectModel& project)> upsertProjectLocally;
    };

    static QCoro::Task<void> migrateProjects(QList<ProjectModel> projects, Hooks hooks);
};
