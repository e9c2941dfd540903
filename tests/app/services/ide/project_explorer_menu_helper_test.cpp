/*
 * Runs the project explorer's context menu against a real temporary directory, while fakes stand
 * in for the dialogs, the view, the session and the assistant. A typical test writes files, queues
 * the dialog answers, picks an entry through the fixture, and then compares three things: the
 * disk, the notices shown to the user and the ordered event log. Answers have to be queued before
 * the task runs, because the fakes reply from those queues. Events and notices pile up within a
 * test, so steps that follow each other take or clear them first to compare just their own.
 */
#include "services/ide/project_explorer_menu_helper.h"

#include "services/ide/ide_keymap.h"
#include "services/ide/project_explorer_clipboard.h"
#include "support/coro_test.h"
#include "support/project_explorer_fakes.h"
#include "support/qt_printers.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Kind = ProjectExplorerTargetKind;

// Describes a file target without touching the disk, so a test can also point at a file that does
// not exist, such as "lib/none.dart". The name is the last path segment: "lib/a.dart" gives
// "a.dart", and "a.dart", having no slash, gives itself.
ProjectExplorerTarget fileAt(const QString& path)
{
    return {Kind::file, path, path.section('/', -1)};
}

// The folder counterpart of fileAt; the folder need not exist either, as with "app" in the web
// project rows.
ProjectExplorerTarget folderAt(const QString& path)
{
    return {Kind::folder, path, path.section('/', -1)};
}

// The display name "demo" differs from the directory's real name "project", so an expectation that
// mixed the two up would fail.
const ProjectExplorerTarget root{Kind::root, projectRootFolderKey, "demo"};

// Flattens a menu into ids with "|" for each separator, so one string comparison covers the
// entries, their order and their grouping.
QStringList menuIds(const QList<ProjectExplorerContextMenuItem>& items)
{
    QStringList ids;
    for (const auto& item : items)
        ids << (item.isSeparator ? QStringLiteral("|") : item.id);
    return ids;
}

// Returns a marker for a file that cannot be opened, which keeps a missing file apart from an
// empty one; the new text file below is expected to exist and be empty.
QString readOrMissing(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

} // namespace

// GoogleTest builds a new fixture object for each test, so every test has its own directory tree
// and its own set of fakes.
class ProjectExplorerMenu : public ::testing::Test {
protected:
    QTemporaryDir outer; // the project lives one level down, so an escape has somewhere to land
    QString dir;
    ProjectExplorerFakes fakes;
    // Built from `fakes`, so it has to stay declared after it: members are initialized in
    // declaration order.
    std::shared_ptr<ProjectExplorerMenuHelper> menu = fakes.helper();

    void SetUp() override
    {
        // QTemporaryDir creates just the outer folder, so the project folder inside it has to be
        // made before the session root can point there.
        dir = outer.path() + "/project";
        QDir().mkpath(dir);
        fakes.session->root = dir;
        fakes.clipboard->clear();
    }
    // Clearing after the test as well as before it keeps a cut or copied entry from outliving the
    // test that made it.
    void TearDown() override { fakes.clipboard->clear(); }

    // Takes a path relative to the project; the outer folder is never written through this method
    // by the tests here.
    void write(const QString& path, const QByteArray& text = "x") { writeTreeFile(dir + "/" + path, text); }
    // True for a folder as well as for a file, so tests that need a certain kind check isDir() or
    // read the content instead.
    bool exists(const QString& path) const { return QFileInfo::exists(dir + "/" + path); }

    // Opens the menu of `target` and picks `id`.
    void choose(const ProjectExplorerTarget& target, const QString& id)
    {
        // The answer goes into the queue first: show() asks the fake dialog for a choice while the
        // task runs, and nothing could supply it afterwards.
        fakes.dialogs->menuChoices.push_back(id);
        runTask(menu->show(QPoint(10, 10), target));
    }
};

