/*
 * Exercises the explorer's context menu and new-file dialog, first alone and then from a real
 * explorer over a temporary project. Both return a task that finishes when their modal route
 * closes, with the choice or with nothing, so a test opens one, drains events, sends mouse or key
 * input and then runs the task for its answer. Input needs a shown and active window, which the
 * Window helper provides. The last test also uses the application's shared session and edit lock,
 * and has to hand both back clean at its end.
 */
#include "widgets/project_editor_view/explorer/project_explorer_context_menu_widget.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "model/project/project_model.h"
#include "services/ide/project_explorer_menu_helper.h"
#include "services/scrivel/shortcut_label.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/temp_tree.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/explorer/new_file_dialog.h"
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"
#include "widgets/project_editor_view/explorer/project_explorer_widget.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

using Menu = ProjectExplorerContextMenuWidget;

// A shown, active window of the given size.
struct Window {
    // Focus checks and key events depend on the window being active, so the constructor waits for
    // that. It uses EXPECT because ASSERT returns from the function, which a constructor does not
    // allow.
    explicit Window(QSize size = QSize(1000, 700))
    {
        widget.resize(size);
        widget.show();
        QApplication::setActiveWindow(&widget);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
        drainEvents();
    }
    OrvaneModalRoute* top() const { return OrvaneModalRoute::topOf(&widget); }
    QPoint global(int x, int y) const { return widget.mapToGlobal(QPoint(x, y)); }
    QWidget widget;
};

// The tests count on what these arguments produce: ten entries and five dividers, with Paste
// present but disabled.
QList<Menu::Item> someItems()
{
    const ProjectExplorerTarget file{ProjectExplorerTargetKind::file, "lib/a.dart", "a.dart"};
    return ProjectExplorerMenuHelper::menuItems(file, true, false);
}

// Returns -1 for an id that is not listed, which is also how a test shows that an entry is
// missing.
int indexOf(const QList<Menu::Item>& items, const QString& id)
{
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).id == id)
            return i;
    return -1;
}

// The id must be in the menu, since the index found is passed on to rowRect unchecked.
void click(Menu* menu, const QString& id)
{
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rowRect(indexOf(menu->items(), id)).center());
}

} // namespace

TEST(ProjectExplorerContextMenu, StaysInsideTheWindowAndOpensUpwardsNearTheBottom)
{
    const QSize window(1000, 700);
    struct Row {
        const char* name;
        QPoint pointer;
        int height;
        QPoint topLeft;
    };
    // The right edge gives 1000 - 280 - 8 = 712. Opening upwards puts the top at pointer minus
    // height minus 8: 600 - 300 - 8 = 292. Where that would be less than 8 it is held at 8. A menu
    // 300 high still opens downwards from 384, ending at 684, and from 385 it flips to 77.
    for (const Row& row : {Row{"room enough", {100, 100}, 300, {100, 100}},
                           Row{"right edge: ends 8 px inside", {990, 100}, 300, {712, 100}},
                           Row{"near the bottom: its lower edge at the pointer", {100, 600}, 300, {100, 292}},
                           Row{"too tall either way: 8 px below the top", {100, 200}, 600, {100, 8}},
                           Row{"the bottom exactly fits", {100, 384}, 300, {100, 384}},
                           Row{"a pixel more opens upwards", {100, 385}, 300, {100, 77}}}) {
        EXPECT_EQ(Menu::placement(row.pointer, window, row.height), row.topLeft) << row.name;
    }
    EXPECT_EQ(Menu::estimatedHeight(someItems()), 10 * 32 + 5 * 9);

    Window shown;
    // The pointer is close to the bottom right corner, so a real menu has to move left and open
    // upwards at once.
    OrvaneModalRoute* route = Menu::open(&shown.widget, shown.global(995, 690), someItems());
    ASSERT_NE(route, nullptr);
    drainEvents();
    auto* menu = route->findChild<Menu*>();
    ASSERT_NE(menu, nullptr);
    const QRect frame(menu->mapTo(&shown.widget, QPoint(0, 0)), menu->size());
    EXPECT_EQ(frame.width(), 280);
    // QRect::right() and bottom() give the last pixel inside the rectangle, so one is added to get
    // the edge.
    EXPECT_EQ(frame.right() + 1, 1000 - 8);
    EXPECT_EQ(frame.bottom() + 1, 690);
    route->pop();
}

