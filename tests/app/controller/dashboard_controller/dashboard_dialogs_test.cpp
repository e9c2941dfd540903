/*
 * Drives the dashboard's dialogs and small widgets through their public calls and checks what they
 * show, ask and store. The fixture seeds users and one project as documents and puts a real
 * ControllerProjectCollaboration over them, so an action in a dialog can be checked both in the
 * widget and in the stored document. Questions and messages go to fakes that write them down and
 * answer from fixture values. Time is a fake clock: timers fire when a test advances it, while
 * reads and writes also need the event loop to run. The plain tests for texts, window buttons and
 * cards need none of this.
 */
#include "app/remote/firebase/crud_firestore/crud_fixture.h"

#include "app/controller/project_collaboration_controller/store_profile_reads.h"
#include "controller/project_collaboration_controller/controller_project_collaboration.h"
#include "support/collaboration_fakes.h"
#include "support/ide_settings_dialog_fakes.h"
#include "support/fake_window_manager.h"
#include "support/qt_printers.h"
#include "services/ide/ide_task_progress_helper.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/toolbar/orvane_windows_toolbar_window_controls.h"
#include "widgets/dashboard_view/project_card_widget.h"
#include "widgets/dashboard_view/project_icon_widget.h"
#include "widgets/dashboard_view/project_invitations_dialog_widget.h"
#include "widgets/dashboard_view/project_settings_dialog_widget.h"
#include "widgets/ide_settings/ide_settings_dialog.h"
#include "widgets/dashboard_view/transfer_project_ownership_popup_widget.h"

#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

// A fresh fixture starts with the project Garden, owned by "owner" and with "ed" as editor. The
// user "new" has an account but no access, and twin1 and twin2 share one address, so that looking
// it up finds two accounts.
class DashboardDialogsTest : public crud_test::CrudFixture {
protected:
    void SetUp() override
    {
        CrudFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function. Without this check
        // the code below would go on with a service that may not exist.
        if (HasFatalFailure())
            return;
        clock.advance(std::chrono::hours(24 * 300));
        caller = {"new", "Nina New", "nina@example.com"};
        ControllerProjectCollaboration::Dependencies d;
        d.session = session;
        // The fixture keeps its own pointer to the directory the controller reads from, so a test
        // can slow down the member reads later.
        directory = std::make_shared<store_profile_reads::Directory>(service);
        d.directory = directory;
        controller = std::make_unique<ControllerProjectCollaboration>(std::move(d));
        user("owner", "Olga Owner", "olga@example.com");
        user("ed", "Ed Editor", "ed@example.com");
        user("twin1", "Twin A", "twin@example.com");
        user("twin2", "Twin B", "twin@example.com");
        user("new", "Nina New", "nina@example.com");
        project.uid = "p1";
        project.name = "Garden";
        project.ownerUid = "owner";
        project.memberUids = {"ed", "owner"};
        project.memberRoles = {{"owner", "owner"}, {"ed", "edit"}};
        // The copy in memory and the stored document start out equal. Tests that need an outdated
        // host copy change just one of the two.
        project.createdAt = project.updatedAt = clock.nowUtc();
        put("Projects/p1", project.toMap());
    }

    void user(const QString& uid, const QString& name, const QString& email)
    {
        // Name and address sit in the nested userProvider map, not at the top of the user
        // document.
        put("Users/" + uid, {{"userProvider", QVariantMap{{"displayName", name}, {"email", email}}}});
    }

    void invitation(const QString& id, const QString& projectId)
    {
        // Each invitation gets its own createdAt, one second after the one before. With equal
        // times the newest-first order checked by the tests would not be defined.
        clock.advance(std::chrono::seconds(1));
        put("Notifications/" + id, {{"uid", id},
                                    {"type", "invitation"},
                                    {"projectId", projectId},
                                    {"projectName", "Garden " + id},
                                    {"inviterUid", "owner"},
                                    {"inviterName", "Olga Owner"},
                                    {"inviteeEmail", "nina@example.com"},
                                    {"inviteeUid", "new"},
                                    {"role", "edit"},
                                    {"status", "pending"},
                                    {"createdAt", clock.nowUtc()},
                                    {"updatedAt", clock.nowUtc()}});
    }