// Checks the static menuItems() on its own, without a session or a dialog: first the entries per
// target kind, then the disabled reasons of Paste, then the shortcut hints.
TEST_F(ProjectExplorerMenu, EntriesFollowTheTargetKind)
{
    // A file gets "open" and no creating entries, and its last group lacks "collapse_all", which
    // folders and the root have.
    const QString file = "open | add_to_ai | cut copy paste duplicate | copy_relative_path | rename delete | refresh";
    const QString folder = "new_file new_dart new_folder | add_to_ai | cut copy paste duplicate | copy_relative_path | "
                           "rename delete | refresh collapse_all";
    // The root cannot be cut, copied, duplicated, renamed or deleted, so those groups shrink to
    // "paste" or vanish.
    const QString flutterRoot = "new_file new_dart new_folder | add_to_ai | format_cleanup | paste | "
                                "copy_relative_path | refresh collapse_all";
    // A web project is offered no Dart things.
    const QString webFolder = "new_file new_folder | add_to_ai | cut copy paste duplicate | copy_relative_path | "
                              "rename delete | refresh collapse_all";
    const QString webRoot = "new_file new_folder | add_to_ai | paste | copy_relative_path | refresh collapse_all";
    struct Row {
        ProjectExplorerTarget target;
        bool flutter;
        QString ids;
        QString addLabel;
    };
    for (const Row& row : {Row{fileAt("lib/a.dart"), true, file, "Add File to AI Chat"},
                           Row{folderAt("lib"), true, folder, "Add Folder to AI Chat"},
                           Row{root, true, flutterRoot, "Add Folder to AI Chat"},
                           Row{root, false, webRoot, "Add Folder to AI Chat"},
                           Row{folderAt("app"), false, webFolder, "Add Folder to AI Chat"}}) {
        // The second argument says whether the clipboard holds something. It is true for all five
        // rows, so a disabled Paste here can come from the target kind alone.
        const auto items = ProjectExplorerMenuHelper::menuItems(row.target, true, row.flutter);
        EXPECT_EQ(menuIds(items).join(' '), row.ids) << qPrintable(row.target.path);
        for (const auto& item : items) {
            if (item.id == "add_to_ai") {
                EXPECT_EQ(item.label, row.addLabel);
            }
            // Paste: never on a file; on a folder or the root while the clipboard holds something.
            if (item.id == "paste") {
                EXPECT_EQ(item.enabled, row.target.kind != Kind::file);
            }
            if (item.id == "delete") {
                EXPECT_TRUE(item.isDestructive);
            }
            // Paste is left out because it is the one entry whose state depends on the target and
            // the clipboard; the rest must be enabled for each of the rows.
            if (!item.isSeparator && item.id != "paste") {
                EXPECT_TRUE(item.enabled) << qPrintable(item.id);
            }
        }
    }
    // The same folder target with an empty clipboard: Paste stays listed but disabled, with a
    // reason the user can read.
    for (const auto& item : ProjectExplorerMenuHelper::menuItems(folderAt("lib"), false, false)) {
        if (item.id == "paste") {
            EXPECT_FALSE(item.enabled) << "an empty clipboard pastes nothing";
            EXPECT_EQ(item.disabledReason, "Nothing cut or copied") << "and the entry says so";
        }
    }
    // The clipboard counts as filled here, so the reason has to name the target, not the
    // clipboard.
    for (const auto& item : ProjectExplorerMenuHelper::menuItems(fileAt("a.dart"), true, false)) {
        if (item.id == "paste") {
            EXPECT_EQ(item.disabledReason, "Pastes into a folder");
        }
    }

    // Both conditions for Paste fail here, a file target and an empty clipboard, yet its hint is
    // still expected in the list: hints do not depend on whether an entry is enabled.
    const auto items = ProjectExplorerMenuHelper::menuItems(fileAt("a.dart"), false, false);
    QStringList hints;
    for (const auto& item : items)
        if (!item.shortcutHint.isEmpty())
            hints << item.id + "=" + item.shortcutHint;
    // An activator with just a key set stands for plain Return, the hint expected for Rename.
    ShortcutActivator enter;
    enter.key = Qt::Key_Return;
    // The expected texts are built by IdeKeymap instead of being spelled out, so the comparison
    // holds whichever primary modifier the platform uses. The list also fixes the menu order of
    // the entries that have hints.
    EXPECT_EQ(hints, (QStringList{"cut=" + IdeKeymap::primaryModifierShortcut(Qt::Key_X),
                                  "copy=" + IdeKeymap::primaryModifierShortcut(Qt::Key_C),
                                  "paste=" + IdeKeymap::primaryModifierShortcut(Qt::Key_V),
                                  "duplicate=" + IdeKeymap::primaryModifierShortcut(Qt::Key_D),
                                  "copy_relative_path=" + IdeKeymap::primaryModifierShortcut(Qt::Key_C, true, true),
                                  "rename=" + IdeKeymap::formatActivator(enter),
                                  "delete=" + IdeKeymap::formatActivator(ShortcutActivator::primary(Qt::Key_Backspace))}));
}

