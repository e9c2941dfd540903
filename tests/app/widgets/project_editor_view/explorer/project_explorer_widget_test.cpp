/*
 * Drives the project explorer widget through its public surface: header layout, file count, hints,
 * row marks and the handover of a listing to a worker. File models go in by constructor or
 * setFiles, the tree is built off the UI thread, and waitForTree pumps the thread pool and the
 * event loop until the result has arrived. Controllers come from the shared application container,
 * so diagnostics and expanded folders set by a test outlive its widgets and have to be put back.
 */
#include "widgets/project_editor_view/explorer/project_explorer_widget.h"

#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/find_in_files_controller/controller_find_in_files.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "services/ide/ide_keymap.h"
#include "services/project/flutter_project_scaffold_helper.h"
#include "support/fake_clock.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/project_editor_view/editor/development_editor_panels.h"
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QThreadPool>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Only the path is filled in; the other fields keep their defaults.
QList<FileModel> filesAt(const QStringList& paths)
{
    QList<FileModel> files;
    for (const QString& path : paths) {
        FileModel file;
        file.path = path;
        files << file;
    }
    return files;
}

// An ASSERT in a helper leaves the helper, not the test that called it. That is why a caller about
// to use the pane checks it for null itself.
void waitForTree(ProjectExplorerWidget& explorer)
{
    // Waiting for the pool lets the worker finish, and draining events lets its result reach the
    // UI thread; either one alone could leave the tree out of date. With 200 rounds of at most 50
    // ms in the pool, a stuck build fails after about ten seconds of waiting instead of hanging.
    for (int i = 0; i < 200 && !explorer.treeIsCurrent(); ++i) {
        QThreadPool::globalInstance()->waitForDone(50);
        drainEvents();
    }
    ASSERT_TRUE(explorer.treeIsCurrent());
}

} // namespace

TEST(ProjectExplorerWidget, HeaderButtonsNeedFifteenPercentOfTheWindowElseAMenu)
{
    QWidget window;
    window.resize(1000, 600);
    // The window is the parent and deletes the explorer, so there is no delete here. Its width
    // also matters, since the header's limit is a share of it.
    auto* explorer = new ProjectExplorerWidget(editorAppControllers(), filesAt({"lib/main.dart"}), false, &window);
    explorer->setGeometry(0, 0, 200, 600);
    window.show();
    EXPECT_TRUE(explorer->showsHeaderButtons());
    // Fifteen percent of 1000 is 150, and headerHeight is added to that. One pixel below the sum
    // the buttons give way to the menu; at the sum itself they are shown.
    explorer->resize(150 + ProjectExplorerWidget::headerHeight - 1, 600);
    EXPECT_FALSE(explorer->showsHeaderButtons());
    explorer->resize(150 + ProjectExplorerWidget::headerHeight, 600);
    EXPECT_TRUE(explorer->showsHeaderButtons());
    // Too narrow for the whole row: the file count goes rather than show clipped.
    EXPECT_EQ(explorer->fileCountText(), "");
    explorer->resize(400, 600);
    EXPECT_EQ(explorer->fileCountText(), "1 files");
}

TEST(ProjectExplorerWidget, ShowsTheEditorsFilesWithTheirCountOffTheUiThread)
{
    ProjectExplorerWidget one(editorAppControllers(), filesAt({"main.dart"}), false);
    waitForTree(one);
    EXPECT_EQ(one.fileCountText(), "1 files");

    ProjectExplorerWidget explorer(editorAppControllers(), filesAt({"lib/main.dart", "lib/src/a.dart", "README.md"}), false);
    waitForTree(explorer);
    EXPECT_EQ(explorer.fileCountText(), "3 files");
    ASSERT_NE(explorer.pane(), nullptr);
    EXPECT_EQ(explorer.hintText(), "");
    // The root row and at least one child; the exact number depends on which folders the shared
    // session has expanded.
    EXPECT_GE(explorer.pane()->rows().size(), 2u);

    // An empty listing with the creating flag set shows the progress hint, so no tree is waited
    // for.
    ProjectExplorerWidget creating(editorAppControllers(), {}, true);
    EXPECT_EQ(creating.hintText(), "Creating Flutter project…");
}

// A listing too large to filter on the UI thread is filtered and sorted by
// the tree's worker: the same paths in the same order as the small path, and
// the count follows once the tree is built.
TEST(ProjectExplorerWidget, ALargeListingIsFilteredAndSortedOnTheWorkerLikeASmallOne)
{
    QStringList paths;
    // Counting down gives input that is not sorted, spread over 37 folders; the first path is
    // lib/part7/file7000.dart.
    for (int i = 7000; i > 0; --i)
        paths << QStringLiteral("lib/part%1/file%2.dart").arg(i % 37).arg(i);
    paths << "lib\\windows\\style.dart" << ".orvane/state.json" << "README.md";
    ProjectExplorerWidget explorer(editorAppControllers(), filesAt(paths), false);
    waitForTree(explorer);
    // The helper runs here directly on the same paths, so the comparison covers the order as well
    // as the content. Of 7003 paths only the one under .orvane drops out, and the one with
    // backslashes still counts.
    const QStringList expected = FlutterProjectScaffoldHelper::explorerPaths(paths, false, {});
    ASSERT_EQ(expected.size(), 7002); // the hidden folder's file is left out
    EXPECT_EQ(explorer.explorerPaths(), expected);
    // The header leaves the count out when it is too narrow, so the widget is widened before the
    // text is read.
    explorer.resize(800, 600);
    EXPECT_EQ(explorer.fileCountText(), "7002 files");

    // A small listing that comes while a large one is still being filtered
    // wins: the large one's result, when it lands, is of older paths.
    paths << "lib/extra.dart";
    explorer.setFiles(filesAt(paths), false);
    explorer.setFiles(filesAt({"lib/main.dart"}), false);
    // Read before any event is processed: a small listing is in place as soon as setFiles returns.
    EXPECT_EQ(explorer.explorerPaths(), QStringList{"lib/main.dart"});
    waitForTree(explorer);
    // The current tree can be ready while the older job still runs. Waiting for the whole pool and
    // then processing events makes the late result arrive here, where the next checks would notice
    // if it replaced the newer paths.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(explorer.explorerPaths(), QStringList{"lib/main.dart"});
    EXPECT_EQ(explorer.fileCountText(), "1 files");
}