    // Lets timers of the fake clock fire while events run, until `done`.
    bool advanceUntil(const std::function<bool()>& done)
    {
        // Gives up after 300 steps of 100 ms, which is 30 seconds on the fake clock. The condition
        // is asked once more at the end, so a success in the last step still counts.
        for (int step = 0; step < 300 && !done(); ++step) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            clock.advance(std::chrono::milliseconds(100));
        }
        return done();
    }

    // The panel's viewer is the caller; every question is confirmed and written down.
    class PanelNeighbours final : public TeamAccessViewer, public TeamAccessDialogs {
    public:
        explicit PanelNeighbours(DashboardDialogsTest& fixture) : f(fixture) {}
        QString currentUid() override { return f.caller.uid; }
        void reloadDashboard() override { ++f.dashboardReloads; }
        QCoro::Task<bool> confirmTransfer(QWidget*, QString name, QString projectName) override
        {
            // The + binds before the <<, so name and project are appended as one entry, such as
            // "Ed Editor / Garden".
            f.transfers << name + " / " + projectName;
            // Unlike confirm(), which agrees to everything, a transfer is declined unless the test
            // sets transferAnswer.
            co_return f.transferAnswer;
        }
        QCoro::Task<bool> confirm(QWidget*, ConfirmDialogOptions ask) override
        {
            f.confirmations << ask.title + ": " + ask.message;
            co_return true;
        }
        QCoro::Task<void> showSentInvitations(QWidget*, ProjectModel, QList<ProjectInvitationModel>,
                                              std::function<QCoro::Task<void>()>) override
        {
            co_return;
        }
        void showMessage(QWidget*, QString text) override { f.messages << text; }

    private:
        DashboardDialogsTest& f;
    };

    // Opens the panel as the given viewer and returns it once its members are loaded. The caller
    // is set first, since the panel and the controller both take the current user from it. The
    // caller and the fixture's project stay in use afterwards, so a test has one viewer at a time.
    std::unique_ptr<ProjectTeamAccessPanel> panel(const QString& viewer)
    {
        caller = {viewer, viewer, viewer + "@example.com"};
        auto neighbours = std::make_shared<PanelNeighbours>(*this);
        // One object serves as viewer and as dialogs. The callback only counts, so leaving a
        // project shows up as a number and closes nothing.
        auto made = std::make_unique<ProjectTeamAccessPanel>(*controller, project, [this] { ++leaves; },
                                                             ProjectTeamAccessPanel::Neighbours{neighbours, neighbours});
        EXPECT_TRUE(processEventsWhile([&] { return made->isLoadingMembers(); }, 10000));
        return made;
    }

    // Enters an address and waits for its lookup. Moving the clock by lookupDelay fires the timer;
    // the loop then runs events until the picker has a state. Text without an @ ends the wait at
    // once, because its state stays empty. A timeout is not reported here but shows in the
    // caller's next expectation.
    void type(ProjectTeamAccessPanel& on, const QString& text)
    {
        on.emailField()->setText(text);
        clock.advance(ProjectTeamAccessPanel::lookupDelay);
        processEventsWhile([&] { return normalizeProjectEmail(text).contains('@') && on.pickerState().isEmpty(); },
                           5000);
        QCoreApplication::processEvents();
    }

    // Gives the rows as "uid/role" in the order the panel holds them, so one comparison checks
    // membership, roles and sorting.
    static QStringList memberRows(const ProjectTeamAccessPanel& on)
    {
        QStringList out;
        for (const ProjectMemberInfo& m : on.members())
            out << m.uid + "/" + projectRoleText(m.role);
        return out;
    }

    std::shared_ptr<FakeCollaboration> session = std::make_shared<FakeCollaboration>();
    // Refers into the session, so assigning to it changes who the controller sees as signed in. It
    // must be declared after session, which its initializer dereferences.
    ControllerProjectCollaboration::Caller& caller = session->who;
    std::shared_ptr<store_profile_reads::Directory> directory;
    ProjectModel project;
    std::unique_ptr<ControllerProjectCollaboration> controller;
    int dashboardReloads = 0;
    int leaves = 0;
    bool transferAnswer = false;
    QStringList transfers;
    QStringList confirmations;
    QStringList messages;
};

} // namespace

