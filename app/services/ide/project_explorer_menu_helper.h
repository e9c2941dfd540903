#pragma once
// The explorer's file operations. Stand-in until the explorer file operations
// land: a rename is done on disk through the workspace helper, the session
// follows it and the tree is refreshed; creating files and the context menu
// (with delete, cut and paste) are not offered yet.

#include "model/ide/project_explorer_tree.h"

#include <QCoro/QCoroTask>

#include <QPoint>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

// What the explorer's file operations tell the editor session.
class ProjectExplorerSessionNotes {
public:
    virtual ~ProjectExplorerSessionNotes() = default;
    // Open tabs, the selection, unsaved text, pending saves, undo histories
    // and expanded folders at or below `oldPrefix` move below `newPrefix`.
    virtual void remapTrackedPathsWithPrefix(const QString& oldPrefix, const QString& newPrefix) = 0;
    // The operation wrote these paths: its own writes, not outside changes.
    virtual void notifyProjectTreeChanged(const QStringList& paths) = 0;
};

class ProjectExplorerMenuHelper {
public:
    // Trims the name; an empty or unchanged name changes nothing and succeeds.
    // After the rename on disk the session carries what it tracks of the old
    // path (an open file keeps its tab, unsaved text and undo history) to the
    // new one; a failed rename touches nothing.
    static QCoro::Task<bool> commitRename(QString newName, std::function<void()> onProjectChanged, QString root,
                                          std::shared_ptr<ProjectExplorerSessionNotes> session,
                                          ProjectExplorerTarget target);
    static void createNewFile(QWidget* context, std::function<void(const QString&)> openFile,
                              std::function<void()> onProjectChanged, const QString& folder);
    static void createNewDartFile(QWidget* context, std::function<void(const QString&)> openFile,
                                  std::function<void()> onProjectChanged, const QString& folder);
    static void show(QWidget* context, const QPoint& globalPosition, std::function<void(const QString&)> openFile,
                     std::function<void()> onProjectChanged, std::function<void(const ProjectExplorerTarget&)> startRename,
                     const ProjectExplorerTarget& target);
};
