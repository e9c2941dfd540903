#include "widgets/project_editor_view/explorer/project_explorer_widget.h"

#include "support/fake_clock.h"
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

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

void waitForTree(ProjectExplorerWidget& explorer)
{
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
    auto* explorer = new ProjectExplorerWidget(filesAt({"lib/main.dart"}), false, &window);
    explorer->setGeometry(0, 0, 200, 600);
    window.show();
    EXPECT_TRUE(explorer->showsHeaderButtons());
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
    ProjectExplorerWidget one(filesAt({"main.dart"}), false);
    waitForTree(one);
    EXPECT_EQ(one.fileCountText(), "1 files");

    ProjectExplorerWidget explorer(filesAt({"lib/main.dart", "lib/src/a.dart", "README.md"}), false);
    waitForTree(explorer);
    EXPECT_EQ(explorer.fileCountText(), "3 files");
    ASSERT_NE(explorer.pane(), nullptr);
    EXPECT_EQ(explorer.hintText(), "");
    EXPECT_GE(explorer.pane()->rows().size(), 2u);

    ProjectExplorerWidget creating({}, true);
    EXPECT_EQ(creating.hintText(), "Creating Flutter project…");
}
