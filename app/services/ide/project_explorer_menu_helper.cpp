#include "services/ide/project_explorer_menu_helper.h"

#include "infra/file_system/safe_join.h"
#include "services/project/project_workspace_helper.h"
#include "infra/logging/log_categories.h"

#include <QFileInfo>

#include <QDebug>

QCoro::Task<bool> ProjectExplorerMenuHelper::commitRename(QString newName, std::function<void()> onProjectChanged,
                                                          QString root,
                                                          std::shared_ptr<ProjectExplorerSessionNotes> session,
                                                          ProjectExplorerTarget target)
{
    const QString name = newName.trimmed();
    if (name.isEmpty() || name == target.name || target.kind == ProjectExplorerTargetKind::root)
        co_return true;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        co_return false;
    const qsizetype slash = target.path.lastIndexOf(QLatin1Char('/'));
    const QString renamed = slash < 0 ? name : target.path.left(slash + 1) + name;
    // rename(2) would replace another file of that name: refused before the disk is touched.
    const std::optional<QString> destination = safeJoin(root, renamed);
    if (!destination || QFileInfo::exists(*destination))
        co_return false;
    auto rename = ProjectWorkspaceHelper::renamePath(root, target.path, renamed);
    const bool ok = co_await rename;
    if (!ok)
        co_return false;
    if (session) {
        session->remapTrackedPathsWithPrefix(target.path, renamed);
        session->notifyProjectTreeChanged({target.path, renamed});
    }
    if (onProjectChanged)
        onProjectChanged();
    co_return true;
}

void ProjectExplorerMenuHelper::createNewFile(QWidget*, std::function<void(const QString&)>, std::function<void()>,
                                              const QString& folder)
{
    qCDebug(lcEditor).noquote() << "ProjectExplorerMenuHelper.createNewFile: not available yet in" << folder;
}

void ProjectExplorerMenuHelper::createNewDartFile(QWidget*, std::function<void(const QString&)>,
                                                  std::function<void()>, const QString& folder)
{
    qCDebug(lcEditor).noquote() << "ProjectExplorerMenuHelper.createNewDartFile: not available yet in" << folder;
}

void ProjectExplorerMenuHelper::show(QWidget*, const QPoint&, std::function<void(const QString&)>,
                                     std::function<void()>, std::function<void(const ProjectExplorerTarget&)>,
                                     const ProjectExplorerTarget& target)
{
    qCDebug(lcEditor).noquote() << "ProjectExplorerMenuHelper.show: no context menu yet for" << target.path;
}