TEST(DashboardDialogTexts, SubtitlesInitialsAndCounts)
{
    using D = ProjectInvitationsDialogWidget;
    // The loading text shows only while the list is empty: one invitation during a load already
    // reads "1 pending". With none, the flag for further pages is ignored.
    EXPECT_EQ(D::subtitle(true, 0, false), QString::fromUtf8("Loading invitations\u2026"));
    EXPECT_EQ(D::subtitle(false, 0, true), "No pending notifications");
    EXPECT_EQ(D::subtitle(true, 1, false), "1 pending");
    EXPECT_EQ(D::subtitle(false, 20, true), QString::fromUtf8("20 pending \u00B7 scroll for more"));
    EXPECT_EQ(ProjectSentInvitationsDialog::subtitle(0), "No pending invitations");
    EXPECT_EQ(ProjectSentInvitationsDialog::subtitle(3), "3 waiting to accept");

    // Initials come from the first and the last word, in upper case: "ada  byron lovelace" gives
    // AL, with the middle name and the double space skipped. One word gives one letter, and a
    // blank name gives a question mark.
    const QList<std::pair<QString, QString>> initials{
        {"Ada Lovelace", "AL"}, {"ada  byron lovelace", "AL"}, {"ada", "A"}, {"   ", "?"}, {"", "?"}};
    for (const auto& [name, expected] : initials)
        EXPECT_EQ(ProjectTeamAccessPanel::initials(name), expected) << name.toStdString();
    EXPECT_EQ(ProjectTeamAccessPanel::membersHeaderText(true, 3), QString::fromUtf8("Loading\u2026"));
    EXPECT_EQ(ProjectTeamAccessPanel::membersHeaderText(false, 0), "0 people with access");
    EXPECT_EQ(ProjectTeamAccessPanel::membersHeaderText(false, 1), "1 person with access");
    EXPECT_EQ(ProjectTeamAccessPanel::membersHeaderText(false, 2), "2 people with access");
}

TEST_F(DashboardDialogsTest, NotificationsDialogLoadsAfterItsFirstFrameAnswersAndResetsOnClose)
{
    invitation("i1", "p1");
    invitation("i2", "p1");
    // Points to a project that is never stored, so accepting this invitation has to fail.
    invitation("gone", "missing");
    auto* dialog = new ProjectInvitationsDialogWidget(*controller);
    QLabel subtitle;
    dialog->setSubtitleLabel(&subtitle);
    EXPECT_TRUE(dialog->tiles().isEmpty()) << "nothing is read before the first frame";
    ASSERT_TRUE(processEventsWhile([&] { return dialog->tiles().size() < 3; }, 10000));
    QStringList order;
    for (ProjectInvitationTileWidget* tile : dialog->tiles())
        order << tile->invitation().uid;
    // Newest first: the invitations were written as i1, i2 and gone, one second apart.
    EXPECT_EQ(order, (QStringList{"gone", "i2", "i1"}));
    EXPECT_EQ(subtitle.text(), "3 pending");
    EXPECT_FALSE(dialog->showsSpinner());

    // Rejecting takes the tile away; accepting one whose project is gone brings it back.
    dialog->tiles().last()->respond(false);
    ASSERT_TRUE(processEventsWhile([&] { return dialog->tiles().size() != 2; }, 10000));
    EXPECT_EQ(read("Notifications/i1").value("status").toString(), "rejected");
    ProjectInvitationTileWidget* failing = dialog->tiles().first();
    ASSERT_EQ(failing->invitation().uid, "gone");
    failing->respond(true);
    // The accepted invitation leaves the controller's list and returns when the failure is known.
    // Waiting for two entries covers the return, and the extra round of events lets the dialog
    // follow.
    processEventsWhile([&] { return controller->pendingInvitations().size() != 2; }, 5000);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialog->tiles().size(), 2);
    // The tile is fetched again instead of using the earlier pointer, since the dialog may have
    // built a new one when the invitation came back.
    EXPECT_EQ(dialog->tiles().first()->invitation().uid, "gone");
    EXPECT_EQ(read("Notifications/gone").value("status").toString(), "pending");

    // The controller belongs to the fixture and outlives the dialog, so its list would keep the
    // old entries if closing did not reset it. The reset is looked for after one more round of
    // events.
    delete dialog;
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->pendingInvitations().isEmpty()) << "reopening starts from the first page";
}

