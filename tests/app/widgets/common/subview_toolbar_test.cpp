// The split toolbar's geometry in both modes, and the sub-view toolbar: its
// frame, the centre element's place and a back button that follows the
// navigator's mirror.

#include "kit_widget_test_support.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/project_controller/controller_project.h"
#include "infra/navigation/back_destination_source.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"
#include "widgets/common/toolbar/orvane_mac_os_split_toolbar.h"
#include "widgets/common/toolbar/orvane_toolbar_back_button.h"
#include "widgets/common/toolbar/orvane_desktop_title_bar_drag_region.h"

#include "support/current_project_fakes.h"
#include "support/fake_clock.h"
#include "support/navigator_fakes.h"

#include <QTest>

namespace {

// A widget that asks for the given size and may be given less.
class Sized final : public QWidget {
public:
    explicit Sized(QSize hint) : m_hint(hint) {}
    // Only a hint is given and no minimum, so a layout may shrink the widget. The narrow case
    // below relies on it: the title asks for 120 px and gets 50.
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

QWidget* box(int width, int height)
{
    return new Sized(QSize(width, height));
}

TEST(OrvaneMacOsSplitToolbar, LaysOutAroundTheWindowButtons)
{
    EXPECT_EQ(OrvaneMacOsSplitToolbar::platformWindowButtonsReserve(), 0) << "this window has its own title bar";

    struct Case {
        bool singleRow;
        int reserve;
        int width;
        QRect leading, main, title;
    };
    const std::vector<Case> cases = {
        // Two lines: main content across the top line, leading element below on the left.
        {false, 78, 800, {8, 32, 80, 26}, {78, 12, 722, 34}, {98, 35, 120, 20}},
        {false, 0, 800, {8, 32, 80, 26}, {0, 12, 800, 34}, {98, 35, 120, 20}},
        // One line: gap 8, leading, gap 10, title, then the main content.
        {true, 78, 800, {86, 16, 80, 26}, {296, 12, 504, 34}, {176, 19, 120, 20}},
        {true, 0, 800, {8, 16, 80, 26}, {218, 12, 582, 34}, {98, 19, 120, 20}},
        // Short of room the title shrinks first.
        {true, 78, 226, {86, 16, 80, 26}, {226, 12, 0, 34}, {176, 19, 50, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.singleRow << " " << c.reserve << " " << c.width);
        QWidget* leading = box(80, 26);
        auto* main = new QWidget;
        QWidget* title = box(120, 20);
        OrvaneMacOsSplitToolbar toolbar(leading, main, title, c.singleRow);
        // The platform's own reserve is 0 here, so it is set by hand to lay out the 78 px cases as
        // well.
        toolbar.setWindowButtonsReserve(c.reserve);
        toolbar.resize(c.width, 58);
        toolbar.show();
        drainEvents();
        EXPECT_EQ(leading->geometry(), c.leading);
        EXPECT_EQ(main->geometry(), c.main);
        EXPECT_EQ(title->geometry(), c.title);
    }
}

// Stands in for the navigator's state. The fields are public so that a test can fill them without
// a signal; set replaces both before it emits changed once, so a listener does not see the new
// stack with the old project name.
class Mirror final : public BackDestinationSource {
public:
    QStringList routeStack() const override { return stack; }
    std::optional<QString> selectedProjectName() const override { return project; }
    void set(QStringList newStack, std::optional<QString> newProject)
    {
        stack = std::move(newStack);
        project = std::move(newProject);
        Q_EMIT changed();
    }
    QStringList stack;
    std::optional<QString> project;
};

TEST(OrvaneDashboardSubviewToolbar, FrameCentreAndTrailingActions)
{
    TextHeightScope text;
    Mirror mirror;
    QWidget* centre = box(200, 30);
    QWidget* action = box(60, 34);
    OrvaneDashboardSubviewToolbar toolbar([] {}, mirror, centre, {action}, ThemeHelper::panel);
    toolbar.resize(1000, 100);
    toolbar.show();
    drainEvents();

    // The toolbar was resized to 100 px, so 58 is a height it holds on its own.
    EXPECT_EQ(toolbar.height(), 58);
    EXPECT_EQ(toolbar.splitToolbar()->geometry(), QRect(0, 0, 1000 - 24, 58)) << "24 px kept free on the right";
    const QRect row = toolbar.mainRow()->geometry();
    EXPECT_EQ(row, QRect(0, 12, 976, 34));
    EXPECT_EQ(action->geometry().right(), row.width() - 1) << "trailing actions end the row";
    // The free width before them moves the window.
    auto* dragRegion = toolbar.mainRow()->findChild<OrvaneDesktopTitleBarDragRegion*>();
    ASSERT_NE(dragRegion, nullptr);
    // The 60 px action starts at 976 - 60 = 916, and the drag region fills columns 0 to 915 before
    // it.
    EXPECT_EQ(dragRegion->geometry(), QRect(0, 0, action->geometry().left(), 34));
    // 388 - 39 = 349 from the left and (34 - 30) / 2 = 2 from the top, which puts the centre
    // element within the drag region's columns.
    EXPECT_EQ(centre->geometry(), QRect((976 - 200) / 2 - 39, 2, 200, 30)) << "centred, 39 px to the left";
    // Column 990 is in the 24 px strip beside the split toolbar, 976 to 999, which the panel
    // colour must fill too.
    EXPECT_TRUE(sameColour(renderOn(&toolbar, ThemeHelper::surface).pixelColor(990, 5), ThemeHelper::panel.toQColor()));
}

TEST(OrvaneDashboardSubviewToolbar, BackButtonFollowsTheMirror)
{
    TextHeightScope text;
    Mirror mirror;
    int backs = 0;
    // Filled before the toolbar is built and without a signal, so the first label has to come from
    // a reading at construction.
    mirror.stack = {QStringLiteral("/BillingView")};
    OrvaneDashboardSubviewToolbar toolbar([&] { ++backs; }, mirror);
    OrvaneToolbarBackButton* back = toolbar.backButton();
    EXPECT_EQ(back->label(), QStringLiteral("Projects"));
    EXPECT_EQ(back->toolTip(), QStringLiteral("Back to Projects"));

    // The label comes from the entry under the top one. Here that is the editor, shown by the
    // project's name with its outer spaces trimmed.
    mirror.set({QStringLiteral("/DashboardView"), QStringLiteral("/ProjectEditorView"), QStringLiteral("/PublishView")},
               QStringLiteral(" Aurora Shop "));
    EXPECT_EQ(back->label(), QStringLiteral("Aurora Shop"));
    EXPECT_EQ(back->toolTip(), QStringLiteral("Back to Aurora Shop"));
    // An empty name counts as no name, and the label falls back to the editor's own.
    mirror.set(mirror.stack, QStringLiteral(""));
    EXPECT_EQ(back->toolTip(), QStringLiteral("Back to Editor"));

    toolbar.resize(800, 58);
    toolbar.show();
    drainEvents();
    QTest::mouseClick(back, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(backs, 1);

}

TEST(OrvaneDashboardSubviewToolbar, BackLabelsFromTheNavigatorsMirror)
{
    TextHeightScope text;
    ControllerNavigator navigator(fakeNavigatorNeighbours());
    FakeCurrentProject neighbours;
    ControllerProject project(neighbours.dependencies()); // no project selected
    NavigatorBackDestinationSource source(navigator, project);
    OrvaneDashboardSubviewToolbar toolbar([] {}, source);
    auto tooltip = [&] { return toolbar.backButton()->toolTip(); };

    EXPECT_EQ(tooltip(), "Back to Projects") << "only the start view is mirrored";
    navigator.goToDashboardView(nullptr);
    navigator.goToBillingView(nullptr);
    EXPECT_EQ(tooltip(), "Back to Projects");
    // With the editor on top the label does not name it; it becomes the back target once the
    // support view is opened above it.
    navigator.goToProjectEditorView(nullptr);
    EXPECT_EQ(tooltip(), "Back to Projects") << "the editor's own toolbar";
    navigator.goToSupportView(nullptr);
    EXPECT_EQ(tooltip(), "Back to Editor") << "a screen above the editor, no project selected";
    navigator.goToPublishView(nullptr);
    EXPECT_EQ(tooltip(), "Back to Support");
    // The sales team view ends up under the feedback view and has no label, so the general
    // Projects is used.
    navigator.goToSalesTeamView(nullptr);
    navigator.goToFeedbackView(nullptr);
    EXPECT_EQ(tooltip(), "Back to Projects") << "a route without a label of its own";

    // Over the application's source, the wizard's back bar reads the application's navigator.
    ControllerNavigator& appNavigator = appContainer().read(navigatorController);
    // This bar reads the application's source, so the moves below are made on the navigator from
    // appContainer and not on the local one above.
    OrvaneToolbarBackBar bar([] {}, NavigatorBackDestinationSource::application());
    appNavigator.goToProjectEditorView(nullptr);
    appNavigator.goToCreateProjectView(nullptr);
    EXPECT_EQ(bar.backButton()->toolTip(), "Back to Editor");
    appNavigator.goToFirstView(nullptr);
    EXPECT_EQ(bar.backButton()->toolTip(), "Back to Projects");
}

} // namespace