TEST(ProjectExplorerContextMenu, AnswersAnEnabledEntryAndIgnoresTheRest)
{
    Window window;
    // The coroutine starts at the call, so the menu can be used while its answer is still open;
    // the task is awaited only after the click.
    QCoro::Task<std::optional<QString>> answer = Menu::show(&window.widget, window.global(50, 50), someItems());
    drainEvents();
    OrvaneModalRoute* route = window.top();
    ASSERT_NE(route, nullptr);
    auto* menu = route->findChild<Menu*>();
    // A click beside the menu, on a divider or on the disabled Paste leaves it open.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(900, 600));
    // Four pixels below the first row falls inside the 9 px divider that follows it.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(140, Menu::verticalPadding + Menu::rowHeight + 4));
    click(menu, "paste");
    drainEvents();
    EXPECT_TRUE(route->isOpen());
    // Hovering marks only enabled entries.
    QTest::mouseMove(menu, menu->rowRect(indexOf(menu->items(), "paste")).center());
    // -1 means that no row is marked.
    EXPECT_EQ(menu->hoveredIndex(), -1);
    QTest::mouseMove(menu, menu->rowRect(indexOf(menu->items(), "rename")).center());
    EXPECT_EQ(menu->hoveredIndex(), indexOf(menu->items(), "rename"));
    click(menu, "rename");
    EXPECT_EQ(runTask(std::move(answer)), "rename");

    // Escape closes without a choice.
    QCoro::Task<std::optional<QString>> dismissed = Menu::show(&window.widget, window.global(50, 50), someItems());
    drainEvents();
    // The key goes to whatever has the focus, or to the content of the route when nothing has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.top()->content(),
                    Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(dismissed)), std::nullopt);
}

TEST(NewFileDialog, ListsFiltersPreviewsAndAnswers)
{
    Window window;
    QCoro::Task<std::optional<NewFileDialogResult>> answer = showNewFileDialog(&window.widget, "lib");
    drainEvents();
    auto* dialog = window.top()->findChild<NewFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    auto* create = window.top()->findChild<QPushButton*>("newFileCreate");
    EXPECT_TRUE(dialog->searchField()->field()->editor()->hasFocus());
    EXPECT_EQ(dialog->typeList()->headings(),
              (QStringList{"Text & code", "Images", "Video", "Audio", "Special", "Other"}));
    EXPECT_EQ(dialog->previewText(), "lib/home_view.dart");
    EXPECT_EQ(dialog->nameSuffixText(), ".dart");
    EXPECT_TRUE(create->isEnabled());

    // "/" in the name: no preview and no Create.
    QTest::keyClicks(dialog->nameField()->editor(), "/x");
    EXPECT_EQ(dialog->previewText(), "");
    EXPECT_FALSE(create->isEnabled());
    // Return must obey the same rule as the disabled button, or the keyboard would get a bad name
    // through.
    QTest::keyClick(dialog->nameField()->editor(), Qt::Key_Return);
    EXPECT_TRUE(window.top()->isOpen());

    // Filter, then pick the ignore file by a click: its banner replaces the name.
    QTest::keyClicks(dialog->searchField()->field()->editor(), "git");
    // Asserted before first() is used below, which needs a list that is not empty.
    ASSERT_EQ(dialog->typeList()->types().size(), 1);
    EXPECT_EQ(dialog->typeList()->headings(), QStringList{"Special"});
    const QString id = dialog->typeList()->types().first().id;
    QTest::mouseClick(dialog->typeList(), Qt::LeftButton, {}, dialog->typeList()->rowRect(id).center());
    EXPECT_TRUE(dialog->showsSpecialBanner());
    // The name with the slash is still what was typed last, but this type has a fixed name, so the
    // preview returns and Create works again.
    EXPECT_EQ(dialog->previewText(), "lib/.gitignore");
    // The search now reads "gitzzz" and matches no type. Filtering the chosen type out of the list
    // does not undo the choice.
    QTest::keyClicks(dialog->searchField()->field()->editor(), "zzz");
    EXPECT_TRUE(dialog->typeList()->types().isEmpty());
    EXPECT_TRUE(create->isEnabled());
    create->click();
    const std::optional<NewFileDialogResult> result = runTask(std::move(answer));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->fileName, ".gitignore");
    EXPECT_EQ(result->type.id, id);
}

