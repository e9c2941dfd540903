#pragma once
// What the explorer's file operations need of the rest of the application,
// one small interface per neighbour. The application's implementations read
// its controllers (widgets/project_editor_view/explorer/
// project_explorer_menu_app_neighbours.h); tests use the fakes of
// tests/support/project_explorer_fakes.h.

#include "model/ide/project_explorer_tree.h"
#include "services/project/project_new_file_types_helper.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One entry of the explorer's context menu. A divider has an empty id and label.
struct ProjectExplorerContextMenuItem {
    QString id;
    QString label;
    QString shortcutHint; // display only: it binds no key
    bool enabled = true;
    // Why a disabled entry takes no click; shown in the place of its hint.
    QString disabledReason;
    bool isDestructive = false;
    bool isSeparator = false;

    static ProjectExplorerContextMenuItem separator()
    {
        ProjectExplorerContextMenuItem item;
        item.isSeparator = true;
        return item;
    }
    bool operator==(const ProjectExplorerContextMenuItem&) const = default;
};

// What the new-file dialog answers: the file name without folder, and its kind.
struct NewFileDialogResult {
    QString fileName;
    ProjectNewFileType type;
};

// The editor session: its project folder and what it tracks of paths.
class ProjectExplorerSessionNotes {
public:
    virtual ~ProjectExplorerSessionNotes() = default;
    // The project folder on disk; none while the session has none.
    virtual std::optional<QString> projectRoot() = 0;
    // Open tabs, the selection, unsaved text, pending saves, undo histories
    // and expanded folders at or below `oldPrefix` move below `newPrefix`.
    virtual void remapTrackedPathsWithPrefix(const QString& oldPrefix, const QString& newPrefix) = 0;
    // The operation wrote these paths: its own writes, not outside changes.
    virtual void notifyProjectTreeChanged(const QStringList& paths) = 0;
    virtual void setFolderExpanded(const QString& folder) = 0;
    virtual void collapseAllFolders() = 0;
    // The file is gone from disk: its tab and unsaved text go.
    virtual void closeDeletedPath(const QString& path) = 0;
};

// The open project and the user's right to change it.
class ProjectExplorerProjectState {
public:
    virtual ~ProjectExplorerProjectState() = default;
    virtual bool canEditProject() = 0;
    // Empty when no project is selected.
    virtual QString currentProjectId() = 0;
    virtual bool isFlutterProject() = 0;
};

// The assistant's in-memory copy of the project's files and its prompt.
class ProjectExplorerAssistantFiles {
public:
    virtual ~ProjectExplorerAssistantFiles() = default;
    virtual QCoro::Task<void> registerNewFileLocal(QString path, QString content) = 0;
    virtual QCoro::Task<void> renameFileLocal(QString oldPath, QString newPath) = 0;
    virtual QCoro::Task<void> deleteFileLocal(QString path) = 0;
    virtual void addExplorerTargetToPrompt(ProjectExplorerTargetKind kind, const QString& path) = 0;
};

// Cloud sync, told which local paths differ from the cloud copy.
class ProjectExplorerCloudSyncNotes {
public:
    virtual ~ProjectExplorerCloudSyncNotes() = default;
    virtual void noteLocalPathChanged(const QString& path, const QString& projectId, bool assumePendingChanges) = 0;
};

// Formats and cleans up every Dart file of the project.
class ProjectExplorerDartCleanup {
public:
    virtual ~ProjectExplorerDartCleanup() = default;
    virtual QCoro::Task<void> formatAndCleanupAllDartFiles(std::function<void()> onProjectChanged) = 0;
};

// The explorer view that started an operation.
class ProjectExplorerView {
public:
    virtual ~ProjectExplorerView() = default;
    // False once the view is gone: no notice, no menu action.
    virtual bool isMounted() = 0;
    virtual void openFile(const QString& path) = 0;
    // Reload the tree after a project change.
    virtual void projectChanged() = 0;
    // Open the row's inline name editor.
    virtual void startRename(const ProjectExplorerTarget& target) = 0;
    // A short notice (4 seconds).
    virtual void showNotice(const QString& text) = 0;
    virtual void copyToSystemClipboard(const QString& text) = 0;
};

struct ProjectExplorerConfirmation {
    QString title;
    QString message;
    QString confirmLabel;
    bool destructive = false;
};

// The menus and dialogs the operations ask through.
class ProjectExplorerDialogs {
public:
    virtual ~ProjectExplorerDialogs() = default;
    // The chosen entry's id; none when dismissed.
    virtual QCoro::Task<std::optional<QString>> showContextMenu(QPoint globalPosition,
                                                                QList<ProjectExplorerContextMenuItem> items) = 0;
    // The trimmed text; none when dismissed.
    virtual QCoro::Task<std::optional<QString>> promptForName(QString title, QString hint) = 0;
    virtual QCoro::Task<bool> confirm(ProjectExplorerConfirmation confirmation) = 0;
    // The new-file dialog, opened on the project's default kind; `takenNames`
    // are the entries already in the folder.
    virtual QCoro::Task<std::optional<NewFileDialogResult>> showNewFileDialog(QString folder, bool flutterProject,
                                                                              QStringList takenNames) = 0;
};
