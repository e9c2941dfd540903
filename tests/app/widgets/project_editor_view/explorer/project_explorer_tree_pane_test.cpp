#include "widgets/project_editor_view/explorer/explorer_row_shell.h"
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"

#include "services/scrivel/frame_scheduler.h"
#include "support/fake_clock.h"
#include "services/ide/ide_explorer_tap_helper.h"
#include "services/scrivel/shortcut_label.h"
#include "widgets/common/text_input/orvane_inline_rename_field.h"
#include "widgets/common/text_input/orvane_text_field.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A pane over a small tree with a recording session: the session's set starts
// as given and follows the pane's toggles as the real session does.
struct PaneFixture {
    class Session final : public ProjectExplorerPaneSession {
    public:
        explicit Session(PaneFixture& fixture) : f(fixture) {}
        QSet<QString> expandedPaths() override { return f.sessionExpanded; }
        std::optional<QString> selectedPath() override { return f.sessionSelected; }
        void toggleFolder(const QString& key) override { f.toggled << key; }
        void openFile(const QString& path) override { f.opened << path; }

    private:
        PaneFixture& f;
    };

    explicit PaneFixture(QStringList paths, QSet<QString> expanded = {projectRootFolderKey},
                         std::optional<QString> selected = std::nullopt)
        : sessionExpanded(std::move(expanded)), sessionSelected(std::move(selected))
    {
        tree = ProjectFileTreeBuilder::buildFromPaths(paths, QStringLiteral("App"));
        index = std::make_shared<ProjectExplorerTreeIndex>(ProjectExplorerTreeIndex::fromTree(*tree));
        pane = std::make_unique<ProjectExplorerTreePane>(tree, index, std::make_shared<Session>(*this));
        QObject::connect(pane.get(), &ProjectExplorerTreePane::renameStarted,
                         [this](const ProjectExplorerTarget& target) { renames << target.path; });
        QObject::connect(pane.get(), &ProjectExplorerTreePane::renameCommitted,
                         [this](const ProjectExplorerTarget& target, const QString& name) {
                             commits << target.path + QStringLiteral("->") + name;
                         });
        QObject::connect(pane.get(), &ProjectExplorerTreePane::renameCancelled, [this] { ++cancels; });
        QObject::connect(pane.get(), &ProjectExplorerTreePane::contextMenuRequested,
                         [this](const ProjectExplorerTarget& target, const QPoint&) { menus << target.path; });
        pane->resize(240, 5 * ProjectExplorerTreePane::rowHeight);
    }

    QStringList keys() const
    {
        QStringList out;
        for (const auto& row : pane->rows())
            out << row.listKey();
        return out;
    }
    int rowOf(const QString& listKey) const { return int(keys().indexOf(listKey)); }
    void tapAt(const QString& listKey, qint64 atMs)
    {
        clock.advanceTo(atMs);
        pane->tapRow(rowOf(listKey));
    }

    FakeClock clock;
    FakeClockScope clockScope{clock};
    ManualFrameScheduler frames;
    QSet<QString> sessionExpanded;
    std::optional<QString> sessionSelected;
    QStringList toggled, opened, renames, commits, menus;
    int cancels = 0;
    ProjectFileNodePtr tree;
    std::shared_ptr<ProjectExplorerTreeIndex> index;
    std::unique_ptr<ProjectExplorerTreePane> pane;
};

const QStringList treePaths{"lib/main.dart", "lib/src/a.dart", "lib/src/deep/b.dart", "test/t.dart", "README.md"};

} // namespace