TEST(ProjectExplorerWidget, HeaderHintsTakeTheirShortcutsFromTheKeyMap)
{
    ProjectExplorerWidget explorer(editorAppControllers(), filesAt({"lib/main.dart"}), false);
    QStringList tooltips;
    for (const IdePanelHeaderIconButton* button : explorer.findChildren<IdePanelHeaderIconButton*>())
        tooltips << button->toolTip();
    // Made without a parent, so the unique_ptr owns the button. It is not a child of the explorer,
    // which is why its tooltip is added separately.
    const std::unique_ptr<IdePanelHeaderIconButton> search(makeDevelopmentEditorSearchButton(appContainer().read(findInFilesController), nullptr));
    tooltips << search->toolTip();
    EXPECT_TRUE(tooltips.contains(
        "Format & cleanup all Dart files (" + IdeKeymap::primaryModifierShortcut(Qt::Key_L, true, true) + ")"));
    EXPECT_TRUE(tooltips.contains("Find in files (" + IdeKeymap::shortcutLabelFor(IdeKeyBindingId::findInFiles) + ")"));
    // The checks above build their expected text with the key map itself, so a wrong label there
    // would match on both sides. These literals pin the real wording on hosts with Ctrl-style
    // labels.
    if (hostShortcutPlatform() == ShortcutPlatform::other) {
        EXPECT_TRUE(tooltips.contains("Format & cleanup all Dart files (Ctrl+Alt+Shift+L)")) << tooltips.join(", ").toStdString();
        EXPECT_TRUE(tooltips.contains("Find in files (Ctrl+Shift+F)"));
        for (const QString& tooltip : tooltips) {
            for (const QString symbol : {"⌘", "⇧", "⌥", "⌃"})
                EXPECT_FALSE(tooltip.contains(symbol)) << tooltip.toStdString();
        }
    }
}

TEST(ProjectExplorerWidget, RowMarksFollowTheAnalyzersErrorsAsTheyArrive)
{
    auto& analyzer = appContainer().read(analyzerController);
    auto& session = appContainer().read(ideSessionController);
    // Diagnostics that came before the explorer was opened.
    analyzer.setDiagnostics({{"lib/src/a.dart", 2, 1, "Undefined name 'x'.", "error", 3, "dart"}});
    // A mark can only be read from a row that exists, so both folders are expanded to give the
    // nested file a row.
    session.expandAllFolders({"lib", "lib/src"});
    ProjectExplorerWidget explorer(editorAppControllers(), filesAt({"lib/main.dart", "lib/src/a.dart", "README.md"}), false);
    waitForTree(explorer);
    ProjectExplorerTreePane* pane = explorer.pane();
    ASSERT_NE(pane, nullptr);
    // Rows are read afresh on each call, but the pane pointer is captured once, so the lambda
    // relies on the explorer keeping the same pane.
    const auto marks = [pane] {
        QStringList marked;
        for (int row = 0; row < int(pane->rows().size()); ++row) {
            if (pane->rowMark(row) == IdeDiagnosticMark::error)
                marked << pane->rows()[size_t(row)].listKey();
        }
        return marked;
    };
    // An error also marks the folders above its file, but not the project root, whose row is
    // absent from the list.
    EXPECT_EQ(marks(), (QStringList{"d:lib", "d:lib/src", "f:lib/src/a.dart"}));

    // The error moves to another file; the fixed one keeps only a warning.
    analyzer.setDiagnostics({{"lib/main.dart", 1, 1, "Expected ';'.", "error", 1, "dart"},
                             {"lib/src/a.dart", 2, 1, "Unused import.", "warning", 3, "dart"}});
    // No events are drained after setDiagnostics, so the new marks have to be readable at once.
    // lib/src loses its mark because only a warning is left below it, while lib keeps one for
    // main.dart.
    EXPECT_EQ(marks(), (QStringList{"d:lib", "f:lib/main.dart"}));

    // Warnings and information mark nothing.
    analyzer.setDiagnostics({{"README.md", 1, 1, "Heading level skipped.", "warning", 1, "md"},
                             {"lib/main.dart", 1, 1, "Prefer const.", "info", 1, "dart"}});
    EXPECT_EQ(marks(), QStringList());

    analyzer.setDiagnostics({{"lib\\main.dart", 1, 1, "Expected ';'.", "error", 1, "dart"}});
    EXPECT_EQ(marks(), (QStringList{"d:lib", "f:lib/main.dart"})); // a path with backslashes still finds its row
    analyzer.clear();
    EXPECT_EQ(marks(), QStringList());
    // The session is shared with other tests, so the folders expanded above are closed again.
    session.collapseAllFolders();
}
