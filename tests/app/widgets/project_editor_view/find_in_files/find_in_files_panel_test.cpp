/*
 * Tests finding text across a project, from the pure window and label functions up to the overlay
 * driven by key presses and clicks. PanelFixture joins a fake ripgrep, a fake clock and a
 * hand-stepped frame scheduler to the shared controllers: open() reveals the panel, typing starts
 * a delayed search, and settle() runs events until the search has ended. Results are then read
 * from the controller, the panel or its preview. Because the controllers outlive each fixture, it
 * clears them both on entry and on exit.
 */
#include "widgets/project_editor_view/find_in_files/find_in_files_panel_widget.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/find_in_files_controller/controller_find_in_files.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "services/scrivel/frame_scheduler.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/fake_ripgrep.h"
#include "support/temp_tree.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/find_in_files/find_in_files_overlay_layer.h"
#include "widgets/project_editor_view/find_in_files/find_match_preview_widget.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using FindMatchPreview::LineWindow;

TEST(FindMatchPreview, CentresASevenLineWindowOnTheMatch)
{
    EXPECT_EQ(FindMatchPreview::visibleLineCapacity(), 7);
    const struct {
        int lines, match;
        LineWindow window;
    } cases[] = {
        {100, 1, {0, 7}},   // lines 1-7, ellipsis below only
        {100, 50, {46, 53}}, // lines 47-53
        {100, 99, {93, 100}}, // lines 94-100, ellipsis above only
        {3, 2, {0, 3}},
        {3, 40, {0, 3}},     // a line past the end marks no row
        {0, 1, {0, 0}},
    };
    for (const auto& c : cases) {
        const LineWindow window = FindMatchPreview::centeredLineWindow(c.lines, c.match);
        EXPECT_EQ(window.start, c.window.start) << c.lines << ":" << c.match;
        EXPECT_EQ(window.end, c.window.end) << c.lines << ":" << c.match;
    }
    // The width follows the number of digits in the largest line number, so 100 and 999 need the
    // same gutter.
    for (const auto& [largest, gutter] : {std::pair{9, 17}, {99, 25}, {100, 34}, {999, 34}})
        EXPECT_EQ(FindMatchPreview::lineNumberGutterWidth(largest), gutter) << largest;
}

TEST(FindMatchPreview, ReadsAgainOnlyForAnotherFileAndShowsUnreadableOnes)
{
    FakeRipgrep rg;
    writeTreeFile(rg.project() + "/a.txt", "one\ntwo\nthree\n");
    // The length is given because the data begins with a NUL byte, where a plain C string would
    // end.
    writeTreeFile(rg.project() + "/b.bin", QByteArray("\0\x01\x02binary", 9));
    FindMatchPreviewWidget preview(appContainer().read(ideSettingsController), {});
    preview.setMatch({"a.txt", 2, 1, "two"}, rg.project());
    // The read is asynchronous, so the content may be checked only once loading() has turned
    // false.
    EXPECT_TRUE(processEventsWhile([&] { return preview.loading(); }));
    ASSERT_EQ(preview.content(), "one\ntwo\nthree\n");
    // Rewriting the file on disk makes a second read visible: if the next setMatch read it, the
    // content would be "changed".
    writeTreeFile(rg.project() + "/a.txt", "changed\n");
    preview.setMatch({"a.txt", 3, 1, "three"}, rg.project());
    EXPECT_FALSE(preview.loading()) << "a new line of the same file shows no spinner";
    EXPECT_EQ(preview.content(), "one\ntwo\nthree\n") << "and reads nothing";
    // The newline at the end gives a fourth, empty line, and four lines fit whole into a window of
    // seven.
    EXPECT_EQ(preview.window(), (LineWindow{0, 4}));

    preview.setMatch({"b.bin", 1, 1, "x"}, rg.project());
    EXPECT_TRUE(processEventsWhile([&] { return preview.loading(); }));
    // An unreadable file gives no content at all, which keeps it apart from an empty file.
    EXPECT_FALSE(preview.content().has_value()) << "shows \"Could not read file\"";
}