TEST_F(DashboardDialogsTest, NotificationsPageOnWithin200PixelsOfTheEnd)
{
    // Twenty-five invitations make one full page of 20 and a short one of 5. The ids are padded to
    // two digits, n00 to n24, in the order of writing.
    for (int i = 0; i < 25; ++i)
        invitation(QString("n%1").arg(i, 2, 10, QChar('0')), "p1");
    auto* dialog = new ProjectInvitationsDialogWidget(*controller);
    QLabel subtitle;
    dialog->setSubtitleLabel(&subtitle);
    // Small enough that twenty tiles need scrolling; if they all fitted there would be no distance
    // from the end to measure.
    dialog->resize(440, 400);
    dialog->show();
    ASSERT_TRUE(processEventsWhile([&] { return dialog->tiles().size() < 20; }, 10000));
    EXPECT_EQ(subtitle.text(), QString::fromUtf8("20 pending \u00B7 scroll for more"));
    QScrollBar* bar = dialog->scrollArea()->verticalScrollBar();
    // The range grows as the tiles are laid out. Waiting until it passes 250 keeps maximum - 201
    // well above zero, so the position set below is a real one and not cut off at the top.
    ASSERT_TRUE(processEventsWhile([&] { return bar->maximum() <= 250; }, 5000)) << "twenty tiles overflow the list";

    // Tests both sides of the limit. With a maximum of 1000, position 799 leaves 201 pixels and
    // must not load, while 800 leaves 200 and must.
    bar->setValue(bar->maximum() - 201);
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->isLoadingMorePendingInvitations()) << "not yet within 200 pixels";
    EXPECT_EQ(dialog->tiles().size(), 20);
    bar->setValue(bar->maximum() - 200);
    ASSERT_TRUE(processEventsWhile([&] { return dialog->tiles().size() < 25; }, 10000));
    EXPECT_EQ(subtitle.text(), "25 pending") << "a short page ends the paging";
    QStringList ids;
    for (ProjectInvitationTileWidget* tile : dialog->tiles())
        ids << tile->invitation().uid;
    EXPECT_EQ(ids.first(), "n24");
    EXPECT_EQ(ids.last(), "n00");
    // removeDuplicates returns how many entries it took out, so zero means the second page
    // repeated nothing from the first.
    EXPECT_EQ(ids.removeDuplicates(), 0);

    delete dialog;
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->pendingInvitations().isEmpty()) << "closed, the list starts over";
}

TEST_F(DashboardDialogsTest, TransferPopupEnablesItsConfirmAfterFiveSeconds)
{
    TransferProjectOwnershipPopupWidget popup("Ed Editor", "Garden");
    EXPECT_EQ(popup.confirmButton()->text(), "Transfer ownership (5s)");
    EXPECT_FALSE(popup.confirmButton()->isEnabled());
    // The countdown follows the fake clock: one second leaves 4, and the four seconds below bring
    // it to 0 and enable the button.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(popup.confirmButton()->text(), "Transfer ownership (4s)");
    EXPECT_FALSE(popup.confirmButton()->isEnabled());
    clock.advance(std::chrono::seconds(4));
    EXPECT_EQ(popup.confirmButton()->text(), "Transfer ownership");
    EXPECT_TRUE(popup.confirmButton()->isEnabled());
    // Time beyond the end must not push the counter below zero.
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(popup.secondsLeft(), 0);
    const QLabel* text = popup.findChild<QLabel*>("TransferText");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().contains("Transferring ownership to Ed Editor will make you an Editor."));
}

