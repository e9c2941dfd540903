// Moves older managed project folders into their id-named folders and links each project to its new folder.
#include "services/project/project_managed_path_migration_helper.h"

#include "infra/error/error_text.h"
#include "services/project/project_export_helper.h"

#include <QDebug>

// Moves the projects' folders one at a time and passes each changed folder to the hooks, the
// document first and the list second. If linking throws, the list keeps the old path, the error is
// logged and the next project follows. The move is awaited outside the try, so its own error
// reaches the caller.
QCoro::Task<void> ProjectManagedPathMigrationHelper::migrateProjects(QList<ProjectModel> projects, Hooks hooks)
{
    QStringList ids;
    for (const ProjectModel& project : projects)
        ids << project.uid;
    for (const ProjectModel& project : projects) {
        QStringList others = ids;
        // The project's own id is taken out, so the list names only the other projects.
        others.removeAll(project.uid);
        auto migration = ProjectExportHelper::migrateManagedProjectToUidFolder(project.localDiskPath,
                                                                                         project.uid, project.name, others);
        const std::optional<QString> folder = co_await migration;
        // No folder, or the path already recorded, means there is nothing to link.
        if (!folder || *folder == project.localDiskPath.value_or(QString()).trimmed())
            continue;
        try {
            if (hooks.linkProjectFromDisk) {
                auto link = hooks.linkProjectFromDisk(project, *folder);
                co_await link;
            }
            if (hooks.upsertProjectLocally)
                hooks.upsertProjectLocally(project.copyWith({.localDiskPath = *folder}));
        } catch (const std::exception& error) {
            qWarning().noquote() << QStringLiteral("ProjectManagedPathMigrationHelper: failed for %1 \u2014 %2\n")
                                        .arg(project.uid, ErrorText::of(error));
        }
    }
}