TEST(FindInFilesPanel, GroupsResultsAndLabelsTheirFolders)
{
    // Two matches in one file become one group, and the groups keep the order in which their paths
    // first appear.
    const QList<FindInFilesMatchModel> results{{"a/x.dart", 1, 1, ""}, {"a/x.dart", 9, 1, ""}, {"b.txt", 2, 1, ""}};
    const auto groups = FindInFilesPanelWidget::groupResults(results);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].path, "a/x.dart");
    EXPECT_EQ(groups[0].matches.size(), 2);
    EXPECT_EQ(groups[1].matches[0].first, 2);
    // The label is the folder path with stray slashes removed, so "/lib//b.dart" gives "lib", and
    // a file at the top level gives an empty label.
    for (const auto& [path, label] : {std::pair<QString, QString>{"main.dart", ""}, {"lib/main.dart", "lib"},
                                      {"lib/src/a/b.dart", "lib/src/a"}, {"/lib//b.dart", "lib"}})
        EXPECT_EQ(FindInFilesPanelWidget::parentLabel(path), label) << qPrintable(path);
    EXPECT_EQ(FindInFilesPanelWidget::matchCountLabel(1), "1 match");
    EXPECT_EQ(FindInFilesPanelWidget::matchCountLabel(12), "12 matches");
}

// A shown panel over a session whose project folder is the fake's.
struct PanelFixture {
    FakeRipgrep rg;
    FakeClock clock;
    // Declared after the clock and before the widgets, so the fake time is in force when they are
    // built and, as members are destroyed in reverse order, still in force when the host goes.
    FakeClockScope clockScope{clock};
    ManualFrameScheduler frames;
    ControllerFindInFiles& controller = appContainer().read(findInFilesController);
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    QWidget host;
    // Owned by the host as its child; this pointer only gives access to it.
    FindInFilesOverlayLayer* layer = nullptr;

    PanelFixture()
    {
        session.setLastExportPath(rg.project(), false);
        controller.hide();
        // A search for an empty query drops the results an earlier test left in the shared
        // controller.
        runTask(controller.search(rg.project(), QString()));
        host.resize(1280, 800);
        layer = new FindInFilesOverlayLayer(controller, appContainer().read(ideSessionController),
                                            appContainer().read(ideSettingsController), &host);
        host.show();
    }
    // Undoes what a test may leave in the shared controllers: a visible panel, results, opened
    // files and a pending reveal.
    ~PanelFixture()
    {
        controller.hide();
        runTask(controller.search(rg.project(), QString()));
        // The loop walks its own copy of the list, because closeFile changes the session's list on
        // the way.
        for (const QString& path : QStringList(session.openFilePaths()))
            session.closeFile(path);
        session.consumePendingReveal(session.pendingRevealPath().value_or(QString()));
    }
    // The frame is ended and events are drained after the reveal, so that work put off until then
    // is done before the panel is read. The result is null if no panel was made, so callers assert
    // on it first.
    FindInFilesPanelWidget* open()
    {
        controller.reveal();
        frames.endFrame();
        drainEvents();
        return layer->panel();
    }
    void settle()
    {
        EXPECT_TRUE(processEventsWhile([&] { return controller.searching(); }));
    }
};

