/*
 * Runs the whole editor shell against a fake project and assistant, with the real session and
 * settings controllers from the shared app container. Each rebuild may queue disk work for a later
 * frame, so the tests change the fixture, rebuild, settle, and then read which calls were logged.
 * The layout tests instead read split passes and zone positions after events have drained.
 * Settings and session state outlive a single test, so several tests first set the layout order or
 * export path they depend on.
 */
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "model/ide/ide_session_split_layout.h"
#include "services/scrivel/frame_scheduler.h"
#include "support/fake_clock.h"
#include "widgets/project_editor_view/explorer/project_explorer_widget.h"
#include "widgets/project_editor_view/shell/ide_two_pane_split.h"
#include "view/project_editor_view/ai_file_diff_app_neighbours.h"
#include "view/project_editor_view/development_editor_app_neighbours.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

ProjectModel projectNamed(const QString& uid)
{
    ProjectModel project;
    project.uid = uid;
    project.name = QString();
    project.typeId = QString();
    return project;
}

// Supplies what a shell needs and records what it asks for. The shell gets the layout by reference
// and the neighbours point back here, so the tests declare the fixture before the shell or its
// window, which makes it the last to be destroyed.
struct ShellFixture {
    ManualFrameScheduler frames;
    IdeSessionSplitLayout layout;
    std::optional<ProjectModel> project = projectNamed("p1");
    bool loading = false;
    QList<FileModel> files;
    QStringList resolved;
    QStringList exported;

    // The shell's project and assistant, answering from the fixture's fields.
    class Neighbours final : public ProjectEditorShellProject, public ProjectEditorShellAssistant {
    public:
        explicit Neighbours(ShellFixture& fixture) : f(fixture) {}
        std::optional<ProjectModel> selectedProject() override { return f.project; }
        QCoro::Task<std::optional<QString>> resolveLinkedDiskPath(std::optional<ProjectModel> p) override
        {
            // A call without a project is logged as "none" instead of being skipped, so an
            // unwanted lookup still shows up in the list.
            f.resolved << (p ? p->uid : QStringLiteral("none"));
            // No linked folder is found, so a project with files goes on to the export step.
            co_return std::nullopt;
        }
        QCoro::Task<std::optional<QString>> ensureProjectExport(QList<FileModel>, QString id, QString name,
                                                                QString type) override
        {
            f.exported << id + u'|' + name + u'|' + type;
            co_return std::nullopt;
        }
        QCoro::Task<void> attachExportedFolder(QString, QString) override { co_return; }
        QList<FileModel> fileModels() override { return f.files; }
        bool isLoadingFiles() override { return f.loading; }

    private:
        ShellFixture& f;
    };

    ProjectEditorShellWidget::Dependencies dependencies()
    {
        // One object fills both roles, so the project and the assistant always answer from the
        // same fixture fields.
        auto both = std::make_shared<Neighbours>(*this);
        const std::shared_ptr<EditorControllers> controllers = editorAppControllers();
        return {both, both, controllers, aiFileDiffAppNeighbours(controllers),
                developmentEditorAreaAppNeighbours(controllers)};
    }
};

// Lets one round of shell work finish: the frame runs the callback queued for it, then draining
// the events carries on whatever that callback started.
void settle(ManualFrameScheduler& frames)
{
    frames.pumpFrames(1);
    drainEvents();
}

} // namespace

TEST(ProjectEditorShellWidget, DiskBootstrapRunsOncePerProjectAndWaitsForTheAssistantsFiles)
{
    // The session controller is shared between tests, so an export path stored earlier has to be
    // cleared before the bootstrap is observed.
    appContainer().read(ideSessionController).setLastExportPath(QString(), false);
    ShellFixture f;
    f.loading = true;
    ProjectEditorShellWidget shell(f.layout, f.dependencies());
    settle(f.frames);
    EXPECT_TRUE(f.resolved.isEmpty()); // never while the assistant loads files

    f.loading = false;
    shell.rebuild();
    shell.rebuild(); // a second request while one is queued is dropped
    settle(f.frames);
    EXPECT_EQ(f.resolved, QStringList{"p1"});
    EXPECT_EQ(shell.bootstrappedProjectId(), QString("p1"));
    EXPECT_EQ(shell.diskReadyProjectId(), QString("p1")); // no files: nothing to export, still marked

    shell.rebuild();
    settle(f.frames);
    EXPECT_EQ(f.resolved.size(), 1);

    // Another project runs its own check once; nameless and typeless
    // projects export as "project" of type "flutter_app".
    f.project = projectNamed("p2");
    FileModel file;
    file.path = "lib/main.dart";
    f.files = {file};
    shell.rebuild();
    settle(f.frames);
    // The second round has the same project and files, so p2 must still appear only once in both
    // lists below.
    shell.rebuild();
    settle(f.frames);
    EXPECT_EQ(f.resolved, (QStringList{"p1", "p2"}));
    EXPECT_EQ(f.exported, QStringList{"p2|project|flutter_app"});
    EXPECT_FALSE(shell.isExporting());
}