// Three states stop the menu in different ways: view-only gives a notice, no open folder ends
// silently, and an explorer that is gone drops the choice already made.
TEST_F(ProjectExplorerMenu, ViewOnlyOrWithoutAFolderNoMenuOpens)
{
    fakes.project->canEdit = false;
    runTask(menu->show(QPoint(), fileAt("a.dart")));
    runTask(menu->createNewFile("lib"));
    runTask(menu->createNewDartFile("lib"));
    // Three copies of the same text, one for each of the three calls above; the creating methods
    // check the permission themselves and do not rely on the menu having done it.
    EXPECT_EQ(fakes.view->notices, QStringList(3, ProjectExplorerMenuHelper::viewOnlyNotice));
    EXPECT_TRUE(fakes.dialogs->menusShown.isEmpty());
    EXPECT_TRUE(fakes.dialogs->asked.isEmpty());

    fakes.project->canEdit = true;
    // Editing is allowed again, so the missing root is the only thing left that can stop these
    // calls, and it does so without a notice.
    fakes.session->root.reset();
    fakes.view->notices.clear();
    runTask(menu->show(QPoint(), fileAt("a.dart")));
    runTask(menu->createNewFile("lib"));
    EXPECT_TRUE(fakes.dialogs->menusShown.isEmpty());
    EXPECT_TRUE(fakes.dialogs->asked.isEmpty());
    EXPECT_TRUE(fakes.view->notices.isEmpty());

    // A choice that arrives after the explorer went runs nothing.
    fakes.session->root = dir;
    // Refresh is a telling choice here because it would leave "tree []" and "reload" in the log if
    // it ran; the empty log shows that it did not.
    fakes.dialogs->menuChoices.push_back("refresh");
    fakes.view->mounted = false;
    runTask(menu->show(QPoint(), fileAt("a.dart")));
    EXPECT_TRUE(fakes.log.events.isEmpty());
}

// The word "copy" goes before the last extension, and a number from 2 upwards follows when that
// name is taken. A leading dot does not start an extension, so ".env" becomes ".env copy", while
// "archive.tar.gz" splits at its last dot.
TEST_F(ProjectExplorerMenu, DuplicatesTakeTheFirstFreeCopyName)
{
    write("lib/home.dart", "home");
    write(".env", "A=1");
    write("archive.tar.gz", "gz");
    write("home/a.txt", "a");
    struct Row {
        ProjectExplorerTarget target;
        QString copy;
    };
    // The order of the rows matters: the second finds "home copy.dart" left by the first and
    // therefore has to take "home copy 2.dart".
    for (const Row& row : {Row{fileAt("lib/home.dart"), "lib/home copy.dart"},
                           Row{fileAt("lib/home.dart"), "lib/home copy 2.dart"}, Row{fileAt(".env"), ".env copy"},
                           Row{fileAt("archive.tar.gz"), "archive.tar copy.gz"}, Row{folderAt("home"), "home copy"}}) {
        choose(row.target, "duplicate");
        EXPECT_TRUE(exists(row.copy)) << qPrintable(row.copy);
        EXPECT_TRUE(fakes.view->notices.isEmpty());
    }
    EXPECT_EQ(readOrMissing(dir + "/lib/home copy 2.dart"), "home");
    EXPECT_EQ(readOrMissing(dir + "/home copy/a.txt"), "a");
    // Drops the events of the five duplications above, so that the next comparison sees one
    // duplication alone.
    fakes.log.take();

    // A copied file is registered and opened, then noted for sync and its folder expanded.
    choose(fileAt("lib/home.dart"), "duplicate");
    // Joining the events into one text makes their order part of the check. The name is "copy 3"
    // because the rows above already used the first two.
    EXPECT_EQ(fakes.log.take().join("\n").toStdString(), (QStringList{"ai register lib/home copy 3.dart = home", "open lib/home copy 3.dart",
                                             "sync lib/home copy 3.dart @p1 pending", "expand lib",
                                             "tree [lib/home copy 3.dart]", "reload"}).join("\n").toStdString());
    // A folder's files are noted (registered when they are the assistant's); the copy is expanded, not opened.
    choose(folderAt("home"), "duplicate");
    // "home copy" exists from the rows above, so this copy is number 2. The log has no "open"
    // event and no "ai register" for the .txt file inside.
    EXPECT_EQ(fakes.log.take().join("\n").toStdString(), (QStringList{"expand home copy 2",
                                             "sync home copy 2/a.txt @p1 pending", "tree [home copy 2]", "reload"}).join("\n").toStdString());
}