TEST(ProjectExplorerTreePane, ExpandAndCollapseEditRowsInPlaceIncludingNestedFolders)
{
    PaneFixture f(treePaths, {projectRootFolderKey, "lib/src"});
    EXPECT_EQ(f.keys(), (QStringList{"d:__project_root__", "d:lib", "d:test", "f:README.md"}));
    QSignalSpy resets(f.pane->listView()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(f.pane->listView()->model(), &QAbstractItemModel::rowsInserted);

    // lib/src is already expanded, so expanding lib walks and shows its contents.
    f.pane->tapRow(f.rowOf("d:lib"));
    EXPECT_EQ(f.keys(), (QStringList{"d:__project_root__", "d:lib", "d:lib/src", "d:lib/src/deep", "f:lib/src/a.dart",
                                     "f:lib/main.dart", "d:test", "f:README.md"}));
    EXPECT_TRUE(f.toggled.isEmpty()); // the session hears of it after the current work
    f.clock.advance(std::chrono::seconds(1));
    // Nothing below deep is expanded: its stored rows are inserted.
    f.pane->tapRow(f.rowOf("d:lib/src/deep"));
    EXPECT_EQ(f.rowOf("f:lib/src/deep/b.dart"), 4);
    EXPECT_EQ(f.pane->rows()[4].depth, 4);
    EXPECT_EQ(inserted.size(), 2);
    EXPECT_EQ(resets.size(), 0);
    drainEvents();
    EXPECT_EQ(f.toggled, (QStringList{"lib", "lib/src/deep"}));

    // Collapsing lib drops its rows and every expanded key below it.
    f.clock.advance(std::chrono::seconds(1));
    f.pane->tapRow(f.rowOf("d:lib"));
    EXPECT_EQ(f.keys(), (QStringList{"d:__project_root__", "d:lib", "d:test", "f:README.md"}));
    EXPECT_EQ(f.pane->expandedPaths(), (QSet<QString>{projectRootFolderKey}));

    // Collapsing the root clears the set and leaves the root row alone.
    f.clock.advance(std::chrono::seconds(1));
    f.pane->tapRow(0);
    EXPECT_EQ(f.keys(), QStringList{"d:__project_root__"});
    EXPECT_TRUE(f.pane->expandedPaths().isEmpty());
    EXPECT_EQ(resets.size(), 0);

    // A new session set (Expand All, reveal) rebuilds the rows.
    f.pane->sessionExpandedPathsChanged({projectRootFolderKey, "test"});
    EXPECT_EQ(f.keys(), (QStringList{"d:__project_root__", "d:lib", "d:test", "f:test/t.dart", "f:README.md"}));
    EXPECT_EQ(resets.size(), 1);
    f.pane->sessionExpandedPathsChanged({"test", projectRootFolderKey});
    EXPECT_EQ(resets.size(), 1); // an equal set changes nothing
}

TEST(ProjectExplorerTreePane, RowsAreTwentySixPixelsHigh)
{
    PaneFixture f(treePaths);
    f.pane->show();
    const QListView* list = f.pane->listView();
    EXPECT_EQ(list->visualRect(list->model()->index(1, 0)).top(), 26);
    EXPECT_EQ(list->visualRect(list->model()->index(1, 0)).height(), 26);
}

TEST(ProjectExplorerTreePane, DoubleTapsWithinThreeHundredMillisecondsStartARename)
{
    EXPECT_TRUE(IdeExplorerTapHelper::isDoubleTap(300000, "a", QString("a"), 0));
    EXPECT_FALSE(IdeExplorerTapHelper::isDoubleTap(300001, "a", QString("a"), 0));
    EXPECT_FALSE(IdeExplorerTapHelper::isDoubleTap(10, "a", QString("b"), 0));
    EXPECT_FALSE(IdeExplorerTapHelper::isDoubleTap(10, "a", std::nullopt, 0));
    EXPECT_FALSE(IdeExplorerTapHelper::isDoubleTap(0, "a", QString("a"), 10)); // time went backwards

    // A folder toggles once, then the second tap starts its rename.
    PaneFixture f(treePaths);
    f.tapAt("d:lib", 1000);
    f.tapAt("d:lib", 1300);
    EXPECT_EQ(f.renames, QStringList{"lib"});
    EXPECT_TRUE(f.pane->expandedPaths().contains("lib"));

    // A file opens, then starts its rename.
    f.tapAt("f:README.md", 5000);
    f.tapAt("f:README.md", 5100);
    EXPECT_EQ(f.opened, QStringList{"README.md"});
    EXPECT_EQ(f.renames, (QStringList{"lib", "README.md"}));

    // Two different rows are two single taps; a slow second tap is single too.
    f.tapAt("d:test", 9000);
    f.tapAt("f:README.md", 9100);
    f.tapAt("f:README.md", 9401);
    EXPECT_EQ(f.renames.size(), 2);

    // The root never renames: it collapses and expands again.
    f.tapAt("d:__project_root__", 20000);
    f.tapAt("d:__project_root__", 20100);
    EXPECT_EQ(f.renames.size(), 2);
    EXPECT_EQ(f.rowOf("f:README.md") > 0, true);
}

TEST(ProjectExplorerTreePane, RenameFieldCommitsBeforeAnotherRowOrTheMenu)
{
    PaneFixture f(treePaths, {projectRootFolderKey, "lib"});
    f.pane->show();
    f.pane->setRenamingPath(QStringLiteral("lib/main.dart"));
    ASSERT_NE(f.pane->renameField(), nullptr);
    f.clock.advance(std::chrono::seconds(1));
    f.pane->tapRow(f.rowOf("f:lib/main.dart")); // the row under rename takes no taps
    EXPECT_TRUE(f.opened.isEmpty());
    f.pane->secondaryTapRow(f.rowOf("f:README.md"), QPoint(5, 5));
    EXPECT_EQ(f.commits, QStringList{"lib/main.dart->main.dart"});
    EXPECT_EQ(f.menus, QStringList{"README.md"});

    // Without a field (row scrolled away or gone) finishing cancels.
    f.pane->setRenamingPath(QStringLiteral("gone.txt"));
    EXPECT_EQ(f.pane->renameField(), nullptr);
    f.pane->finishRename();
    EXPECT_EQ(f.cancels, 1);
}

// A new tree while a row is under rename (the folder refreshed after a
// duplicate): the old rename row, which the list deletes only later, still
// paints from the tree it was made from.
TEST(ProjectExplorerTreePane, ARenameRowPaintsAfterTheTreeUnderItIsReplaced)
{
    PaneFixture f(treePaths, {projectRootFolderKey, "lib"});
    f.pane->show();
    f.pane->setRenamingPath(QStringLiteral("lib"));
    ASSERT_NE(f.pane->renameField(), nullptr);
    QPointer<QWidget> oldRow = f.pane->renameField()->parentWidget();
    ASSERT_NE(oldRow, nullptr);
    ProjectFileNodePtr refreshed = ProjectFileTreeBuilder::buildFromPaths(
        QStringList(treePaths) << "lib copy/main.dart", QStringLiteral("App"));
    auto index = std::make_shared<ProjectExplorerTreeIndex>(ProjectExplorerTreeIndex::fromTree(*refreshed));
    f.pane->setTree(refreshed, index);
    f.index = index;
    f.tree = refreshed; // the first tree's last owner outside the pane goes
    if (oldRow) {
        EXPECT_FALSE(oldRow->grab().isNull());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.keys().count("d:lib copy"), 1);
}

TEST(ProjectExplorerTreePane, SelectionScrollsIntoViewOrWaitsUntilItsRowExists)
{
    QStringList paths;
    for (int i = 0; i < 30; ++i)
        paths << QStringLiteral("a_%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    paths << "zz/deep.txt";
    PaneFixture f(paths);
    f.pane->show();
    QScrollBar* bar = f.pane->listView()->verticalScrollBar();

    // Clicking a file opens it; the selection that follows does not scroll.
    f.pane->tapRow(f.rowOf("f:a_29.txt"));
    f.pane->sessionSelectedPathChanged(QStringLiteral("a_29.txt"));
    EXPECT_EQ(bar->value(), 0);

    // Selected elsewhere (a tab): the row jumps into view.
    f.pane->sessionSelectedPathChanged(QStringLiteral("a_20.txt"));
    EXPECT_EQ(bar->value(), f.rowOf("f:a_20.txt") * 26);
    EXPECT_EQ(f.pane->lastSelectionRepaints(), 0); // neither row was in view

    // A file inside a collapsed folder stays pending until its row shows.
    f.pane->sessionSelectedPathChanged(QStringLiteral("zz/deep.txt"));
    f.frames.pumpFrames(1);
    EXPECT_EQ(f.pane->pendingScrollPath(), std::optional<QString>("zz/deep.txt"));
    f.pane->sessionExpandedPathsChanged({projectRootFolderKey, "zz"});
    f.frames.pumpFrames(1);
    EXPECT_FALSE(f.pane->pendingScrollPath());
    const int row = f.rowOf("f:zz/deep.txt");
    EXPECT_LE(bar->value(), row * 26);
    EXPECT_GE(bar->value() + f.pane->listView()->viewport()->height(), row * 26 + 26);
    EXPECT_EQ(bar->maximum(), int(f.pane->rows().size()) * 26 + 12 - f.pane->listView()->viewport()->height());
}

TEST(ProjectExplorerTreePane, SelectionChangeRepaintsAtMostTwoRows)
{
    PaneFixture f({"a.txt", "b.txt", "c.txt"}, {projectRootFolderKey}, QStringLiteral("a.txt"));
    f.pane->show();
    EXPECT_TRUE(f.pane->isRowSelected(f.rowOf("f:a.txt")));
    f.pane->sessionSelectedPathChanged(QStringLiteral("c.txt"));
    EXPECT_EQ(f.pane->lastSelectionRepaints(), 2);
    EXPECT_TRUE(f.pane->isRowSelected(f.rowOf("f:c.txt")));
    EXPECT_FALSE(f.pane->isRowSelected(f.rowOf("f:a.txt")));
    f.pane->sessionSelectedPathChanged(QStringLiteral("c.txt"));
    EXPECT_EQ(f.pane->lastSelectionRepaints(), 2); // the same path changes nothing
    f.pane->sessionSelectedPathChanged(std::nullopt);
    EXPECT_EQ(f.pane->lastSelectionRepaints(), 1);
}

TEST(ProjectExplorerTreePane, MarksReachFilesAndFolders)
{
    PaneFixture f(treePaths, {projectRootFolderKey, "lib"});
    f.pane->setMarks({{"lib", IdeDiagnosticMark::error}, {"lib/main.dart", IdeDiagnosticMark::error}});
    EXPECT_EQ(f.pane->rowMark(f.rowOf("d:lib")), IdeDiagnosticMark::error);
    EXPECT_EQ(f.pane->rowMark(f.rowOf("f:lib/main.dart")), IdeDiagnosticMark::error);
    EXPECT_EQ(f.pane->rowMark(f.rowOf("f:README.md")), IdeDiagnosticMark::none);
}

TEST(ExplorerErrorLabel, WaveRunsUnderTheVisibleTextOnly)
{
    const QFont font = ExplorerRowShell::labelFont(false);
    const QString shortName = QStringLiteral("a.dart");
    const double shortWidth = QFontMetricsF(font).horizontalAdvance(shortName);
    EXPECT_NEAR(ExplorerErrorLabel::underlineWidth(shortName, font, 200), shortWidth, 1e-6);
    const QString longName(80, QLatin1Char('w'));
    const double cut = ExplorerErrorLabel::underlineWidth(longName, font, 60);
    EXPECT_LE(cut, 60.0);
    EXPECT_GT(cut, 30.0);
    EXPECT_EQ(ExplorerErrorLabel::underlineWidth(longName, font, 0), 0.0);

    EXPECT_TRUE(ExplorerWavyUnderline::path(0, 3).isEmpty());
    const QPainterPath wave = ExplorerWavyUnderline::path(8, 3);
    EXPECT_NEAR(wave.boundingRect().left(), 0.0, 1e-9);
    EXPECT_NEAR(wave.boundingRect().right(), 8.0, 1e-9);
    EXPECT_EQ(wave.elementCount(), 1 + 3 * 3); // a move and three curves (3.5, 3.5, 1), three elements each
    EXPECT_LT(wave.pointAtPercent(0.15).y(), 1.5); // the first segment bulges upward
}

TEST(ExplorerRowShell, OnlyErrorsChangeTheLabelColour)
{
    EXPECT_EQ(ExplorerRowShell::labelColor(false, IdeDiagnosticMark::warning),
              ExplorerRowShell::labelColor(false, IdeDiagnosticMark::none));
    EXPECT_NE(ExplorerRowShell::labelColor(false, IdeDiagnosticMark::error),
              ExplorerRowShell::labelColor(false, IdeDiagnosticMark::none));
    EXPECT_EQ(ExplorerRowShell::labelFont(true).weight(), QFont::DemiBold);
}

TEST(ProjectExplorerTreePane, MenuKeysActOnTheRowTappedLastElseTheSelectedFile)
{
    PaneFixture f(treePaths, {projectRootFolderKey, "lib"}, QStringLiteral("lib/main.dart"));
    QStringList activated;
    QObject::connect(f.pane.get(), &ProjectExplorerTreePane::shortcutActivated,
                     [&](const QString& id, const ProjectExplorerTarget& target) { activated << id + " " + target.path; });
    const Qt::KeyboardModifiers primary = ShortcutActivator::primary(Qt::Key_D).qtModifiers();
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(f.pane.get(), &event);
        return event.isAccepted();
    };
    // Not without the focus.
    EXPECT_FALSE(press(Qt::Key_D, primary));
    f.pane->setFocus();
    // Nothing tapped yet: the selected file.
    EXPECT_TRUE(press(Qt::Key_D, primary));
    f.tapAt("d:test", 1000);
    EXPECT_TRUE(press(Qt::Key_Return));
    f.pane->secondaryTapRow(f.rowOf("f:README.md"), QPoint(5, 5));
    EXPECT_TRUE(press(Qt::Key_Backspace, primary));
    EXPECT_FALSE(press(Qt::Key_Backspace)) << "other keys are left to the parent";
    EXPECT_EQ(activated, (QStringList{"duplicate lib/main.dart", "rename test", "delete README.md"}));

    // The Enter that commits a rename field is the field's, also once the
    // panel has ended the rename.
    f.pane->show();
    QObject::connect(f.pane.get(), &ProjectExplorerTreePane::renameCommitted, [&] {
        if (QWidget* focused = f.pane->window()->focusWidget())
            focused->clearFocus();
        f.pane->setRenamingPath(std::nullopt);
    });
    f.pane->setRenamingPath(QStringLiteral("README.md"));
    ASSERT_NE(f.pane->renameField(), nullptr);
    QLineEdit* field = f.pane->renameField()->field()->lineEdit();
    field->setFocus();
    activated.clear();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(f.commits, QStringList{"README.md->README.md"});
    EXPECT_TRUE(activated.isEmpty());
    f.pane->setFocus();

    // The root and a rename in progress take none of them.
    activated.clear();
    f.tapAt("d:__project_root__", 5000);
    EXPECT_FALSE(press(Qt::Key_D, primary));
    f.tapAt("d:__project_root__", 5100); // expanded again
    f.pane->setRenamingPath(QStringLiteral("README.md"));
    f.tapAt("f:lib/main.dart", 9000);
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_TRUE(activated.isEmpty());
}