// The project cleared while the screen stays shown (the assistant still
// holds its files) is no project to export: nothing is asked of the disk.
TEST(ProjectEditorShellWidget, AClearedProjectUnderAShownScreenIsNotExported)
{
    appContainer().read(ideSessionController).setLastExportPath(QString(), false);
    ShellFixture f;
    FileModel file;
    file.path = "lib/main.dart";
    f.files = {file};
    QWidget window;
    auto* shell = new ProjectEditorShellWidget(f.layout, f.dependencies(), &window);
    window.show();
    settle(f.frames);
    // This first export is the baseline: the lists must not grow beyond it once the project is
    // cleared.
    ASSERT_EQ(f.exported, QStringList{"p1|project|flutter_app"});

    f.project.reset();
    // Several rounds are run so that a request repeated on a later rebuild would be caught too.
    for (int i = 0; i < 3; ++i) {
        shell->rebuild();
        settle(f.frames);
    }
    EXPECT_EQ(f.exported, QStringList{"p1|project|flutter_app"});
    EXPECT_EQ(f.resolved, QStringList{"p1"});
    EXPECT_FALSE(shell->isExporting());
}

TEST(ProjectEditorShellWidget, DrawsTheZonesInTheChosenOrderWithTheDefaultWidths)
{
    auto& settings = appContainer().read(ideSettingsController);
    ShellFixture f;
    QWidget window;
    window.resize(1000, 700);
    auto* shell = new ProjectEditorShellWidget(f.layout, f.dependencies(), &window);
    // The window has no layout to size its child, so the shell gets its geometry by hand.
    shell->setGeometry(0, 0, 1000, 700);
    window.show();
    drainEvents();
    EXPECT_EQ(shell->mode(), IdeWorkspaceLayoutMode::explorerEditorAi);
    // At 1000 px the assistant takes a quarter, 250, and the explorer a fifth, 200.
    EXPECT_DOUBLE_EQ(shell->outerSplit()->lastPass().trailing, 250);
    EXPECT_DOUBLE_EQ(shell->innerSplit()->lastPass().leading, 200);

    using Z = IdeLayoutZoneId;
    // The last order is the one the shell started with, so the shared setting ends as it began.
    for (const QList<Z>& order : QList<QList<Z>>{{Z::ai, Z::editor, Z::explorer}, {Z::editor, Z::ai, Z::explorer},
                                                {Z::explorer, Z::ai, Z::editor}, {Z::explorer, Z::editor, Z::ai}}) {
        settings.setLayoutOrder(order);
        drainEvents();
        const QList<QWidget*> zones = shell->zonesInDrawingOrder();
        ASSERT_EQ(zones.size(), 3);
        // Starting at -1 lets the first zone sit at x = 0 while each comparison stays strict.
        int previousX = -1;
        for (QWidget* zone : zones) {
            ASSERT_NE(zone, nullptr);
            ASSERT_TRUE(zone->isVisible());
            // Zones sit inside nested splits with their own coordinates, so positions are
            // comparable only after mapping to the window.
            const int x = zone->mapTo(&window, QPoint(0, 0)).x();
            EXPECT_GT(x, previousX) << toText(shell->mode()).toStdString();
            previousX = x;
        }
    }
}