TEST(NewFileDialog, AWebProjectsDialogHintsItsKindsAndSaysWhenANameIsTaken)
{
    Window window;
    QCoro::Task<std::optional<NewFileDialogResult>> answer =
        showNewFileDialog(&window.widget, "app", false, {"page.tsx", "page_2.tsx"});
    drainEvents();
    auto* dialog = window.top()->findChild<NewFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    auto* search = qobject_cast<QLineEdit*>(dialog->searchField()->field()->editor());
    ASSERT_NE(search, nullptr);
    // The three escaped bytes are the UTF-8 form of the ellipsis character.
    EXPECT_EQ(search->placeholderText(), QString::fromUtf8("tsx, css, png\xE2\x80\xA6"));
    EXPECT_EQ(dialog->previewText(), "app/page_3.tsx");
    EXPECT_EQ(dialog->takenText(), "");

    // Typing a name that is there: said under the field, and no Create.
    auto* create = window.top()->findChild<QPushButton*>("newFileCreate");
    auto* name = qobject_cast<QLineEdit*>(dialog->nameField()->editor());
    ASSERT_NE(name, nullptr);
    // Selecting everything lets the typed text replace the proposal. With the suffix ".tsx" it
    // becomes "page.tsx", which is taken; one more letter makes "pages.tsx", which is free.
    name->selectAll();
    QTest::keyClicks(name, "page");
    EXPECT_EQ(dialog->takenText(), "\"page.tsx\" already exists in this folder.");
    EXPECT_FALSE(create->isEnabled());
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(window.top()->isOpen());
    QTest::keyClicks(name, "s");
    EXPECT_EQ(dialog->takenText(), "");
    create->click();
    const std::optional<NewFileDialogResult> result = runTask(std::move(answer));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->fileName, "pages.tsx");
}