TEST_F(DashboardDialogsTest, OwnerPanelLooksUpAddressesPicksAccountsAndInvites)
{
    auto owner = panel("owner");
    // The owner comes first although the project's memberUids name "ed" before "owner".
    EXPECT_EQ(memberRows(*owner), (QStringList{"owner/owner", "ed/edit"}));
    EXPECT_EQ(owner->membersHeader()->text(), "2 people with access");
    EXPECT_FALSE(owner->inviteSection()->isHidden());
    EXPECT_TRUE(owner->sentChip()->isHidden()) << "no invitation sent yet";

    owner->invite();
    EXPECT_EQ(owner->notice(), "Enter a valid email address");

    // Without an @ there is nothing to look up, so the state is empty instead of "no-account".
    type(*owner, "no-at-sign");
    EXPECT_EQ(owner->pickerState(), "");
    type(*owner, "nobody@example.com");
    EXPECT_EQ(owner->pickerState(), "no-account");
    // The stored address is in lower case, so the match does not depend on case. Two accounts
    // share it, and the invitation is held back until one of them is picked.
    type(*owner, "TWIN@example.com");
    EXPECT_EQ(owner->pickerState(), "choice");
    owner->invite();
    EXPECT_EQ(owner->notice(), "Select which account to invite");

    // Owner for someone who already has access asks for the transfer; declined, nothing changes.
    type(*owner, "ed@example.com");
    EXPECT_EQ(owner->pickerState(), "chip");
    // Choosing owner is not a plain role for an invitation: for a member it asks about the
    // transfer, and for the present owner it gives a notice. As transferAnswer is false, the
    // invite role stays at view.
    owner->chooseInviteRole(ProjectRole::owner);
    processEventsWhile([&] { return transfers.isEmpty(); }, 2000);
    EXPECT_EQ(transfers, QStringList{"Ed Editor / Garden"});
    EXPECT_EQ(owner->inviteRole(), ProjectRole::view);
    type(*owner, "olga@example.com");
    owner->chooseInviteRole(ProjectRole::owner);
    QCoreApplication::processEvents();
    EXPECT_EQ(owner->notice(), "This person is already the owner");
    type(*owner, "nina@example.com");
    owner->chooseInviteRole(ProjectRole::edit);
    EXPECT_EQ(owner->inviteRole(), ProjectRole::edit);

    owner->invite();
    EXPECT_TRUE(owner->isSending());
    EXPECT_EQ(owner->sendButton()->text(), QString::fromUtf8("Sending\u2026"));
    // Sending is followed with the fake clock moving as well, so timers on the way to the message
    // can fire. Plain event processing would leave them standing.
    ASSERT_TRUE(advanceUntil([&] { return messages.contains("Invitation sent"); }));
    EXPECT_FALSE(owner->isSending());
    EXPECT_TRUE(owner->emailField()->text().isEmpty());
    EXPECT_TRUE(owner->candidates().isEmpty());
    EXPECT_EQ(owner->inviteRole(), ProjectRole::edit);
    ASSERT_EQ(owner->sentInvitations().size(), 1);
    // The invitation carries the uid found by the lookup, not just the typed address.
    EXPECT_EQ(owner->sentInvitations().first().inviteeUid, std::optional<QString>("new"));
    EXPECT_FALSE(owner->sentChip()->isHidden());
    EXPECT_EQ(owner->sentChip()->text(), "1 pending");

    // A second invitation is refused by the controller; the address stays.
    type(*owner, "nina@example.com");
    owner->invite();
    ASSERT_TRUE(advanceUntil([&] { return !owner->isSending(); }));
    EXPECT_EQ(owner->emailField()->text(), "nina@example.com");
    // The refusal adds no second success message, and the address above is kept so that the user
    // can correct it.
    EXPECT_EQ(messages, QStringList{"Invitation sent"});
    // The progress helper is reached through static calls and so is not tied to the fixture; what
    // the sending left in it would otherwise still be there for the next test.
    IdeTaskProgressHelper::resetForTesting();
}

TEST_F(DashboardDialogsTest, TheLookupRuns400MillisecondsAfterTheLastChange)
{
    auto owner = panel("owner");
    // A fixed number of rounds, because the checks after it expect that nothing happened and there
    // is no condition to wait for.
    const auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    };
    owner->emailField()->setText("ed@example.co");
    clock.advance(std::chrono::milliseconds(399));
    settle();
    owner->emailField()->setText("ed@example.com");
    // By now 798 ms have passed since the first change but only 399 since the second. A timer that
    // was not restarted would already have fired; the single millisecond below completes the 400.
    clock.advance(std::chrono::milliseconds(399));
    settle();
    EXPECT_TRUE(owner->candidates().isEmpty()) << "each change starts the wait again";
    EXPECT_EQ(owner->pickerState(), "no-account");
    clock.advance(std::chrono::milliseconds(1));
    // Waits on the candidates because the picker state already reads "no-account" before any
    // lookup has run, so it cannot show that one has finished.
    ASSERT_TRUE(processEventsWhile([&] { return owner->candidates().isEmpty(); }, 5000));
    EXPECT_EQ(owner->pickerState(), "chip");
    ASSERT_EQ(owner->candidates().size(), 1);
    EXPECT_EQ(owner->candidates().first().uid, "ed");
}