// Follows one file through a cut and then through a copy, because the clipboard behaves
// differently after each: a cut is used up by its paste, a copy is not.
TEST_F(ProjectExplorerMenu, CutAndPasteIntoTheSameFolderMovesToTheCopyName)
{
    write("lib/a.dart", "a");
    choose(fileAt("lib/a.dart"), "cut");
    EXPECT_TRUE(fakes.clipboard->isCut());
    EXPECT_EQ(fakes.view->notices.takeLast(), "Cut a.dart: paste it into a folder to move it there")
        << "a cut shows nothing in the tree: the notice says what it did";
    // The target folder still holds "a.dart", the cut file itself, so its name counts as taken and
    // the move ends at "a copy.dart".
    choose(folderAt("lib"), "paste");
    EXPECT_FALSE(exists("lib/a.dart"));
    EXPECT_EQ(readOrMissing(dir + "/lib/a copy.dart"), "a");
    // A moved file is followed, not opened; the clipboard empties.
    EXPECT_EQ(fakes.log.take().join("\n").toStdString(),
              (QStringList{"ai rename lib/a.dart -> lib/a copy.dart", "remap lib/a.dart -> lib/a copy.dart",
                           "sync lib/a.dart @p1 pending", "sync lib/a copy.dart @p1 pending", "expand lib",
                           "tree [lib/a copy.dart, lib/a.dart]", "reload"}).join("\n").toStdString());
    EXPECT_FALSE(fakes.clipboard->hasContent());

    // After Copy the clipboard keeps its entry: it pastes twice, and the copy opens.
    choose(fileAt("lib/a copy.dart"), "copy");
    EXPECT_EQ(fakes.view->notices.takeLast(), "Copied a copy.dart: paste it into a folder");
    // The root has no "a copy.dart" yet, so the first paste keeps the name. The second finds it
    // taken and adds the suffix to the base "a copy", which gives "a copy copy.dart".
    choose(root, "paste");
    choose(root, "paste");
    EXPECT_EQ(readOrMissing(dir + "/a copy.dart"), "a");
    EXPECT_EQ(readOrMissing(dir + "/a copy copy.dart"), "a");
    EXPECT_EQ(fakes.log.matching("open"), (QStringList{"open a copy.dart", "open a copy copy.dart"}));
    EXPECT_TRUE(fakes.clipboard->hasContent());
}

// A folder move is reported once as a whole to the session ("remap") but file by file to the
// assistant and to sync. The second half tries to paste a folder below itself.
TEST_F(ProjectExplorerMenu, MovedFoldersCarryTheirFilesAndAFolderNeverPastesIntoItself)
{
    write("lib/ui/a.dart", "a");
    write("lib/ui/logo.png", "png");
    write("web/index.html", "i");
    choose(folderAt("lib/ui"), "cut");
    choose(folderAt("web"), "paste");
    EXPECT_TRUE(exists("web/ui/a.dart"));
    // Only the text file is the assistant's; sync hears of both.
    EXPECT_EQ(fakes.log.take().join("\n").toStdString(),
              (QStringList{"ai rename lib/ui/a.dart -> web/ui/a.dart", "remap lib/ui -> web/ui",
                           "sync lib/ui/a.dart @p1 pending", "sync web/ui/a.dart @p1 pending",
                           "sync lib/ui/logo.png @p1 pending", "sync web/ui/logo.png @p1 pending", "expand web",
                           "tree [web/ui, lib/ui]", "reload"}).join("\n").toStdString());

    // After the move "web" contains "ui", so "web/ui" lies inside the folder being pasted. Copy
    // and cut are both tried, since one would nest without end and the other would move a folder
    // into its own child.
    for (const char* kind : {"copy", "cut"}) {
        choose(folderAt("web"), kind);
        choose(folderAt("web/ui"), "paste");
        // Takes the newest notice; the one shown by the copy or cut itself lies beneath it and is
        // not of interest here.
        EXPECT_EQ(fakes.view->notices.takeLast(), ProjectExplorerMenuHelper::pasteFailedNotice) << kind;
        EXPECT_FALSE(exists("web/ui/web")) << kind;
        // A refused move must leave its source whole, so the original file is checked after each
        // attempt.
        EXPECT_TRUE(exists("web/index.html"));
    }
    // The log was emptied after the successful move, so a refresh event here could only come from
    // a refused paste.
    EXPECT_TRUE(fakes.log.matching("tree").isEmpty());
}

// Renames through commitRename(), the step that changes the disk; the menu's own "rename" entry
// just starts the edit in the tree.
TEST_F(ProjectExplorerMenu, RenamingAFolderRemapsTheSessionAndTheAssistantsPaths)
{
    write("lib/old/a.dart", "a");
    write("lib/old/deep/b.dart", "b");
    write("lib/old/icon.png", "p");
    // The typed blanks are trimmed, so " new " becomes "new", and the name is applied inside the
    // old parent, giving "lib/new".
    EXPECT_TRUE(runTask(menu->commitRename(" new ", folderAt("lib/old"))));
    EXPECT_TRUE(exists("lib/new/deep/b.dart"));
    // The session is remapped before the assistant's paths here, whereas a pasted folder does it
    // the other way round. The .png shows up in sync events alone.
    EXPECT_EQ(fakes.log.take().join("\n").toStdString(),
              (QStringList{"remap lib/old -> lib/new", "ai rename lib/old/a.dart -> lib/new/a.dart",
                           "ai rename lib/old/deep/b.dart -> lib/new/deep/b.dart", "sync lib/old/a.dart @p1 pending",
                           "sync lib/new/a.dart @p1 pending", "sync lib/old/deep/b.dart @p1 pending",
                           "sync lib/new/deep/b.dart @p1 pending", "sync lib/old/icon.png @p1 pending",
                           "sync lib/new/icon.png @p1 pending", "tree [lib/old, lib/new]", "reload"}).join("\n").toStdString());

    // The same name with blanks around it changes nothing and succeeds.
    EXPECT_TRUE(runTask(menu->commitRename("  a.dart ", fileAt("lib/new/a.dart"))));
    EXPECT_TRUE(fakes.log.events.isEmpty());
    EXPECT_TRUE(fakes.view->notices.isEmpty());
}