TEST(ProjectEditorShellWidget, CollapsingTheExplorerStoresItsWidthAndExpandingRestoresIt)
{
    auto& session = appContainer().read(ideSessionController);
    // The explorer must be the inner split's leading pane, because the drag and the widths below
    // are read from there.
    appContainer().read(ideSettingsController).setLayoutOrder({IdeLayoutZoneId::explorer, IdeLayoutZoneId::editor,
                                                               IdeLayoutZoneId::ai});
    ShellFixture f;
    QWidget window;
    window.resize(1000, 700);
    auto* shell = new ProjectEditorShellWidget(f.layout, f.dependencies(), &window);
    shell->setGeometry(0, 0, 1000, 700);
    window.show();
    drainEvents();
    // The explorer goes from its first width of 200 to 260, a value that a reset to the default
    // could not produce by chance.
    shell->innerSplit()->dragBy(60);
    ASSERT_DOUBLE_EQ(shell->innerSplit()->lastPass().leading, 260);

    session.toggleExplorerPanelCollapsed();
    drainEvents();
    EXPECT_DOUBLE_EQ(shell->innerSplit()->lastPass().leading, 0);
    EXPECT_FALSE(shell->innerSplit()->handle()->isVisible());
    ASSERT_TRUE(session.preCollapseExplorerWidth());
    EXPECT_DOUBLE_EQ(*session.preCollapseExplorerWidth(), 260);

    // Expanding reads the stored width back, and the second toggle also leaves the shared session
    // unfolded for later tests.
    session.toggleExplorerPanelCollapsed();
    drainEvents();
    EXPECT_DOUBLE_EQ(shell->innerSplit()->lastPass().leading, 260);
    EXPECT_TRUE(shell->explorer()->isVisible());
}

TEST(ProjectEditorShellWidget, ShrinkingTheWindowLeavesTheEditorTheRoomItHasWhenOpenedThere)
{
    appContainer().read(ideSettingsController).setLayoutOrder({IdeLayoutZoneId::explorer, IdeLayoutZoneId::editor,
                                                               IdeLayoutZoneId::ai});
    const auto zoneWidths = [](ProjectEditorShellWidget* shell) {
        QList<int> widths;
        for (QWidget* zone : shell->zonesInDrawingOrder())
            widths << zone->width();
        return widths;
    };
    // A real layout makes the shell follow every window resize, which the shrinking case needs.
    // Adding the shell to it also makes the window its owner, so the returned pointer is valid
    // only while the window lives.
    const auto openAt = [](QWidget& window, ShellFixture& f, QSize size) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* shell = new ProjectEditorShellWidget(f.layout, f.dependencies());
        layout->addWidget(shell);
        window.resize(size);
        window.show();
        drainEvents();
        return shell;
    };
    ShellFixture small;
    QWidget smallWindow;
    const QList<int> opened = zoneWidths(openAt(smallWindow, small, {1024, 680}));

    // A second fixture brings its own split layout, so widths kept by the small shell cannot reach
    // this one.
    ShellFixture large;
    QWidget window;
    ProjectEditorShellWidget* shell = openAt(window, large, {1920, 1080});
    window.resize(1024, 680);
    drainEvents();
    const QList<int> shrunk = zoneWidths(shell);
    ASSERT_EQ(shrunk.size(), 3);
    // Widget widths are whole pixels while the splits compute in fractions, so one pixel of
    // difference is allowed.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(shrunk[i], opened[i], 1) << "zone " << i;
    // At 1024 px the side panels take about 205 and 256; with 26 px of gaps and margin gone,
    // roughly 537 remain for the editor.
    EXPECT_GT(shrunk[1], 500) << "the editor";
}

TEST(ProjectEditorShellWidget, CtrlIUnfoldsTheAssistantWhenItIsFoldedAway)
{
    auto& session = appContainer().read(ideSessionController);
    ShellFixture f;
    ProjectEditorShellWidget shell(f.layout, f.dependencies());
    shell.resize(1200, 700);
    shell.show();
    // Qt's window shortcuts fire only in the active window, so the shell is activated before any
    // key is sent.
    QApplication::setActiveWindow(&shell);
    settle(f.frames);
    // The key press is meaningful only from a known state, and the session is shared, so the test
    // stops here if the panel is already folded.
    ASSERT_FALSE(session.aiPanelCollapsed());
    // Shown: the panel's own binding takes the key, the shell's stays out of it.
    QTest::keyClick(&shell, Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(session.aiPanelCollapsed());

    // Folding goes through the session and not the keyboard, so the next key press is tested on
    // its own.
    session.toggleAiPanelCollapsed();
    settle(f.frames);
    ASSERT_TRUE(session.aiPanelCollapsed());
    QTest::keyClick(&shell, Qt::Key_I, Qt::ControlModifier);
    settle(f.frames);
    EXPECT_FALSE(session.aiPanelCollapsed());
    EXPECT_TRUE(shell.assistant()->isVisible());
}