TEST_F(DashboardDialogsTest, PanelRollsBackAFailedRemovalAndTransfersWhenConfirmed)
{
    auto owner = panel("owner");
    // The store refuses every write to a project it does not hold.
    ProjectModel stale = project;
    stale.uid = "missing";
    // Replacing the project makes the panel load its members again, so the test waits before it
    // reads them.
    owner->setProject(stale);
    ASSERT_TRUE(processEventsWhile([&] { return owner->isLoadingMembers(); }, 5000));
    // Taken by value: the removal changes the panel's list while this member is still needed.
    const ProjectMemberInfo ed = owner->members().last();
    runTask(owner->removeMember(ed));
    // Nobody's name is answered for a project the backend does not hold.
    EXPECT_EQ(confirmations, QStringList{"Remove member: Remove User from this project?"});
    // The member is back in its old place and the panel's project equals the one handed in, so the
    // failed write leaves no trace but the message.
    EXPECT_EQ(memberRows(*owner), (QStringList{"owner/owner", "ed/edit"}));
    EXPECT_EQ(messages, QStringList{"Could not remove member"});
    EXPECT_EQ(owner->project(), stale);

    owner->setProject(project);
    ASSERT_TRUE(processEventsWhile([&] { return owner->isLoadingMembers(); }, 5000));
    transferAnswer = true;
    // Making a member the owner goes through the transfer question, answered yes this time. The
    // last row is "ed", who becomes the owner in the stored document.
    runTask(owner->changeRole(owner->members().last(), ProjectRole::owner));
    EXPECT_EQ(ProjectModel::fromMap(read("Projects/p1")).ownerUid, "ed");
    EXPECT_EQ(owner->currentRole(), ProjectRole::edit) << "the former owner's panel shows the new owner at once";
    EXPECT_TRUE(owner->inviteSection()->isHidden());
    // Just the transfer reloads the dashboard; the failed removal before it did not.
    EXPECT_EQ(dashboardReloads, 1);
}

// The user may close the dialog while the members load again after a
// removal: the reload then ends without reaching the closed panel's viewer.
TEST_F(DashboardDialogsTest, APanelClosedWhileItsMembersReloadAsksNothingOfItsViewer)
{
    auto owner = panel("owner");
    const ProjectMemberInfo ed = owner->members().last();
    // Set after panel() so that the first load is not slowed. The 200 ms keep the reload open long
    // enough to close the panel in the middle of it.
    directory->memberReadDelay = std::chrono::milliseconds(200);
    // The task is held and not awaited, because the panel has to be destroyed while it is still
    // running.
    QCoro::Task<void> removing = owner->removeMember(ed);
    // Ends when the reload begins or the removal finishes. The assertion after it tells the two
    // apart: if the removal had finished without a reload, the rest would test nothing.
    ASSERT_TRUE(processEventsWhile([&] { return !owner->isLoadingMembers() && !removing.isReady(); }, 5000));
    ASSERT_TRUE(owner->isLoadingMembers()) << "the removal did not reload the members";
    owner.reset();
    // The task outlives its panel and must still run to its end. After the reset it may not touch
    // the panel or ask its viewer for a dashboard reload.
    EXPECT_TRUE(processEventsWhile([&] { return !removing.isReady(); }, 5000));
    EXPECT_EQ(dashboardReloads, 0);
    EXPECT_FALSE(ProjectModel::fromMap(read("Projects/p1")).memberUids.contains("ed"));
}

TEST_F(DashboardDialogsTest, PanelWorksOnTheProjectsDocumentNotTheHostsOlderCopy)
{
    // Nina joined on another computer after the host read the project.
    ProjectModel joined = project;
    joined.memberUids << "new";
    joined.memberRoles.insert("new", "edit");
    // Only the stored document learns of Nina. The fixture's project, which panel() hands over,
    // still has two members, so the three rows below can only come from a fresh read.
    put("Projects/p1", joined.toMap());
    auto owner = panel("owner");
    EXPECT_EQ(memberRows(*owner), (QStringList{"owner/owner", "ed/edit", "new/edit"}));
    EXPECT_EQ(owner->project().memberUids, joined.memberUids);

    // The role change writes the whole role map: Nina's stays in it.
    runTask(owner->changeRole(owner->members().at(1), ProjectRole::view));
    const ProjectModel stored = ProjectModel::fromMap(read("Projects/p1"));
    // Had the panel written the roles from the older copy, the map would hold "owner" and "ed"
    // alone and Nina would have lost her role.
    EXPECT_EQ(stored.memberRoles.value("ed"), "view");
    EXPECT_EQ(stored.memberRoles.value("new"), "edit") << "the role change dropped the member who joined elsewhere";
    EXPECT_EQ(memberRows(*owner), (QStringList{"owner/owner", "ed/view", "new/edit"}));
}

TEST_F(DashboardDialogsTest, EditorSeesBadgesAndLeavesThroughTheHostCallback)
{
    auto editor = panel("ed");
    EXPECT_TRUE(editor->inviteSection()->isHidden());
    EXPECT_TRUE(editor->findChildren<QToolButton*>("RoleMenuButton").isEmpty());
    EXPECT_TRUE(editor->findChildren<QToolButton*>("RemoveMember").isEmpty());
    // An editor gets no role menu and no remove button on any row, and a single leave button.
    const QList<QToolButton*> leave = editor->findChildren<QToolButton*>("LeaveProject");
    ASSERT_EQ(leave.size(), 1);
    EXPECT_EQ(leave.first()->toolTip(), "Leave project");
    // The last member is the viewer, so removeMember turns into leaving: the question is worded
    // differently and the host's callback runs.
    runTask(editor->removeMember(editor->members().last()));
    EXPECT_EQ(confirmations, QStringList{"Leave project: Leave \"Garden\"?"});
    EXPECT_EQ(leaves, 1);
    EXPECT_FALSE(ProjectModel::fromMap(read("Projects/p1")).memberUids.contains("ed"));
}