TEST(FindInFilesPanel, TypingSearchesOnce250MsAfterTheLastKeystroke)
{
    PanelFixture f;
    f.rg.echoQueries();
    FindInFilesPanelWidget* panel = f.open();
    ASSERT_NE(panel, nullptr);
    f.settle();
    EXPECT_EQ(panel->emptyText(), "Type to search the project");
    // Taken after settle(), since opening the panel starts a search of its own that must not be
    // counted.
    const int before = f.controller.searchGeneration();
    QLineEdit* edit = panel->searchField()->field()->lineEdit();
    edit->clear();
    for (const char key : {'n', 'e', 'e'}) {
        QTest::keyClick(edit, key);
        f.clock.advance(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(f.controller.query(), "nee") << "the raw text is stored while typing";
    EXPECT_EQ(f.controller.searchGeneration(), before);
    // The last key came at 200 ms and the loop ended at 300 ms, so this step reaches 449 ms, 249
    // ms after that key. The next millisecond completes the 250.
    f.clock.advance(std::chrono::milliseconds(149));
    EXPECT_EQ(f.controller.searchGeneration(), before);
    f.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(f.controller.searchGeneration(), before + 1);
    f.settle();
    EXPECT_EQ(f.controller.resultCount(), 1);
    EXPECT_EQ(panel->statusText(), "1 match in project");
    f.clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(f.controller.searchGeneration(), before + 1) << "one search only";
}

TEST(FindInFilesPanel, ReopeningPutsBackTheQuerySelectedAndSearchesAtOnce)
{
    PanelFixture f;
    f.rg.echoQueries();
    f.controller.setQuery("needle");
    const int before = f.controller.searchGeneration();
    FindInFilesPanelWidget* panel = f.open();
    ASSERT_NE(panel, nullptr);
    QLineEdit* edit = panel->searchField()->field()->lineEdit();
    EXPECT_EQ(edit->text(), "needle");
    EXPECT_EQ(edit->selectedText(), "needle");
    // The clock has not moved since the panel was opened, so this search did not wait for the
    // typing delay.
    EXPECT_EQ(f.controller.searchGeneration(), before + 1);
    f.settle();
    EXPECT_EQ(f.controller.results().first().path, "needle.txt");
}

TEST(FindInFilesPanel, ArrowsMoveTheSelectionAndEnterOpensTheMatch)
{
    PanelFixture f;
    // Only this file is written to disk, because it is the one that gets opened further down.
    writeTreeFile(f.rg.project() + "/lib/a.dart", "x\ny\n");
    // The fake prints the matches out of order on purpose. The rows come out as c.txt, lib/a.dart,
    // lib/b.dart, which the indexes below rely on.
    f.rg.answer((f.rg.project() + "/lib/b.dart:4:9:b\n" + f.rg.project() + "/lib/a.dart:2:1:y\n" + f.rg.project()
                 + "/c.txt:1:1:c\n")
                    .toUtf8(),
                0);
    f.controller.setQuery("q");
    FindInFilesPanelWidget* panel = f.open();
    ASSERT_NE(panel, nullptr);
    f.settle();
    drainEvents();
    ASSERT_EQ(f.controller.resultCount(), 3);
    EXPECT_EQ(panel->rows().size(), 3);
    EXPECT_FALSE(panel->selectedIndex().has_value());
    QWidget* edit = panel->searchField()->field()->lineEdit();

    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(panel->selectedIndex(), 2) << "up with nothing selected selects the last";
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(panel->selectedIndex(), 2) << "stops at the end";
    // Two steps would reach the first row from row 2; the other two show that the selection stops
    // there and does not wrap round.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(panel->selectedIndex(), 0);
    EXPECT_TRUE(panel->preview()->isVisibleTo(panel));
    EXPECT_EQ(panel->preview()->match().path, "c.txt");
    EXPECT_TRUE(panel->rows().at(0)->isSelected());

    // Nothing selected: Enter opens the first result.
    panel->select(1);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(f.controller.visible());
    EXPECT_EQ(f.session.selectedFilePath(), "lib/a.dart");
    EXPECT_EQ(f.session.pendingRevealLine(), 2);
    EXPECT_TRUE(f.session.expandedFolderPaths().contains("lib"));
    // The panel is removed through the event loop, so it is gone only after the events are
    // drained.
    drainEvents();
    EXPECT_EQ(f.layer->panel(), nullptr) << "the panel goes when it hides";
}

TEST(FindInFilesPanel, EscapeAndTheBackdropHideThePanel)
{
    PanelFixture f;
    FindInFilesPanelWidget* panel = f.open();
    ASSERT_NE(panel, nullptr);
    QTest::keyClick(panel->searchField()->field()->lineEdit(), Qt::Key_Escape);
    EXPECT_FALSE(f.controller.visible()) << "Escape with an empty list";
    f.open();
    // The point is near the corner of the layer, outside the panel, so it counts as the backdrop.
    QTest::mouseClick(f.layer, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(f.controller.visible());
    f.open();
    // The middle of the 1280 pixel wide host, 20 pixels below the panel's top. The click is sent
    // to the layer, not the panel, so the layer itself has to tell the two areas apart by
    // position.
    QTest::mouseClick(f.layer, Qt::LeftButton, {}, QPoint(640, FindInFilesOverlayLayer::panelTop + 20));
    EXPECT_TRUE(f.controller.visible()) << "a click on the panel stays there";
}