// Each refused name must leave both files, the log and the outer folder untouched; the notice
// tells a failed rename from one that would leave the project.
TEST_F(ProjectExplorerMenu, RefusedRenamesTouchNothing)
{
    write("lib/a.dart", "a");
    write("lib/b.dart", "b");
    struct Row {
        QString name;
        QString notice;
    };
    // Names are resolved from the file's folder "lib". "../../escaped.dart" therefore ends one
    // level above the project, while ".." ends at the project root itself and still gets the
    // outside notice.
    for (const Row& row : {Row{"b.dart", ProjectExplorerMenuHelper::renameFailedNotice},
                           Row{"missing/x.dart", ProjectExplorerMenuHelper::renameFailedNotice},
                           Row{"../../escaped.dart", ProjectExplorerMenuHelper::outsideProjectNotice("../../escaped.dart")},
                           Row{"..", ProjectExplorerMenuHelper::outsideProjectNotice("..")}}) {
        EXPECT_FALSE(runTask(menu->commitRename(row.name, fileAt("lib/a.dart")))) << qPrintable(row.name);
        EXPECT_EQ(fakes.view->notices.takeLast(), row.notice);
    }
    EXPECT_EQ(readOrMissing(dir + "/lib/a.dart"), "a");
    EXPECT_EQ(readOrMissing(dir + "/lib/b.dart"), "b");
    // This is the place the third name points to: project/lib plus two steps up is the outer
    // folder.
    EXPECT_FALSE(QFileInfo::exists(outer.path() + "/escaped.dart"));
    EXPECT_TRUE(fakes.log.events.isEmpty());
}

// A name pasted with a NUL or a line break into a name field is refused with
// its own notice before the disk is touched: the NUL would cut the name short
// at the system ("b.dart\0x" is "b.dart" there) and replace that file.
TEST_F(ProjectExplorerMenu, NamesWithControlCharactersAreRefused)
{
    write("lib/a.dart", "a");
    write("lib/b.dart", "b");
    // Put together in pieces because a QString made from a plain C literal stops at the first NUL
    // and would lose the rest.
    const QString nul = QString("b.dart") + QChar(0) + "x";
    // Covers NUL, a line feed, a tab, DEL (0x7f) and 0x85 from the upper control range, so a check
    // for codes below 0x20 alone would not pass.
    const QStringList names{nul, "c\n.dart", "c\t.dart", QString("c") + QChar(0x7f) + "d", QString("c") + QChar(0x85) + "d"};
    for (const QString& name : names) {
        EXPECT_FALSE(runTask(menu->commitRename(name, fileAt("lib/a.dart")))) << name.toStdString();
        // Two copies of the name, one for the folder prompt and one for the Dart file prompt; the
        // general new-file dialog reads its answer from `newFiles`.
        fakes.dialogs->names = {name, name};
        fakes.dialogs->newFiles = {NewFileDialogResult{name, ProjectNewFileTypesHelper::types().last()}};
        choose(folderAt("lib"), "new_folder");
        choose(folderAt("lib"), "new_dart");
        choose(folderAt("lib"), "new_file");
        // Four notices per name: one from the rename and one from each of the three creating
        // entries. Clearing them after each round keeps that count right.
        EXPECT_EQ(fakes.view->notices, QStringList(4, ProjectExplorerMenuHelper::controlCharacterNotice))
            << name.toStdString();
        fakes.view->notices.clear();
    }
    EXPECT_EQ(readOrMissing(dir + "/lib/a.dart"), "a");
    EXPECT_EQ(readOrMissing(dir + "/lib/b.dart"), "b");
    // Hidden entries are listed too, so a stray file with a leading dot would also make this
    // comparison fail.
    EXPECT_EQ(QDir(dir + "/lib").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"a.dart", "b.dart"}));
    EXPECT_TRUE(fakes.log.events.isEmpty());
}