TEST_F(DashboardDialogsTest, SettingsDialogOpensOnTeamAccessOnlyForAProject)
{
    const auto hooks = std::make_shared<FakeSettingsDialogNeighbours>();
    // Entries without user data are skipped, so only those standing for a section are counted.
    const auto titles = [](const IdeSettingsDialog& dialog) {
        QStringList out;
        for (int i = 0; i < dialog.sectionList()->count(); ++i)
            if (dialog.sectionList()->item(i)->data(Qt::UserRole).isValid())
                out << dialog.sectionList()->item(i)->text();
        return out;
    };
    // Team access is asked for, but without a project that section does not exist, so the dialog
    // falls back to the editor theme. With a project there is one section more, 8 instead of 7,
    // and the request is met.
    IdeSettingsDialog plain(std::nullopt, IdeSettingsDialog::Section::teamAccess, hooks);
    EXPECT_EQ(titles(plain), (QStringList{"Editor theme", "Side panels", "Keyboard shortcuts", "Installed runtimes",
                                          "Personal API key", "Prompt optimization", "Integrations"}));
    EXPECT_EQ(plain.selected(), IdeSettingsDialog::Section::editorTheme);

    IdeSettingsDialog forProject(project, IdeSettingsDialog::Section::teamAccess, hooks);
    EXPECT_EQ(titles(forProject).size(), 8);
    EXPECT_EQ(forProject.selected(), IdeSettingsDialog::Section::teamAccess);
    const QLabel* body = forProject.pane()->findChild<QLabel*>("FakeTeamPanel");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->text(), "team of Garden");
}

TEST(DashboardChrome, WindowButtonsShowOnlyWithoutASystemTitleBar)
{
    // Declared before the windows so that it outlives the controls, which hold a pointer to it and
    // are destroyed with their parent windows.
    FakeWindowManager windows;
    QWidget framed;
    auto* inFramed = new OrvaneWindowsToolbarWindowControls(0, &framed, &windows);
    EXPECT_FALSE(inFramed->showsButtons());
    EXPECT_EQ(inFramed->sizeHint(), QSize(0, 0));

    QWidget frameless(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto* controls = new OrvaneWindowsToolbarWindowControls(8, &frameless, &windows);
    controls->show();
    EXPECT_TRUE(controls->showsButtons());
    // Three buttons of 40 pixels plus the 8 given to the constructor make 128. The other strip was
    // given 0 and comes to 120 once its buttons show; under a system title bar it takes no room at
    // all.
    EXPECT_EQ(controls->sizeHint(), QSize(3 * 40 + 8, 32));
    EXPECT_EQ(controls->maximizeButton()->toolTip(), "Maximize");
    controls->maximizeButton()->click();
    EXPECT_TRUE(windows.maximized);
    EXPECT_EQ(controls->maximizeButton()->toolTip(), "Restore");
    controls->maximizeButton()->click();
    EXPECT_FALSE(windows.maximized);

    // The strip made under a system title bar shows its buttons once it is
    // moved into a window without one.
    inFramed->setParent(&frameless);
    inFramed->show();
    EXPECT_TRUE(inFramed->showsButtons());
    EXPECT_EQ(inFramed->sizeHint(), QSize(3 * 40, 32));
    ASSERT_NE(inFramed->closeButton(), nullptr);
    EXPECT_FALSE(inFramed->closeButton()->isHidden());
    EXPECT_EQ(inFramed->minimizeButton()->toolTip(), "Minimize");
    inFramed->maximizeButton()->click();
    EXPECT_TRUE(windows.maximized);
}

TEST(DashboardChrome, HoveredCardGrowsItsIconAboutItsCentre)
{
    ProjectCardWidget::Inputs inputs;
    inputs.project.uid = "p";
    inputs.project.name = "Shop";
    ProjectCardWidget card(inputs);
    card.resize(220, 268);
    card.show();
    QCoreApplication::processEvents();
    // Showing the card can put it under the real mouse pointer, so it is told first that the
    // pointer has left. The sizes below then start from the resting state.
    QEvent away(QEvent::Leave);
    QCoreApplication::sendEvent(&card, &away);
    const QPoint centre = card.icon()->geometry().center();
    EXPECT_EQ(card.icon()->width(), ProjectCardWidget::iconSize);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&card, &enter);
    EXPECT_EQ(card.icon()->width(), ProjectCardWidget::iconSize + ProjectCardWidget::hoverGrowth);
    // One pixel of drift is allowed, because whole-pixel geometry cannot keep the centre exactly
    // for every size.
    EXPECT_LE((card.icon()->geometry().center() - centre).manhattanLength(), 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&card, &leave);
    EXPECT_EQ(card.icon()->width(), ProjectCardWidget::iconSize);
}

