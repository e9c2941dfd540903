#pragma once
// The file operations behind the project explorer: the context menu of a
// file, a folder or the project root, and the create, rename, duplicate,
// delete, cut, copy and paste operations it starts. Each works on
// project-relative paths under the session's project folder and, after a
// change on disk, tells the session (tabs, selection, unsaved text, expanded
// folders), the assistant's file copy, cloud sync's changed paths and the
// explorer tree, in that order where they apply. Nothing of them is touched
// after a failed disk step, except the per-file steps of a folder delete,
// which run before the deletion.
//
// A name the user types, and a path from the clipboard, is joined to its
// folder and must stay inside the project folder (safeJoin) before any disk
// step; otherwise the operation is refused with a notice and nothing is
// written. A typed name holding a control character (a NUL or a line break
// pasted into the field) is refused the same way. A create never replaces an
// entry, and a rename never replaces another entry.
//
// Every operation re-reads the project folder after each wait and does
// nothing while the session has none. Notices show only while the explorer
// view is still mounted. Holds no state apart from the explorer clipboard.

#include "services/ide/project_explorer_menu_neighbours.h"

#include <memory>

class ProjectExplorerClipboard;
class QKeyEvent;

class ProjectExplorerMenuHelper : public std::enable_shared_from_this<ProjectExplorerMenuHelper> {
public:
    struct Neighbours {
        std::shared_ptr<ProjectExplorerSessionNotes> session;
        std::shared_ptr<ProjectExplorerProjectState> project;
        std::shared_ptr<ProjectExplorerAssistantFiles> assistant;
        std::shared_ptr<ProjectExplorerCloudSyncNotes> cloudSync;
        std::shared_ptr<ProjectExplorerDartCleanup> dartCleanup;
        std::shared_ptr<ProjectExplorerView> view;
        std::shared_ptr<ProjectExplorerDialogs> dialogs;
    };

    static inline const QString viewOnlyNotice =
        QStringLiteral("You are in view-only mode. Request edit access from the banner above.");
    static inline const QString createFolderFailedNotice = QStringLiteral("Could not create folder.");
    static inline const QString createFileFailedNotice = QStringLiteral("Could not create file.");
    static inline const QString renameFailedNotice = QStringLiteral("Could not rename.");
    static inline const QString deleteFailedNotice = QStringLiteral("Could not delete.");
    static inline const QString duplicateFailedNotice = QStringLiteral("Could not duplicate.");
    static inline const QString pasteFailedNotice = QStringLiteral("Could not paste.");
    static inline const QString controlCharacterNotice =
        QStringLiteral("A name cannot hold line breaks, tabs or other control characters.");
    // The refusal of a typed name or a pasted path that leads outside the project folder.
    static QString outsideProjectNotice(const QString& name);
    // The refusal of a new file whose name is already in its folder.
    static QString nameTakenNotice(const QString& name);

    // Every neighbour must be given; `clipboard` outlives the helper.
    static std::shared_ptr<ProjectExplorerMenuHelper> create(Neighbours neighbours, ProjectExplorerClipboard& clipboard);

    // The context menu's entries for a target, in order, with dividers
    // between the groups.
    static QList<ProjectExplorerContextMenuItem> menuItems(const ProjectExplorerTarget& target,
                                                           bool clipboardHasContent, bool flutterProject);

    // The project-relative path of `name` in `folder` (cleaned of "." and
    // doubled "/"), or none when it would lie outside the project folder.
    static std::optional<QString> pathInsideProject(const QString& root, const QString& folder, const QString& name);

    // Shows the context menu for the target (not while the project is
    // view-only: a notice instead; not without a project folder), waits for
    // the choice and runs it.
    QCoro::Task<void> show(QPoint globalPosition, ProjectExplorerTarget target);
    // The menu entry a key press in the tree stands for, by the shortcuts the
    // menu lists: "duplicate", "rename" or "delete"; none for other keys.
    static std::optional<QString> shortcutChoice(const QKeyEvent& event);
    // Runs a shortcut's entry for the target as the menu would (not on the
    // project root, which offers none of them; not while view-only).
    QCoro::Task<void> runShortcut(QString id, ProjectExplorerTarget target);
    // Trims the name; an empty or unchanged name changes nothing and yields
    // true. False, with a notice, when the rename was refused or failed on disk.
    QCoro::Task<bool> commitRename(QString newName, ProjectExplorerTarget target);
    // The New File dialog for a folder.
    QCoro::Task<void> createNewFile(QString folder);
    // The name prompt for a Dart file in a folder.
    QCoro::Task<void> createNewDartFile(QString folder);
    // Formats and cleans up every Dart file of the project (not while it is
    // view-only), then tells the explorer the project changed.
    QCoro::Task<void> formatAndCleanupAllDart();

private:
    ProjectExplorerMenuHelper(Neighbours neighbours, ProjectExplorerClipboard& clipboard);

    QCoro::Task<void> runMenuChoice(QString id, ProjectExplorerTarget target);
    QCoro::Task<void> createFileWithOptionalDialog(QString folder, bool useDialog,
                                                   std::optional<ProjectNewFileType> initialType);
    QCoro::Task<void> createFile(QString folder, bool useDialog, std::optional<ProjectNewFileType> initialType);
    QCoro::Task<void> createFolder(QString folder);
    QCoro::Task<void> deleteTarget(ProjectExplorerTarget target);
    QCoro::Task<void> duplicateTarget(ProjectExplorerTarget target);
    QCoro::Task<void> pasteClipboard(QString destinationFolder);
    void copyRelativePath(const ProjectExplorerTarget& target);
    QCoro::Task<void> syncMovedPaths(ProjectExplorerTargetKind kind, QString newPath, QString oldPath, QString root);
    QCoro::Task<void> registerCopiedFile(QString path, QString root);
    QCoro::Task<void> noteCreatedPaths(bool isFolder, QString path, QString root);
    void noteSyncPaths(const QStringList& paths);
    void refreshExplorerTree(const QStringList& paths);
    void notice(const QString& text);
    // The edit gate: false, with the view-only notice, while the project is
    // view-only; false without a project folder.
    bool mayEdit();

    Neighbours m_n;
    ProjectExplorerClipboard& m_clipboard;
};
