// The file operations behind the project explorer.
#include "services/ide/project_explorer_menu_helper.h"

#include "infra/file_system/safe_join.h"
#include "infra/logging/log_categories.h"
#include "services/ide/ide_keymap.h"
#include "services/ide/project_explorer_clipboard.h"
#include "services/project/project_workspace_helper.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

#include <algorithm>
#include <exception>

namespace {

using Item = ProjectExplorerContextMenuItem;

// The id is what runMenuChoice compares against, so a new entry needs a branch there under the
// same spelling. The default is an enabled, harmless entry without a shortcut.
Item entry(const char* id, const QString& label, const QString& hint = {}, bool enabled = true,
           bool destructive = false)
{
    Item item;
    item.id = QString::fromLatin1(id);
    item.label = label;
    item.shortcutHint = hint;
    item.enabled = enabled;
    item.isDestructive = destructive;
    return item;
}

// Every file below a folder (or the file itself), sorted; empty when the
// folder cannot be listed (printed).
QCoro::Task<QStringList> filesBelow(QString root, QString path)
{
    // The arguments are taken by value because the coroutine outlives the caller's expression
    // while it is suspended. A failure ends as an empty list, so callers carry on after a disk
    // change that has already happened.
    try {
        auto listing = ProjectWorkspaceHelper::listFilePathsRecursive(root, path);
        QStringList files = co_await listing;
        co_return files;
    } catch (const std::exception& error) {
        qWarning().noquote() << "ProjectExplorerMenuHelper: cannot list" << path << error.what();
        co_return QStringList{};
    }
}

bool existsInProject(const QString& root, const QString& relativePath)
{
    // QFileInfo::exists follows links and says no for a link whose target is gone. The second test
    // counts such a link as an entry, so its name is taken. A path outside the project gives
    // false.
    const std::optional<QString> full = safeJoin(root, relativePath);
    return full && (QFileInfo::exists(*full) || QFileInfo(*full).isSymLink());
}

// The keys of the menu's entries, which the tree answers too.
ShortcutActivator explorerDuplicateKey()
{
    // These three functions feed both the hints in menuItems and the matching in shortcutChoice,
    // so a key changed here changes in the two places together.
    return ShortcutActivator::primary(Qt::Key_D);
}

ShortcutActivator explorerRenameKey()
{
    // Return without modifiers. shortcutChoice adds the keypad's Enter, which Qt reports as a
    // different key.
    ShortcutActivator enter;
    enter.key = Qt::Key_Return;
    return enter;
}

ShortcutActivator explorerDeleteKey()
{
    return ShortcutActivator::primary(Qt::Key_Backspace);
}

// The names of the entries in a project folder ("" is the root); empty when
// it cannot be listed or lies outside the project.
QStringList entriesOfFolder(const QString& root, const QString& folder)
{
    // A blank folder stands for the root and is not sent through safeJoin. Hidden and system
    // entries are listed too, since their names are just as much taken when a new file is to be
    // named.
    const std::optional<QString> full = folder.trimmed().isEmpty() ? std::optional<QString>(root) : safeJoin(root, folder);
    if (!full)
        return {};
    return QDir(*full).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// The path of a file below `newFolder` as it was below `oldFolder`.
QString oldPathBelow(const QString& oldFolder, const QString& newFolder, const QString& newFile)
{
    // `newFile` must begin with `newFolder`. With "lib/a" renamed to "lib/b", the file
    // "lib/b/x.dart" keeps "/x.dart" and gives "lib/a/x.dart".
    return oldFolder + newFile.mid(newFolder.size());
}

} // namespace

QString ProjectExplorerMenuHelper::outsideProjectNotice(const QString& name)
{
    return QStringLiteral("\"%1\" would lie outside the project folder.").arg(name);
}

QString ProjectExplorerMenuHelper::nameTakenNotice(const QString& name)
{
    return QStringLiteral("\"%1\" already exists in this folder.").arg(name);
}

// Hands out a shared pointer from the start, which the coroutines need: shared_from_this works
// only on an object a shared pointer already owns. Q_ASSERT checks the neighbours in debug builds
// alone, so callers must pass them complete.
std::shared_ptr<ProjectExplorerMenuHelper> ProjectExplorerMenuHelper::create(Neighbours neighbours,
                                                                         ProjectExplorerClipboard& clipboard)
{
    Q_ASSERT(neighbours.session && neighbours.project && neighbours.assistant && neighbours.cloudSync &&
             neighbours.dartCleanup && neighbours.view && neighbours.dialogs);
    return std::shared_ptr<ProjectExplorerMenuHelper>(new ProjectExplorerMenuHelper(std::move(neighbours), clipboard));
}

ProjectExplorerMenuHelper::ProjectExplorerMenuHelper(Neighbours neighbours, ProjectExplorerClipboard& clipboard)
    : m_n(std::move(neighbours)), m_clipboard(clipboard)
{
}

// Builds the list from its arguments, group by group, and joins the groups with separators at the
// end. The root counts as a folder, but gets no Cut, Copy, Duplicate, Rename or Delete. What is
// offered here is also what show accepts as an answer.
QList<ProjectExplorerContextMenuItem> ProjectExplorerMenuHelper::menuItems(const ProjectExplorerTarget& target,
                                                                          bool clipboardHasContent,
                                                                          bool flutterProject)
{
    const bool isRoot = target.kind == ProjectExplorerTargetKind::root;
    const bool isFile = target.kind == ProjectExplorerTargetKind::file;
    const bool isFolderLike = !isFile;
    const auto primary = [](Qt::Key key, bool shift = false, bool alt = false) {
        return IdeKeymap::primaryModifierShortcut(key, shift, alt);
    };

    QList<QList<Item>> groups;
    if (isFolderLike) {
        QList<Item> creating{entry("new_file", QStringLiteral("New File..."))};
        if (flutterProject)
            creating << entry("new_dart", QStringLiteral("New Dart File..."));
        creating << entry("new_folder", QStringLiteral("New Folder..."));
        groups.append(creating);
    }
    if (isFile)
        groups.append({entry("open", QStringLiteral("Open"))});
    groups.append({entry("add_to_ai", isFile ? QStringLiteral("Add File to AI Chat")
                                             : QStringLiteral("Add Folder to AI Chat"))});
    // This works on the whole project, so it appears on the root of a Flutter project and not on
    // its sub-folders.
    if (isRoot && flutterProject)
        groups.append({entry("format_cleanup", QString::fromUtf8("Format & Cleanup All Dart\xE2\x80\xA6"))});
    QList<Item> clipboardGroup;
    if (!isRoot) {
        clipboardGroup << entry("cut", QStringLiteral("Cut"), primary(Qt::Key_X))
                       << entry("copy", QStringLiteral("Copy"), primary(Qt::Key_C));
    }
    // Paste stays visible when it cannot run and tells why. For a file the reason is the target,
    // even when the clipboard is empty too.
    clipboardGroup << entry("paste", QStringLiteral("Paste"), primary(Qt::Key_V), isFolderLike && clipboardHasContent);
    // last() means the Paste entry, so the reason has to be set before Duplicate is appended.
    if (!isFolderLike)
        clipboardGroup.last().disabledReason = QStringLiteral("Pastes into a folder");
    else if (!clipboardHasContent)
        clipboardGroup.last().disabledReason = QStringLiteral("Nothing cut or copied");
    if (!isRoot)
        clipboardGroup << entry("duplicate", QStringLiteral("Duplicate"),
                                IdeKeymap::formatActivator(explorerDuplicateKey()));
    groups.append(clipboardGroup);
    groups.append({entry("copy_relative_path", QStringLiteral("Copy Relative Path"), primary(Qt::Key_C, true, true))});
    if (!isRoot) {
        // The two closing flags of Delete are enabled and destructive, which makes it the one
        // entry marked as destructive.
        groups.append({entry("rename", QStringLiteral("Rename..."), IdeKeymap::formatActivator(explorerRenameKey())),
                       entry("delete", QStringLiteral("Delete"), IdeKeymap::formatActivator(explorerDeleteKey()),
                             true, true)});
    }
    QList<Item> last{entry("refresh", QStringLiteral("Refresh"))};
    if (isFolderLike)
        last << entry("collapse_all", QStringLiteral("Collapse All"));
    groups.append(last);

    // A separator goes before a group once something is already in the list, so none stands first
    // or last. The root of a project without Flutter has 5 groups with 7 entries, which makes 11
    // items with the 4 separators.
    QList<Item> items;
    for (const QList<Item>& group : groups) {
        if (!items.isEmpty())
            items << Item::separator();
        items << group;
    }
    return items;
}

// Checks the joined path against the root, then returns it cleaned, so that the disk, the session
// and the assistant are given one spelling. "lib" with "./a.dart" becomes "lib/a.dart".
std::optional<QString> ProjectExplorerMenuHelper::pathInsideProject(const QString& root, const QString& folder,
                                                                    const QString& name)
{
    const QString joined = ProjectWorkspaceHelper::joinPath(folder, name);
    if (!safeJoin(root, joined))
        return std::nullopt;
    const QString cleaned = QDir::cleanPath(joined);
    // A name such as ".." typed in a top folder cleans to the root itself, which lies inside the
    // project but is no entry to create or rename to.
    if (cleaned.isEmpty() || cleaned == QLatin1String("."))
        return std::nullopt;
    return cleaned;
}

void ProjectExplorerMenuHelper::notice(const QString& text)
{
    // Many notices come after a wait, during which the view may have been taken down; the text is
    // then dropped.
    if (m_n.view->isMounted())
        m_n.view->showNotice(text);
}

// Refuses with a notice when the project is view-only, and silently when no project is open. The
// operations below do not repeat the view-only test, so an entry point has to ask here first.
bool ProjectExplorerMenuHelper::mayEdit()
{
    if (!m_n.project->canEditProject()) {
        notice(viewOnlyNotice);
        return false;
    }
    return m_n.session->projectRoot().has_value();
}

// --- the menu -----------------------------------------------------------------------

QCoro::Task<void> ProjectExplorerMenuHelper::show(QPoint globalPosition, ProjectExplorerTarget target)
{
    // Holds the object for as long as the coroutine is suspended. Without it, an explorer closed
    // while the menu is open could leave the code after co_await working on a destroyed helper.
    // The other coroutines that use members after a wait do the same.
    const auto keep = shared_from_this();
    if (!mayEdit())
        co_return;
    // Kept across the wait, because the answer is compared with the list that was shown and not
    // with a new one.
    const QList<Item> items =
        menuItems(target, m_clipboard.hasContent(), m_n.project->isFlutterProject());
    auto menu = m_n.dialogs->showContextMenu(globalPosition, items);
    const std::optional<QString> chosen = co_await menu;
    if (!chosen || !m_n.view->isMounted())
        co_return;
    // Only an enabled entry of the shown list may run. An id that is disabled or was not listed,
    // such as "paste" on a file, is dropped without a notice.
    const bool offered = std::any_of(items.cbegin(), items.cend(), [&](const Item& item) {
        return !item.isSeparator && item.enabled && item.id == *chosen;
    });
    if (!offered)
        co_return;
    auto run = runMenuChoice(*chosen, target);
    co_await run;
}

// Only names the choice and runs nothing, so the caller can tell whether the key belongs to the
// explorer before it starts runShortcut. None means that the key is not one of these.
std::optional<QString> ProjectExplorerMenuHelper::shortcutChoice(const QKeyEvent& event)
{
    if (explorerDuplicateKey().accepts(event))
        return QStringLiteral("duplicate");
    // Starts from the rename key and swaps the key alone, so both Enter keys keep the same
    // modifiers.
    ShortcutActivator keypadEnter = explorerRenameKey();
    keypadEnter.key = Qt::Key_Enter;
    if (explorerRenameKey().accepts(event) || keypadEnter.accepts(event))
        return QStringLiteral("rename");
    if (explorerDeleteKey().accepts(event))
        return QStringLiteral("delete");
    return std::nullopt;
}

QCoro::Task<void> ProjectExplorerMenuHelper::runShortcut(QString id, ProjectExplorerTarget target)
{
    const auto keep = shared_from_this();
    // The root can be neither duplicated, renamed nor deleted, matching what its menu offers.
    if (target.kind == ProjectExplorerTargetKind::root)
        co_return;
    // A shortcut reaches these three choices and no others, whatever id is passed, since there is
    // no shown menu to compare it with.
    if (id != QLatin1String("duplicate") && id != QLatin1String("rename") && id != QLatin1String("delete"))
        co_return;
    if (!mayEdit())
        co_return;
    auto run = runMenuChoice(id, target);
    co_await run;
}

// Maps an id from menuItems to its operation. The callers have already passed mayEdit, so the
// create steps are called directly and not through the functions that ask again. An unknown id
// does nothing.
QCoro::Task<void> ProjectExplorerMenuHelper::runMenuChoice(QString id, ProjectExplorerTarget target)
{
    const auto keep = shared_from_this();
    const QString folder = target.parentFolderPath();
    const bool isRoot = target.kind == ProjectExplorerTargetKind::root;
    if (id == QLatin1String("new_file")) {
        // With the dialog the user picks the type there, so none is passed. "new_dart" skips the
        // dialog and fixes the type, leaving a plain prompt for the name.
        auto step = createFile(folder, true, std::nullopt);
        co_await step;
    } else if (id == QLatin1String("new_dart")) {
        auto step = createFile(folder, false, ProjectNewFileTypesHelper::defaultType());
        co_await step;
    } else if (id == QLatin1String("new_folder")) {
        auto step = createFolder(folder);
        co_await step;
    } else if (id == QLatin1String("open")) {
        m_n.view->openFile(target.path);
    } else if (id == QLatin1String("add_to_ai")) {
        // The root is passed on as an empty path, the form that paste and the create steps also
        // use for it.
        m_n.assistant->addExplorerTargetToPrompt(target.kind, isRoot ? QString() : target.path);
        notice(target.kind == ProjectExplorerTargetKind::file
                   ? QStringLiteral("Added ") + ProjectWorkspaceHelper::fileNameForPath(target.path) +
                         QStringLiteral(" to AI prompt")
                   : QStringLiteral("Added folder to AI prompt"));
    } else if (id == QLatin1String("format_cleanup")) {
        auto step = formatAndCleanupAllDart();
        co_await step;
    } else if (id == QLatin1String("cut")) {
        // Nothing moves on the disk yet. The clipboard records the path and the cut flag, and
        // pasteClipboard does the move later.
        m_clipboard.cut(target.kind, target.path);
        notice(QStringLiteral("Cut ") + ProjectWorkspaceHelper::fileNameForPath(target.path) +
               QStringLiteral(": paste it into a folder to move it there"));
    } else if (id == QLatin1String("copy")) {
        m_clipboard.copy(target.kind, target.path);
        notice(QStringLiteral("Copied ") + ProjectWorkspaceHelper::fileNameForPath(target.path) +
               QStringLiteral(": paste it into a folder"));
    } else if (id == QLatin1String("paste")) {
        auto step = pasteClipboard(isRoot ? QString() : folder);
        co_await step;
    } else if (id == QLatin1String("duplicate")) {
        auto step = duplicateTarget(target);
        co_await step;
    } else if (id == QLatin1String("copy_relative_path")) {
        copyRelativePath(target);
    } else if (id == QLatin1String("rename")) {
        // Only opens the editing of the name in the view. The change itself is made by
        // commitRename once a name is given.
        m_n.view->startRename(target);
    } else if (id == QLatin1String("delete")) {
        auto step = deleteTarget(target);
        co_await step;
    } else if (id == QLatin1String("refresh")) {
        // No path is named, as nothing is known to have changed; the view is then told to read the
        // project again.
        m_n.session->notifyProjectTreeChanged({});
        m_n.view->projectChanged();
    } else if (id == QLatin1String("collapse_all")) {
        m_n.session->collapseAllFolders();
    }
}

// --- creating -----------------------------------------------------------------------

QCoro::Task<void> ProjectExplorerMenuHelper::createNewFile(QString folder)
{
    // For callers outside the menu, which have not asked mayEdit yet: the function called here
    // asks first.
    auto step = createFileWithOptionalDialog(folder, true, std::nullopt);
    co_await step;
}

QCoro::Task<void> ProjectExplorerMenuHelper::createNewDartFile(QString folder)
{
    auto step = createFileWithOptionalDialog(folder, false, ProjectNewFileTypesHelper::defaultType());
    co_await step;
}

QCoro::Task<void> ProjectExplorerMenuHelper::formatAndCleanupAllDart()
{
    const auto keep = shared_from_this();
    if (!mayEdit())
        co_return;
    // The callback holds the view itself and not this helper, so it stays valid however long the
    // cleanup keeps it.
    const std::shared_ptr<ProjectExplorerView> view = m_n.view;
    auto step = m_n.dartCleanup->formatAndCleanupAllDartFiles([view] { view->projectChanged(); });
    co_await step;
}

// Puts the mayEdit test in front of createFile, which does not ask for itself.
QCoro::Task<void> ProjectExplorerMenuHelper::createFileWithOptionalDialog(QString folder, bool useDialog,
                                                                          std::optional<ProjectNewFileType> initialType)
{
    const auto keep = shared_from_this();
    if (!mayEdit())
        co_return;
    auto step = createFile(folder, useDialog, initialType);
    co_await step;
}

// The name may hold slashes, as the prompt's example shows, so the result can lie deeper than
// `folder`. Both cancelling and a blank name end without a notice.
QCoro::Task<void> ProjectExplorerMenuHelper::createFolder(QString folder)
{
    const auto keep = shared_from_this();
    auto prompt = m_n.dialogs->promptForName(QStringLiteral("New Folder"), QStringLiteral("widgets/home_view"));
    const std::optional<QString> name = co_await prompt;
    if (!name || name->trimmed().isEmpty())
        co_return;
    // Tested before a path is built from the name, so the notice names the real reason and no such
    // name gets near the disk.
    if (ProjectWorkspaceHelper::holdsControlCharacter(*name)) {
        notice(controlCharacterNotice);
        co_return;
    }
    // Read after the prompt and not before it, since the project may have been closed or changed
    // while the prompt was open.
    const std::optional<QString> root = m_n.session->projectRoot();
    if (!root)
        co_return;
    const std::optional<QString> path = pathInsideProject(*root, folder, *name);
    if (!path) {
        notice(outsideProjectNotice(name->trimmed()));
        co_return;
    }
    auto create = ProjectWorkspaceHelper::createDirectory(*root, *path);
    if (!co_await create) {
        notice(createFolderFailedNotice);
        co_return;
    }
    // The new folder and the one it was made in are marked expanded before the refresh, so the
    // tree that is read again can show the new entry at once. The root has an empty path and needs
    // no mark.
    m_n.session->setFolderExpanded(*path);
    if (!folder.isEmpty())
        m_n.session->setFolderExpanded(folder);
    refreshExplorerTree({*path});
}

// Two ways to a name, one way from there on. The dialog gives a finished name and a type; the
// prompt gives what was typed, which resolveFileName completes for the fixed type.
QCoro::Task<void> ProjectExplorerMenuHelper::createFile(QString folder, bool useDialog,
                                                        std::optional<ProjectNewFileType> initialType)
{
    const auto keep = shared_from_this();
    QString name;
    ProjectNewFileType type = initialType.value_or(ProjectNewFileTypesHelper::defaultType());
    if (useDialog) {
        // This root serves only to list the names already in the folder for the dialog. It is
        // asked for again after the wait, before anything is written.
        const std::optional<QString> root = m_n.session->projectRoot();
        auto dialog = m_n.dialogs->showNewFileDialog(folder, m_n.project->isFlutterProject(),
                                                     root ? entriesOfFolder(*root, folder) : QStringList());
        const std::optional<NewFileDialogResult> result = co_await dialog;
        if (!result || result->fileName.trimmed().isEmpty())
            co_return;
        name = result->fileName;
        type = result->type;
    } else {
        auto prompt = m_n.dialogs->promptForName(QStringLiteral("New Dart File"), QStringLiteral("home_view.dart"));
        const std::optional<QString> typed = co_await prompt;
        if (!typed || typed->trimmed().isEmpty())
            co_return;
        name = ProjectNewFileTypesHelper::resolveFileName(*typed, type);
    }
    if (ProjectWorkspaceHelper::holdsControlCharacter(name)) {
        notice(controlCharacterNotice);
        co_return;
    }
    const std::optional<QString> root = m_n.session->projectRoot();
    if (!root)
        co_return;
    const std::optional<QString> path = pathInsideProject(*root, folder, name);
    if (!path) {
        notice(outsideProjectNotice(name.trimmed()));
        co_return;
    }
    // A type without default content gives an empty file.
    const QString content = ProjectNewFileTypesHelper::defaultContentForType(type).value_or(QString());
    auto create = ProjectWorkspaceHelper::createEmptyFile(*root, *path, content);
    if (!co_await create) {
        // A create never replaces an entry: say so when that is why.
        const bool taken = existsInProject(*root, *path);
        notice(taken ? nameTakenNotice(ProjectWorkspaceHelper::fileNameForPath(*path)) : createFileFailedNotice);
        co_return;
    }
    // The assistant is given the same text that was written, so the file need not be read back.
    if (ProjectWorkspaceHelper::shouldTrackInAiSession(*path)) {
        auto registering = m_n.assistant->registerNewFileLocal(*path, content);
        co_await registering;
    }
    // The bookkeeping comes after the file is on the disk and before it opens. Opening is last
    // because it is the one step that depends on the view, which may be gone by now.
    noteSyncPaths({*path});
    if (!folder.isEmpty())
        m_n.session->setFolderExpanded(folder);
    refreshExplorerTree({*path});
    if (m_n.view->isMounted())
        m_n.view->openFile(*path);
}

// --- renaming -----------------------------------------------------------------------

QCoro::Task<bool> ProjectExplorerMenuHelper::commitRename(QString newName, ProjectExplorerTarget target)
{
    // True means there is nothing left to do: the entry was renamed, or the name is blank or
    // unchanged, or the target is the root. False means the rename was refused or failed and the
    // old name still stands.
    const auto keep = shared_from_this();
    const QString name = newName.trimmed();
    if (name.isEmpty() || name == target.name || target.kind == ProjectExplorerTargetKind::root)
        co_return true;
    if (ProjectWorkspaceHelper::holdsControlCharacter(name)) {
        notice(controlCharacterNotice);
        co_return false;
    }
    const std::optional<QString> root = m_n.session->projectRoot();
    if (!root)
        co_return false;
    const QString oldPath = target.path;
    // The new name is placed in the entry's own folder and must still end up inside the project.
    const std::optional<QString> newPath =
        pathInsideProject(*root, ProjectWorkspaceHelper::parentFolderForPath(oldPath), name);
    if (!newPath) {
        notice(outsideProjectNotice(name));
        co_return false;
    }
    // rename(2) would replace another entry of that name: refused before the disk is touched.
    if (*newPath == oldPath || existsInProject(*root, *newPath)) {
        // An equal path can reach this point: "./a.dart" differs from the name "a.dart" but cleans
        // to the old path.
        notice(renameFailedNotice);
        co_return false;
    }
    auto rename = ProjectWorkspaceHelper::renamePath(*root, oldPath, *newPath);
    if (!co_await rename) {
        notice(renameFailedNotice);
        co_return false;
    }
    // Done only after the disk has changed, so a failed rename leaves the session on the old path.
    // Working by prefix, one call covers a single file and a folder with what lies below it.
    m_n.session->remapTrackedPathsWithPrefix(oldPath, *newPath);
    if (target.kind == ProjectExplorerTargetKind::file) {
        if (ProjectWorkspaceHelper::shouldTrackInAiSession(oldPath)) {
            auto renaming = m_n.assistant->renameFileLocal(oldPath, *newPath);
            co_await renaming;
        }
        // Both names are noted, because the old path has lost its file and the new one has gained
        // it.
        noteSyncPaths({oldPath, *newPath});
    } else {
        // Listed after the rename, so the files are found under the new folder and their old names
        // are worked out from the new ones. For "lib/a" renamed to "lib/b" with one file, the list
        // becomes "lib/a/x.dart", "lib/b/x.dart".
        auto listing = filesBelow(*root, *newPath);
        const QStringList files = co_await listing;
        QStringList changed;
        for (const QString& newFile : files) {
            const QString oldFile = oldPathBelow(oldPath, *newPath, newFile);
            changed << oldFile << newFile;
            if (ProjectWorkspaceHelper::shouldTrackInAiSession(newFile)) {
                auto renaming = m_n.assistant->renameFileLocal(oldFile, newFile);
                co_await renaming;
            }
        }
        noteSyncPaths(changed);
    }
    refreshExplorerTree({oldPath, *newPath});
    co_return true;
}

// --- deleting, duplicating, pasting -------------------------------------------------

QCoro::Task<void> ProjectExplorerMenuHelper::deleteTarget(ProjectExplorerTarget target)
{
    // Asks first and touches nothing until the answer is yes. The question shows the whole path
    // and not just the name, so that entries of the same name in different folders can be told
    // apart.
    const auto keep = shared_from_this();
    ProjectExplorerConfirmation ask;
    ask.title = QStringLiteral("Delete");
    ask.message = QStringLiteral("Delete \"%1\"?\nThis cannot be undone.").arg(target.path);
    ask.confirmLabel = QStringLiteral("Delete");
    ask.destructive = true;
    auto confirming = m_n.dialogs->confirm(ask);
    if (!co_await confirming)
        co_return;
    // The project is looked up after the answer, for it may have closed meanwhile. The root is
    // refused here as well, whoever the caller is.
    const std::optional<QString> root = m_n.session->projectRoot();
    if (!root || target.kind == ProjectExplorerTargetKind::root)
        co_return;
    const bool isFile = target.kind == ProjectExplorerTargetKind::file;
    QStringList affected;
    if (isFile) {
        affected = {target.path};
    } else {
        auto listing = filesBelow(*root, target.path);
        // The files have to be listed while the folder still exists; afterwards their names could
        // no longer be found for the sync and the tree.
        affected = co_await listing;
        // The folder's files leave the assistant and their tabs close before
        // the folder goes, so no pending save writes one of them back.
        for (const QString& file : affected) {
            if (ProjectWorkspaceHelper::shouldTrackInAiSession(file)) {
                auto deleting = m_n.assistant->deleteFileLocal(file);
                co_await deleting;
            }
            m_n.session->closeDeletedPath(file);
        }
    }
    auto removal = ProjectWorkspaceHelper::deletePath(*root, target.path);
    if (!co_await removal) {
        notice(deleteFailedNotice);
        co_return;
    }
    noteSyncPaths(affected);
    // For a single file the order is the other way round: it leaves the assistant and its tab
    // closes only once the disk has let it go, so after a failed deletion it is still open.
    if (isFile) {
        if (ProjectWorkspaceHelper::shouldTrackInAiSession(target.path)) {
            auto deleting = m_n.assistant->deleteFileLocal(target.path);
            co_await deleting;
        }
        m_n.session->closeDeletedPath(target.path);
    }
    // A folder without files has nothing in `affected`, so its own path is given to the tree.
    refreshExplorerTree(affected.isEmpty() ? QStringList{target.path} : affected);
}

QCoro::Task<void> ProjectExplorerMenuHelper::duplicateTarget(ProjectExplorerTarget target)
{
    const auto keep = shared_from_this();
    const std::optional<QString> root = m_n.session->projectRoot();
    if (!root || target.kind == ProjectExplorerTargetKind::root)
        co_return;
    const QString parent = ProjectWorkspaceHelper::parentFolderForPath(target.path);
    // The original holds its own name, so a free one beside it is looked for, in the same parent
    // folder.
    const QString destination = ProjectWorkspaceHelper::uniqueSiblingPath(
        *root, parent, ProjectWorkspaceHelper::fileNameForPath(target.path));
    auto copying = ProjectWorkspaceHelper::copyPath(*root, target.path, destination);
    if (!co_await copying) {
        notice(duplicateFailedNotice);
        co_return;
    }
    const bool isFolder = target.kind == ProjectExplorerTargetKind::folder;
    // A file is registered and then opened. For a folder, the files of the copy are registered one
    // after another and the folder is expanded; none of them is opened.
    if (!isFolder) {
        auto registering = registerCopiedFile(destination, *root);
        co_await registering;
        if (m_n.view->isMounted())
            m_n.view->openFile(destination);
    } else {
        auto listing = filesBelow(*root, destination);
        const QStringList files = co_await listing;
        for (const QString& file : files) {
            auto registering = registerCopiedFile(file, *root);
            co_await registering;
        }
        m_n.session->setFolderExpanded(destination);
    }
    // The sync is told after the copy is complete. For a folder, the helper lists the files once
    // more by itself.
    auto noting = noteCreatedPaths(isFolder, destination, *root);
    co_await noting;
    if (!parent.isEmpty())
        m_n.session->setFolderExpanded(parent);
    refreshExplorerTree({destination});
}

QCoro::Task<void> ProjectExplorerMenuHelper::pasteClipboard(QString destinationFolder)
{
    const auto keep = shared_from_this();
    ProjectExplorerClipboard& clipboard = m_clipboard;
    // hasContent comes first because it guarantees a path to dereference. The root cannot be
    // pasted, as it has no parent inside the project to be copied from.
    if (!clipboard.hasContent() || *clipboard.path() == projectRootFolderKey)
        co_return;
    const std::optional<QString> root = m_n.session->projectRoot();
    if (!root)
        co_return;
    // Path, kind and cut flag are copied out before the first wait. The clipboard is shared
    // between explorers, so another Cut or Copy may overwrite it while the disk is working, and
    // the rest of this function must keep to one entry.
    const QString source = *clipboard.path();
    const ProjectExplorerTargetKind kind = clipboard.kind().value_or(ProjectExplorerTargetKind::file);
    const bool isCut = clipboard.isCut();
    const QString name = ProjectWorkspaceHelper::fileNameForPath(source);
    // The clipboard outlives projects: its path must name an entry of this one.
    if (!safeJoin(*root, source) || !pathInsideProject(*root, destinationFolder, name)) {
        notice(outsideProjectNotice(source));
        co_return;
    }
    // The name itself when it is free, else the " copy" names.
    const QString destination = ProjectWorkspaceHelper::uniqueSiblingPath(*root, destinationFolder, name);
    if (isCut) {
        // A cut entry is moved by renaming it, so no second copy exists at any time. On failure
        // the function returns before clear(), and the entry can be pasted again somewhere else.
        auto moving = ProjectWorkspaceHelper::renamePath(*root, source, destination);
        if (!co_await moving) {
            notice(pasteFailedNotice);
            co_return;
        }
        auto syncing = syncMovedPaths(kind, destination, source, *root);
        co_await syncing;
        // Emptied only after the move, since the recorded path no longer leads to anything. A
        // copied entry stays in the clipboard and can be pasted several times.
        clipboard.clear();
    } else {
        auto copying = ProjectWorkspaceHelper::copyPath(*root, source, destination);
        if (!co_await copying) {
            notice(pasteFailedNotice);
            co_return;
        }
        if (kind == ProjectExplorerTargetKind::file) {
            auto registering = registerCopiedFile(destination, *root);
            co_await registering;
        }
        auto noting = noteCreatedPaths(kind == ProjectExplorerTargetKind::folder, destination, *root);
        co_await noting;
    }
    if (!destinationFolder.isEmpty())
        m_n.session->setFolderExpanded(destinationFolder);
    // A move changes two places in the tree, a copy only one.
    refreshExplorerTree(isCut ? QStringList{destination, source} : QStringList{destination});
    // Opens a copied file only. A moved one already had its open tabs carried over to the new path
    // by syncMovedPaths.
    if (!isCut && kind == ProjectExplorerTargetKind::file && m_n.view->isMounted())
        m_n.view->openFile(destination);
}

// Runs after the disk move and brings the assistant, the session and the sync from the old path to
// the new one. The files of a folder are therefore listed at their new place, and their old names
// are derived from it.
QCoro::Task<void> ProjectExplorerMenuHelper::syncMovedPaths(ProjectExplorerTargetKind kind, QString newPath,
                                                            QString oldPath, QString root)
{
    const auto keep = shared_from_this();
    // A single file needs no listing: one rename in the assistant, one remap in the session, and
    // both paths noted for the sync.
    if (kind == ProjectExplorerTargetKind::file) {
        if (ProjectWorkspaceHelper::shouldTrackInAiSession(oldPath)) {
            auto renaming = m_n.assistant->renameFileLocal(oldPath, newPath);
            co_await renaming;
        }
        m_n.session->remapTrackedPathsWithPrefix(oldPath, newPath);
        noteSyncPaths({oldPath, newPath});
        co_return;
    }
    auto listing = filesBelow(root, newPath);
    const QStringList files = co_await listing;
    QStringList changed;
    for (const QString& newFile : files) {
        const QString oldFile = oldPathBelow(oldPath, newPath, newFile);
        // Both paths go in for a file whether or not the assistant tracks it, because the sync and
        // the assistant are kept up to date separately.
        changed << oldFile << newFile;
        if (ProjectWorkspaceHelper::shouldTrackInAiSession(oldFile)) {
            auto renaming = m_n.assistant->renameFileLocal(oldFile, newFile);
            co_await renaming;
        }
    }
    // Once for the folder: its files, and its expanded sub-folders, follow it.
    m_n.session->remapTrackedPathsWithPrefix(oldPath, newPath);
    noteSyncPaths(changed);
}

void ProjectExplorerMenuHelper::copyRelativePath(const ProjectExplorerTarget& target)
{
    // The root has no relative path of its own, so "." is copied, which a shell reads as the
    // current folder.
    const QString text = target.kind == ProjectExplorerTargetKind::root ? QStringLiteral(".") : target.path;
    m_n.view->copyToSystemClipboard(text);
    notice(QStringLiteral("Copied ") + text);
}

// --- bookkeeping --------------------------------------------------------------------

QCoro::Task<void> ProjectExplorerMenuHelper::registerCopiedFile(QString path, QString root)
{
    // The copy was made on the disk, so its content has to be read back before the assistant can
    // be given it. A file that is not tracked is left out before it is read, and one that cannot
    // be read is left out without a notice.
    const auto keep = shared_from_this();
    if (!ProjectWorkspaceHelper::shouldTrackInAiSession(path))
        co_return;
    auto reading = ProjectWorkspaceHelper::readFile(root, path);
    const std::optional<QString> content = co_await reading;
    if (!content)
        co_return;
    auto registering = m_n.assistant->registerNewFileLocal(path, *content);
    co_await registering;
}

// For a folder, the files below it are noted and not the folder itself, so an empty folder leaves
// nothing to note.
QCoro::Task<void> ProjectExplorerMenuHelper::noteCreatedPaths(bool isFolder, QString path, QString root)
{
    const auto keep = shared_from_this();
    if (!isFolder) {
        noteSyncPaths({path});
        co_return;
    }
    auto listing = filesBelow(root, path);
    const QStringList files = co_await listing;
    noteSyncPaths(files);
}

void ProjectExplorerMenuHelper::noteSyncPaths(const QStringList& paths)
{
    // Without a project id there is nothing to file the changes under, so they are not noted. The
    // id is read once and holds for the whole list.
    const QString projectId = m_n.project->currentProjectId();
    if (projectId.isEmpty())
        return;
    for (const QString& path : paths)
        m_n.cloudSync->noteLocalPathChanged(path, projectId, true);
}

void ProjectExplorerMenuHelper::refreshExplorerTree(const QStringList& paths)
{
    // The session hears which paths changed before the view is asked to read the project again, so
    // the view finds the session up to date. Callers set the expanded folders before they come
    // here.
    m_n.session->notifyProjectTreeChanged(paths);
    m_n.view->projectChanged();
}