// The order is the point of this test: a folder's tabs close while its files are still on disk, a
// single file's tab after the file is gone.
TEST_F(ProjectExplorerMenu, DeletingAFolderClosesItsTabsBeforeTheFolderGoes)
{
    write("lib/ui/a.dart", "a");
    write("lib/ui/b.png", "b");
    // The first delete is declined and must change nothing; the second is confirmed and goes
    // through.
    fakes.dialogs->confirmations = {false, true};
    choose(folderAt("lib/ui"), "delete");
    EXPECT_TRUE(exists("lib/ui/a.dart"));
    EXPECT_TRUE(fakes.log.events.isEmpty());

    choose(folderAt("lib/ui"), "delete");
    EXPECT_FALSE(exists("lib/ui"));
    EXPECT_EQ(fakes.dialogs->asked.last(),
              "confirm Delete: Delete \"lib/ui\"?\nThis cannot be undone. [Delete, destructive]");
    // The "(on disk)" marks show that the closing came before the removal. Just the .dart file is
    // reported to the assistant, but both files close and sync, and the tree refresh names the
    // files rather than the folder.
    EXPECT_EQ(fakes.log.take().join("\n").toStdString(),
              (QStringList{"ai delete lib/ui/a.dart", "close lib/ui/a.dart (on disk)", "close lib/ui/b.png (on disk)",
                           "sync lib/ui/a.dart @p1 pending", "sync lib/ui/b.png @p1 pending",
                           "tree [lib/ui/a.dart, lib/ui/b.png]", "reload"}).join("\n").toStdString());

    // A file's tab closes once it is gone; an empty folder refreshes with its own path.
    write("lib/c.dart", "c");
    QDir().mkpath(dir + "/empty");
    fakes.dialogs->confirmations = {true, true};
    choose(fileAt("lib/c.dart"), "delete");
    choose(folderAt("empty"), "delete");
    // The file's own events run in another order than a folder's: sync first, then the assistant,
    // then the tab. The empty folder has no files to name, so the refresh carries its own path.
    EXPECT_EQ(fakes.log.take().join("\n").toStdString(), (QStringList{"sync lib/c.dart @p1 pending", "ai delete lib/c.dart",
                                             "close lib/c.dart (gone)", "tree [lib/c.dart]", "reload", "tree [empty]",
                                             "reload"}).join("\n").toStdString());

    // Nothing to delete: the notice, and nothing told.
    fakes.dialogs->confirmations = {true};
    choose(fileAt("lib/none.dart"), "delete");
    // The user confirmed, but the file was never there; the failure shows up as a notice and no
    // listener is told of a deletion.
    EXPECT_EQ(fakes.view->notices, QStringList{ProjectExplorerMenuHelper::deleteFailedNotice});
    EXPECT_TRUE(fakes.log.events.isEmpty());
}

