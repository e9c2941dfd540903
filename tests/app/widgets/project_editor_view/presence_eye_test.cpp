/*
 * Runs the presence eye and its dialog against the application's own presence session instead of a
 * fake one. The fixture joins project p1 before each test and leaves it afterwards, and the
 * widgets read the same controllers through presenceSources(), so the member joined by the fixture
 * is the one they count and list. Other project ids, such as p2, stand for a project with nobody
 * in it.
 */
#include "widgets/project_editor_view/project_editor_presence_eye_widget.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/project_editor_presence_controller/controller_project_editor_presence.h"
#include "model/project/project_model.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/message_capture.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

ProjectEditorPresenceSources presenceSources()
{
    return {appContainer().read(projectEditorPresenceController), appContainer().read(controllerAccount)};
}

// The application's presence session for "p1", as "Ana" editing; stopped again
// at the end. Without a document store the writes fail (and are printed), so
// the only member is the local one.
class PresenceEye : public ::testing::Test {
protected:
    PresenceEye()
    {
        ProjectModel project;
        project.uid = "p1";
        runTask(presence.startSession("Ana", true, true, QString("me"), project));
    }
    ~PresenceEye() override { runTask(presence.stopSession()); }

    QStringList texts(QWidget* root, const QString& name) const
    {
        // findChildren searches all descendants by object name, so no match gives an empty list
        // and a comparison with the expected texts fails cleanly.
        QStringList out;
        for (QLabel* label : root->findChildren<QLabel*>(name))
            out << label->text();
        return out;
    }

    // As a member this is constructed before the constructor body starts the session and destroyed
    // after the destructor body stops it, so it is alive during both.
    MessageCapture quiet;
    ControllerProjectEditorPresence& presence = appContainer().read(projectEditorPresenceController);
};

} // namespace

TEST_F(PresenceEye, CountsTheLocalUserAndSaysHowManyPeople)
{
    ProjectEditorPresenceEyeWidget none(presenceSources());
    EXPECT_TRUE(none.isHidden());
    EXPECT_EQ(none.maximumSize(), QSize(0, 0));

    ProjectEditorPresenceEyeWidget eye(presenceSources(), "p1");
    // A Qt widget without a parent starts out hidden, so this holds because the eye shows itself
    // once it has a project id.
    EXPECT_FALSE(eye.isHidden());
    EXPECT_EQ(eye.count(), 1) << "counted before any stream event";
    EXPECT_EQ(eye.toolTip(), "1 person in this project");
    EXPECT_EQ(ProjectEditorPresenceEyeWidget::tooltipFor(0), "0 people in this project");
    EXPECT_EQ(ProjectEditorPresenceEyeWidget::tooltipFor(3), "3 people in this project");

    // The running session belongs to p1, so under another id the count drops from 1 to 0 at once,
    // without an event loop turn.
    eye.setProjectId("elsewhere");
    EXPECT_EQ(eye.count(), 0);
}

TEST_F(PresenceEye, TheDialogListsPeopleAndOffersOpenIdeOnlyWhenGiven)
{
    QWidget window;
    window.resize(1000, 700);
    window.show();
    drainEvents();

    OrvaneModalRoute* list = openAppDialog(&window, [](OrvaneModalRoute& route) {
        // The empty function stands for no action to offer, and the dialog then leaves the button
        // out instead of disabling it.
        return buildProjectEditorPresenceDialog(route, presenceSources(), {}, "p1");
    });
    ASSERT_NE(list, nullptr);
    drainEvents();
    EXPECT_EQ(texts(list, "presenceRow.name"), QStringList{"Ana"});
    EXPECT_EQ(texts(list, "presenceRow.detail"), QStringList{"Editing · Support from Orvane team"});
    EXPECT_EQ(list->findChild<QPushButton*>("presenceDialog.openIde"), nullptr);
    list->pop();
    drainEvents();

    int opened = 0;
    OrvaneModalRoute* empty = openAppDialog(&window, [&opened](OrvaneModalRoute& route) {
        return buildProjectEditorPresenceDialog(route, presenceSources(), [&opened] { ++opened; }, "p2");
    });
    ASSERT_NE(empty, nullptr);
    drainEvents();
    EXPECT_EQ(texts(empty, "presenceEmpty"), QStringList{"Nobody else is in this project right now."});
    QPushButton* open = empty->findChild<QPushButton*>("presenceDialog.openIde");
    ASSERT_NE(open, nullptr);
    // The click may delete the route. QPointer turns null when that happens, where the raw pointer
    // would dangle in the check below.
    QPointer<OrvaneModalRoute> guard = empty;
    open->click();
    drainEvents();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(guard.isNull() || !guard->isVisible()) << "the dialog closes before the action runs";
}