TEST_F(DashboardDialogsTest, SentInvitationsCancelOneAtATimeAndCloseWhenNoneAreLeft)
{
    // The controller acts for the caller, so the owner has to be signed in before the invitations
    // are sent.
    caller = {"owner", "Olga Owner", "olga@example.com"};
    for (const QString& address : {QString("a@example.com"), QString("b@example.com")}) {
        clock.advance(std::chrono::seconds(1));
        ASSERT_EQ(runTask(controller->inviteMember(address, std::nullopt, project, ProjectRole::view)), std::nullopt);
    }
    const QList<ProjectInvitationModel> sent = runTask(controller->loadProjectPendingInvitations("p1"));
    ASSERT_EQ(sent.size(), 2);

    QWidget window;
    window.resize(1000, 700);
    window.show();
    bool keep = true;
    int reloads = 0;
    // Each question is written down and answered with `keep`'s opposite.
    class Dialogs final : public TeamAccessDialogs {
    public:
        Dialogs(QStringList& asked, QStringList& shown, const bool& keep) : m_asked(asked), m_shown(shown), m_keep(keep)
        {
        }
        QCoro::Task<bool> confirmTransfer(QWidget*, QString, QString) override { co_return false; }
        QCoro::Task<bool> confirm(QWidget*, ConfirmDialogOptions ask) override
        {
            m_asked << ask.confirmLabel + "/" + ask.cancelLabel + ": " + ask.message;
            co_return !m_keep;
        }
        QCoro::Task<void> showSentInvitations(QWidget*, ProjectModel, QList<ProjectInvitationModel>,
                                              std::function<QCoro::Task<void>()>) override
        {
            co_return;
        }
        void showMessage(QWidget*, QString text) override { m_shown << text; }

    private:
        QStringList& m_asked;
        QStringList& m_shown;
        const bool& m_keep;
    };
    // The host's callback only counts how often the dialog asks it to load the sent invitations
    // again.
    OrvaneModalRoute* route = ProjectSentInvitationsDialog::open(&window, *controller, project, sent,
                                                                 [&]() -> QCoro::Task<void> {
                                                                     ++reloads;
                                                                     co_return;
                                                                 },
                                                                 std::make_shared<Dialogs>(confirmations, messages, keep));
    ASSERT_TRUE(route);
    QCoreApplication::processEvents();
    auto* dialog = route->findChild<ProjectSentInvitationsDialog*>();
    ASSERT_TRUE(dialog);

    // "Keep" leaves it; a confirmed cancel removes one and keeps the dialog open.
    runTask(dialog->cancelInvitation(sent.first()));
    EXPECT_EQ(confirmations, QStringList{"Cancel invitation/Keep: Cancel the invitation for b@example.com?"});
    EXPECT_EQ(dialog->invitations().size(), 2);
    keep = false;
    runTask(dialog->cancelInvitation(sent.first()));
    // Cancelling keeps the document and changes its status.
    EXPECT_EQ(read("Notifications/" + sent.first().uid).value("status").toString(), "cancelled");
    EXPECT_EQ(dialog->invitations().size(), 1);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(route->isOpen());

    // Cancelling for another project is refused: the row comes back with the message.
    ProjectInvitationModel foreign = sent.last();
    foreign.projectId = "elsewhere";
    runTask(dialog->cancelInvitation(foreign));
    EXPECT_EQ(messages, QStringList{"Invitation not found"});
    EXPECT_EQ(dialog->invitations().size(), 1);

    runTask(dialog->cancelInvitation(sent.last()));
    // The count goes from 1 to 2, so neither the kept nor the refused invitation caused a reload.
    EXPECT_EQ(reloads, 2);
    // The route closes while events run. The dialog may be gone after this, so just the route is
    // asked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(route->isOpen()) << "the last one closes the dialog";
}