// Walks through the creating entries in sequence, each step building on what the earlier ones left
// in the project, so the steps cannot be reordered freely.
TEST_F(ProjectExplorerMenu, CreatesFoldersAndFilesInsideTheProjectOnly)
{
    // Taken in order: the folder prompt gets the first, the Dart prompt the second. The folder
    // name may contain a slash and creates both levels; "main" gains the missing ".dart".
    fakes.dialogs->names = {"widgets/home_view", "main"};
    choose(folderAt("lib"), "new_folder");
    choose(folderAt("lib"), "new_dart");
    EXPECT_TRUE(QFileInfo(dir + "/lib/widgets/home_view").isDir());
    EXPECT_EQ(readOrMissing(dir + "/lib/main.dart"), "// Generated by Orvane Rezidez\n\n");
    EXPECT_EQ(fakes.dialogs->asked, (QStringList{"prompt New Folder (widgets/home_view)",
                                                 "prompt New Dart File (home_view.dart)"}));
    // The new file is opened last, after the tree has reloaded, unlike a duplicate, which opens
    // before its folder is expanded. A new folder expands both itself and its parent.
    EXPECT_EQ(fakes.log.take().join("\n").toStdString(),
              (QStringList{"expand lib/widgets/home_view", "expand lib", "tree [lib/widgets/home_view]", "reload",
                           "ai register lib/main.dart = // Generated by Orvane Rezidez\n\n",
                           "sync lib/main.dart @p1 pending", "expand lib", "tree [lib/main.dart]", "reload",
                           "open lib/main.dart"}).join("\n").toStdString());

    // The dialog's kind decides the content; the dialog is told what the
    // folder holds, and a file that exists is not replaced but named taken.
    const ProjectNewFileType& dart = ProjectNewFileTypesHelper::defaultType();
    // Picked by position, so the assertion below stops the test if the list of types changes and
    // index 25 no longer means a .txt file.
    const ProjectNewFileType text = ProjectNewFileTypesHelper::types().at(25);
    ASSERT_EQ(text.extension, ".txt");
    fakes.dialogs->newFiles = {NewFileDialogResult{"notes.txt", text}, NewFileDialogResult{"main.dart", dart}};
    runTask(menu->createNewFile(""));
    // At this point the project's top level holds nothing but "lib"; "notes.txt" is created after
    // the dialog has closed.
    EXPECT_EQ(fakes.dialogs->takenNamesShown, QStringList{"lib"});
    choose(folderAt("lib"), "new_file");
    EXPECT_EQ(fakes.dialogs->takenNamesShown, (QStringList{"main.dart", "widgets"}));
    // Empty, not "<missing>": a text file is created without the header that the Dart type writes.
    EXPECT_EQ(readOrMissing(dir + "/notes.txt"), "");
    EXPECT_EQ(readOrMissing(dir + "/lib/main.dart"), "// Generated by Orvane Rezidez\n\n");
    EXPECT_EQ(fakes.view->notices, QStringList{ProjectExplorerMenuHelper::nameTakenNotice("main.dart")});
    EXPECT_EQ(ProjectExplorerMenuHelper::nameTakenNotice("main.dart"), "\"main.dart\" already exists in this folder.");
    fakes.view->notices.clear();
    fakes.log.take();

    // A web project's dialog is asked for its own default kind.
    fakes.project->flutter = false;
    fakes.dialogs->asked.clear();
    choose(folderAt("app"), "new_file");
    EXPECT_EQ(fakes.dialogs->asked, QStringList{"new file dialog app (web)"});
    fakes.project->flutter = true;

    // Typed names that leave the project, also through a link, are refused
    // before the disk is touched.
    ASSERT_TRUE(QFile::link(outer.path(), dir + "/out"));
    // Used in the order of the calls below: folder, Dart file, Dart file at the root, folder at
    // the root. The ".." goes to the new-file dialog.
    fakes.dialogs->names = {"../../outside", "../../evil", "/etc/evil", "out/escape"};
    fakes.dialogs->newFiles = {NewFileDialogResult{"..", ProjectNewFileTypesHelper::types().last()}};
    choose(folderAt("lib"), "new_folder");
    choose(folderAt("lib"), "new_dart");
    choose(root, "new_dart");
    choose(root, "new_folder");
    choose(folderAt("lib"), "new_file");
    // The notices for the Dart names already end in ".dart", so the extension is added before the
    // path is checked.
    EXPECT_EQ(fakes.view->notices, (QStringList{ProjectExplorerMenuHelper::outsideProjectNotice("../../outside"),
                                                ProjectExplorerMenuHelper::outsideProjectNotice("../../evil.dart"),
                                                ProjectExplorerMenuHelper::outsideProjectNotice("/etc/evil.dart"),
                                                ProjectExplorerMenuHelper::outsideProjectNotice("out/escape"),
                                                ProjectExplorerMenuHelper::outsideProjectNotice("..")}));
    // Nothing but the project folder may exist in the outer one, which covers the "../../" names
    // and the one through the link.
    EXPECT_EQ(QDir(outer.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"project"});
    EXPECT_TRUE(fakes.log.events.isEmpty());
    fakes.view->notices.clear();

    // Dismissed or empty prompts end quietly.
    fakes.dialogs->names = {std::nullopt, "   "};
    choose(folderAt("lib"), "new_folder");
    choose(folderAt("lib"), "new_folder");
    EXPECT_TRUE(fakes.view->notices.isEmpty());
    EXPECT_TRUE(fakes.log.events.isEmpty());
}

// Groups the entries that pass their work on to the view, the assistant or the tree, and checks
// what each one hands over.
TEST_F(ProjectExplorerMenu, SmallerEntriesDoWhatTheySay)
{
    choose(root, "copy_relative_path");
    choose(fileAt("lib/a.dart"), "copy_relative_path");
    // The second copy replaced the first on the system clipboard; the notices below still show
    // both, with "." standing for the root.
    EXPECT_EQ(fakes.view->systemClipboard, "lib/a.dart");
    choose(fileAt("lib/a.dart"), "add_to_ai");
    choose(root, "add_to_ai");
    EXPECT_EQ(fakes.view->notices, (QStringList{"Copied .", "Copied lib/a.dart", "Added a.dart to AI prompt",
                                                "Added folder to AI prompt"}));
    choose(fileAt("lib/a.dart"), "open");
    choose(fileAt("lib/a.dart"), "rename");
    choose(root, "refresh");
    choose(root, "collapse_all");
    choose(root, "format_cleanup");
    // "rename" just starts the edit, and the cleanup entry is followed by a reload. Copying a path
    // leaves no event, as it goes to the system clipboard.
    EXPECT_EQ(fakes.log.take().join("\n").toStdString(), (QStringList{"ai prompt ProjectExplorerTargetKind.file 'lib/a.dart'",
                                             "ai prompt ProjectExplorerTargetKind.root ''", "open lib/a.dart",
                                             "start rename lib/a.dart", "tree []", "reload", "collapse all",
                                             "dart cleanup", "reload"}).join("\n").toStdString());
    // A disabled entry's id (paste on a file) runs nothing.
    choose(fileAt("a.dart"), "copy");
    // The clipboard was filled just before, so the file target is the one reason left for Paste to
    // be disabled.
    choose(fileAt("lib/a.dart"), "paste");
    EXPECT_TRUE(fakes.log.events.isEmpty());
}

