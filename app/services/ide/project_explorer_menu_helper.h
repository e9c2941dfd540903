#pragma once
// The explorer's file operations. Stand-in until the explorer file operations
// land: a rename is done on disk through the workspace helper and the tree is
// refreshed; creating files and the context menu are not offered yet.

#include "model/ide/project_explorer_tree.h"

#include <QCoro/QCoroTask>

#include <QPoint>

#include <functional>

class QWidget;

class ProjectExplorerMenuHelper {
public:
    // Trims the name; an empty or unchanged name changes nothing and succeeds.
    static QCoro::Task<bool> commitRename(QString newName, std::function<void()> onProjectChanged, QString root,
                                          ProjectExplorerTarget target);
    static void createNewFile(QWidget* context, std::function<void(const QString&)> openFile,
                              std::function<void()> onProjectChanged, const QString& folder);
    static void createNewDartFile(QWidget* context, std::function<void(const QString&)> openFile,
                                  std::function<void()> onProjectChanged, const QString& folder);
    static void show(QWidget* context, const QPoint& globalPosition, std::function<void(const QString&)> openFile,
                     std::function<void()> onProjectChanged, std::function<void(const ProjectExplorerTarget&)> startRename,
                     const ProjectExplorerTarget& target);
};
