/*
 * Checks how the mode bar turns the project, the signed-in user and the route stack into labels
 * and gates, first on the computed content alone and then on a live widget with a real click.
 */
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <gtest/gtest.h>

#include <QToolButton>

namespace {

// One owner and one editor, so the tests switch roles by changing only the signed-in id.
ProjectModel webProject()
{
    ProjectModel project;
    project.uid = QStringLiteral("p1");
    project.name = QStringLiteral("Shop");
    project.typeId = QStringLiteral("web_basic");
    project.ownerUid = QStringLiteral("own");
    project.memberRoles = {{QStringLiteral("own"), QStringLiteral("owner")}, {QStringLiteral("ed"), QStringLiteral("edit")}};
    return project;
}

} // namespace

TEST(IdeSessionModeBar, BackLabelPublishGateFirebaseAndSupportDot)
{
    IdeSessionModeBarInputs inputs;
    inputs.project = webProject();
    inputs.title = QStringLiteral("Shop");
    // The screen is the last route; the one before it supplies the "Projects" label.
    inputs.routeStack = {QStringLiteral("/DashboardView"), QStringLiteral("/ProjectEditorView")};

    inputs.signedInUid = QStringLiteral("own");
    IdeSessionModeBarContent owner = IdeSessionModeBarContent::from(inputs);
    EXPECT_EQ(owner.backLabel, "Projects");
    EXPECT_EQ(owner.backTooltip, "Back to Projects");
    EXPECT_TRUE(owner.publishEnabled);
    EXPECT_EQ(owner.publishTooltip, "Publish & distribute");
    EXPECT_FALSE(owner.showsFirebase); // a web project
    EXPECT_FALSE(owner.supportUnread);

    inputs.signedInUid = QStringLiteral("ed");
    inputs.supportUnread = true;
    IdeSessionModeBarContent member = IdeSessionModeBarContent::from(inputs);
    EXPECT_FALSE(member.publishEnabled);
    EXPECT_EQ(member.publishTooltip, "Ask the owner of this project to publish");
    EXPECT_TRUE(member.supportUnread);

    // Only the type changes, so the Firebase entry depends on it and not on the role.
    inputs.project->typeId = QStringLiteral("flutter_app");
    EXPECT_TRUE(IdeSessionModeBarContent::from(inputs).showsFirebase);

    // Without a project, the actions go even though a user is still signed in.
    inputs.project.reset();
    IdeSessionModeBarContent none = IdeSessionModeBarContent::from(inputs);
    EXPECT_FALSE(none.showsProjectActions);
    EXPECT_FALSE(none.showsFirebase);
}

TEST(IdeSessionModeBar, DimmedPublishDoesNothingWhenPressed)
{
    int published = 0;
    IdeSessionModeBarWidget bar{editorAppControllers()};
    QObject::connect(&bar, &IdeSessionModeBarWidget::publishRequested, [&] { ++published; });
    IdeSessionModeBarInputs inputs;
    inputs.project = webProject();
    inputs.signedInUid = QStringLiteral("ed");
    bar.setInputs(inputs);
    bar.publishButton()->click();
    EXPECT_EQ(published, 0);
    // The same button and connection now publish, which proves that the silence before came from
    // the role and not from a signal that was never connected.
    inputs.signedInUid = QStringLiteral("own");
    bar.setInputs(inputs);
    bar.publishButton()->click();
    EXPECT_EQ(published, 1);
}