// Ties three things together: the key that arrives, the entry it chooses and the hint the menu
// prints for that entry.
TEST_F(ProjectExplorerMenu, TheTreesKeysRunTheEntriesTheMenuListsThemFor)
{
    // The keys the menu shows are the ones that choose its entries.
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Empty when the key chooses no entry.
        std::optional<QString> choice;
    };
    const ShortcutActivator duplicate = ShortcutActivator::primary(Qt::Key_D);
    const ShortcutActivator remove = ShortcutActivator::primary(Qt::Key_Backspace);
    // Enter on the number pad is a key code of its own and carries KeypadModifier, which must not
    // count as a modifier here. Plain D and Backspace, and Return with Shift, must choose nothing.
    for (const Key& key : {Key{Qt::Key_D, duplicate.qtModifiers(), "duplicate"}, Key{Qt::Key_Return, {}, "rename"},
                           Key{Qt::Key_Enter, Qt::KeypadModifier, "rename"},
                           Key{Qt::Key_Backspace, remove.qtModifiers(), "delete"}, Key{Qt::Key_D, {}, std::nullopt},
                           Key{Qt::Key_Backspace, {}, std::nullopt},
                           Key{Qt::Key_Return, Qt::ShiftModifier, std::nullopt}}) {
        const QKeyEvent event(QEvent::KeyPress, key.key, key.modifiers);
        EXPECT_EQ(ProjectExplorerMenuHelper::shortcutChoice(event), key.choice) << key.key;
    }
    const auto items = ProjectExplorerMenuHelper::menuItems(fileAt("lib/a.dart"), false, true);
    // Gives an empty string for an id that is not in the menu, so a missing entry fails the
    // comparison.
    auto hintOf = [&](const QString& id) {
        for (const auto& item : items)
            if (item.id == id)
                return item.shortcutHint;
        return QString();
    };
    EXPECT_EQ(hintOf("duplicate"), IdeKeymap::formatActivator(duplicate));
    EXPECT_EQ(hintOf("delete"), IdeKeymap::formatActivator(remove));

    write("lib/a.dart", "a");
    // Runs the entry directly, without opening a menu, so no menu choice is queued; the dialogs'
    // other answers are still needed, as the delete below shows.
    runTask(menu->runShortcut("duplicate", fileAt("lib/a.dart")));
    EXPECT_EQ(readOrMissing(dir + "/lib/a copy.dart"), "a");
    runTask(menu->runShortcut("rename", fileAt("lib/a.dart")));
    fakes.dialogs->confirmations = {true};
    runTask(menu->runShortcut("delete", fileAt("lib/a copy.dart")));
    EXPECT_FALSE(exists("lib/a copy.dart"));
    // The key does not skip the question: deleting by shortcut asks for the same confirmation as
    // the menu does.
    EXPECT_TRUE(fakes.dialogs->asked.last().startsWith("confirm Delete")) << qPrintable(fakes.dialogs->asked.last());
    EXPECT_TRUE(fakes.log.take().contains("start rename lib/a.dart"));

    // Not on the root, not for other entries, not while view-only.
    fakes.dialogs->asked.clear();
    runTask(menu->runShortcut("delete", root));
    runTask(menu->runShortcut("paste", folderAt("lib")));
    fakes.project->canEdit = false;
    runTask(menu->runShortcut("duplicate", fileAt("lib/a.dart")));
    // The earlier delete freed this name, so a duplicate made now would take it again; its absence
    // shows that the view-only call did nothing.
    EXPECT_FALSE(exists("lib/a copy.dart"));
    EXPECT_TRUE(fakes.dialogs->asked.isEmpty());
    // Three calls but one notice: the root and the unsupported entry are ignored silently, and
    // view-only alone is explained to the user.
    EXPECT_EQ(fakes.view->notices, QStringList{ProjectExplorerMenuHelper::viewOnlyNotice});
}