// The menu and the dialog open from the real explorer of the editor screen.
TEST(ProjectExplorerContextMenu, OpensFromTheExplorerAndRunsItsChoice)
{
    QTemporaryDir root;
    writeTreeFile(root.filePath("lib/main.dart"), "void main() {}\n");
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    ControllerProjectEditorLock& lock = appContainer().read(projectEditorLockController);
    // The folder is set and the lock is started, as the project's own owner, before the explorer
    // is built.
    session.setLastExportPath(root.path(), false);
    ProjectModel owned;
    owned.uid = QStringLiteral("explorer-project");
    owned.ownerUid = QStringLiteral("owner");
    runTask(lock.startSession(QStringLiteral("owner"), owned, false));
    {
        // The inner block destroys the window, and with it the explorer it owns, before the lock
        // is stopped and the session is reset below.
        Window window;
        // The snack bars checked later are looked up through this window, so the messenger is
        // installed before anything can show one.
        OrvaneScaffoldMessenger::install(&window.widget);
        FileModel file;
        file.path = "lib/main.dart";
        auto* explorer = new ProjectExplorerWidget(editorAppControllers(), {file}, false, &window.widget);
        explorer->setGeometry(0, 0, 300, 700);
        explorer->show();
        // The tree is built on the thread pool and reaches the widget through events, so each
        // round waits for the pool and then drains. The limit of 200 rounds makes a tree that
        // never comes fail the assertion below instead of hanging.
        for (int i = 0; i < 200 && !(explorer->treeIsCurrent() && explorer->pane()); ++i) {
            QThreadPool::globalInstance()->waitForDone(50);
            drainEvents();
        }
        ASSERT_NE(explorer->pane(), nullptr);

        // Row 0 is the project root: its relative path is ".", and a new file made from it gets an
        // empty folder path.
        explorer->pane()->secondaryTapRow(0, window.global(40, 40));
        drainEvents();
        auto* menu = window.top() ? window.top()->findChild<Menu*>() : nullptr;
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(indexOf(menu->items(), "delete"), -1) << "the root has no Delete";
        click(menu, "copy_relative_path");
        drainEvents();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), ".");
        EXPECT_EQ(OrvaneScaffoldMessenger::of(&window.widget)->current()->snackBar().content, "Copied .");

        explorer->pane()->secondaryTapRow(0, window.global(40, 40));
        drainEvents();
        click(window.top()->findChild<Menu*>(), "new_file");
        drainEvents();
        auto* dialog = window.top() ? window.top()->findChild<NewFileDialog*>() : nullptr;
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->state().folderPath(), "");
        window.top()->findChild<QPushButton*>("newFileCreate")->click();
        // The file may appear some events after the click, so the loop drains until it exists, at
        // most 50 times.
        for (int i = 0; i < 50 && !QFileInfo::exists(root.filePath("home_view.dart")); ++i)
            drainEvents();
        EXPECT_TRUE(QFileInfo::exists(root.filePath("home_view.dart")));
        OrvaneScaffoldMessenger::of(&window.widget)->clearSnackBars();

        // Opened again, the dialog proposes a name that is still free.
        explorer->pane()->secondaryTapRow(0, window.global(40, 40));
        drainEvents();
        click(window.top()->findChild<Menu*>(), "new_file");
        drainEvents();
        dialog = window.top() ? window.top()->findChild<NewFileDialog*>() : nullptr;
        ASSERT_NE(dialog, nullptr);
        // home_view.dart is on disk from the step before, so the proposal moves on to the next
        // number.
        EXPECT_EQ(dialog->state().name(), "home_view_2");
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.top()->content(),
                        Qt::Key_Escape);
        drainEvents();

        // A click gives the tree the keys the menu lists: the duplicate key
        // copies the clicked folder.
        ProjectExplorerTreePane* pane = explorer->pane();
        // The row is looked up by path, because the position of lib among the rows is not fixed by
        // the test.
        int libRow = -1;
        for (int i = 0; i < int(pane->rows().size()); ++i)
            if (pane->rows()[size_t(i)].node->path == "lib")
                libRow = i;
        ASSERT_GE(libRow, 0);
        QListView* list = pane->listView();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(libRow, 0)).center());
        drainEvents();
        // The click lands on the list's viewport, but the focus has to end on the pane, which is
        // where the keys below are sent.
        EXPECT_EQ(pane->window()->focusWidget(), pane);
        // The modifier comes from the shortcut helper and is not written out, so the test does not
        // name one platform's key.
        const ShortcutActivator duplicate = ShortcutActivator::primary(Qt::Key_D);
        QTest::keyClick(pane, Qt::Key_D, duplicate.qtModifiers());
        for (int i = 0; i < 50 && !QFileInfo::exists(root.filePath("lib copy/main.dart")); ++i)
            drainEvents();
        EXPECT_TRUE(QFileInfo::exists(root.filePath("lib copy/main.dart")));
        // Enter starts renaming it in the tree.
        QTest::keyClick(pane, Qt::Key_Return);
        drainEvents();
        // The rename applies to "lib", so the clicked folder is still the selected one after the
        // copy was made.
        EXPECT_EQ(pane->renamingPath(), std::optional<QString>("lib"));
        // The rename is ended here, so no edit is still open when the window goes.
        pane->finishRename();
        drainEvents();
    }
    runTask(lock.stopSession());
    // The loop walks its own list of the paths, since closing a file may change the session's
    // list.
    for (const QString& path : QStringList(session.openFilePaths()))
        session.closeFile(path);
    // Later tests of this program use the shared session without a folder.
    runTask(session.resetEditorState());
    drainEvents();
}
