/*
 * Runs the collaboration controller against a document store and fakes for its surroundings,
 * covering invitations, answers, roles, ownership and removals. Tests seed users, projects and
 * invitations as documents, choose who is signed in, call the controller and then read the
 * documents back. What the controller tells the rest of the app (project upserts, notifications,
 * events, dashboard reloads) is recorded in one shared fake and checked next to the stored data.
 * Many tests pass a project picture that may be older than the stored one, so it matters which of
 * the two an expectation is about.
 */
#include "app/remote/firebase/crud_firestore/crud_fixture.h"

#include "app/controller/project_collaboration_controller/store_profile_reads.h"
#include "controller/project_collaboration_controller/controller_project_collaboration.h"
#include "support/collaboration_fakes.h"
#include "support/qt_printers.h"

#include "orvane/platform/firebase/field_value.h"

namespace {

using crud_test::CrudFixture;

// Gives each test five known users and a controller wired to the fake. The owner is signed in at
// the start; two users share one address, for the cases where an address alone does not identify
// an account.
class Collaboration : public CrudFixture {
protected:
    void SetUp() override
    {
        CrudFixture::SetUp();
        // A fatal failure in the base set-up only returns from that function. Without this check
        // the set-up would go on with a fixture that is not ready.
        if (HasFatalFailure())
            return;
        clock.advance(std::chrono::hours(24 * 300));
        caller = {"owner", "Olga Owner", "olga@example.com"};
        ControllerProjectCollaboration::Dependencies d = fakeCollaborationDependencies(fake);
        // The test keeps its own pointer to the directory, so it can choose the backend's removal
        // answer and read the recorded removals after the dependencies have been moved into the
        // controller.
        directory = std::make_shared<store_profile_reads::Directory>(service);
        d.directory = directory;
        controller = std::make_unique<ControllerProjectCollaboration>(std::move(d));
        user("owner", "Olga Owner", "olga@example.com");
        user("ed", "Ed Editor", "ed@example.com");
        user("twin1", "Twin A", "twin@example.com");
        user("twin2", "Twin B", "twin@example.com");
        user("new", "Nina New", "nina@example.com");
    }

    void user(const QString& uid, const QString& name, const QString& email)
    {
        put("Users/" + uid, {{"userProvider", QVariantMap{{"displayName", name}, {"email", email}}}});
    }

    ProjectModel storeProject(const QMap<QString, QString>& roles, const QString& owner = "owner")
    {
        ProjectModel p;
        p.uid = "p1";
        p.name = "Garden";
        p.ownerUid = owner;
        // The keys of a QMap come sorted, so the member list is in uid order whatever order the
        // test wrote the roles in. Expectations on the order of members rely on this.
        p.memberUids = roles.keys();
        p.memberRoles = roles;
        p.createdAt = p.updatedAt = clock.nowUtc();
        put("Projects/p1", p.toMap());
        return p;
    }

    void invitation(const QString& id, const QString& email, const std::optional<QString>& invitee,
                    const QString& role = "edit", const QString& projectId = "p1")
    {
        // Each invitation is a second younger than the one before, so no two share a creation time
        // and newest-first has a single right answer.
        clock.advance(std::chrono::seconds(1));
        QVariantMap map{{"uid", id},
                        {"type", "invitation"},
                        {"projectId", projectId},
                        {"projectName", "Garden"},
                        {"inviterUid", "owner"},
                        {"inviterName", "Olga Owner"},
                        {"inviteeEmail", email},
                        {"role", role},
                        {"status", "pending"},
                        {"createdAt", clock.nowUtc()},
                        {"updatedAt", clock.nowUtc()}};
        // Without an invitee the field is left out altogether, not stored empty. That is the form
        // of an invitation sent to an address only.
        if (invitee)
            map.insert("inviteeUid", *invitee);
        put("Notifications/" + id, map);
    }

    void signIn(const QString& uid, const QString& name, const QString& email, bool verified = true)
    {
        // This writes into the shared fake, so the controller already built sees the new user on
        // its next call.
        caller = {uid, name, email, verified};
    }

    QStringList pendingIds() const
    {
        QStringList out;
        for (const ProjectInvitationModel& i : controller->pendingInvitations())
            out << i.uid;
        return out;
    }

    // Must stay ahead of the references below: members are initialised in the order of
    // declaration, and each reference binds to a field of this object.
    std::shared_ptr<FakeCollaboration> fake = std::make_shared<FakeCollaboration>();
    ControllerProjectCollaboration::Caller& caller = fake->who;
    std::optional<ProjectModel>& selected = fake->selected;
    QList<ProjectModel>& upserts = fake->upserts;
    int& dashboardReloads = fake->dashboardReloads;
    QStringList& notifications = fake->notifications;
    QStringList& events = fake->events;
    QStringList& workspaces = fake->workspaces;
    std::shared_ptr<store_profile_reads::Directory> directory;
    // Declared last and so destroyed first, while the directory and the fake that it was built
    // with are still held here.
    std::unique_ptr<ControllerProjectCollaboration> controller;
};

} // namespace

// A removal goes through the backend, which also cancels the member's
// invitations and renews the download tokens; only a backend that has no such
// endpoint leaves the controller to write the project itself. A failed call
// writes nothing and says so.
TEST_F(Collaboration, ARemovalGoesThroughTheBackendAndFallsBackOnlyWhereItHasNoEndpoint)
{
    const ProjectModel project = storeProject({{"owner", "owner"}, {"ed", "edit"}, {"new", "view"}});
    using Removal = CollaborationDirectory::Removal;
    directory->removalAnswer = Removal::failed;
    EXPECT_EQ(runTask(controller->removeMember("ed", project)), std::optional<QString>("Could not remove member"));
    // The failed answer must not lead to the controller's own write, so the member is still
    // stored.
    EXPECT_TRUE(ProjectModel::fromMap(read("Projects/p1")).memberUids.contains("ed"));
    EXPECT_EQ(upserts.last(), project) << "the local picture is put back";

    directory->removalAnswer = Removal::removed;
    EXPECT_EQ(runTask(controller->removeMember("ed", project)), std::nullopt);
    EXPECT_TRUE(ProjectModel::fromMap(read("Projects/p1")).memberUids.contains("ed"))
        << "the backend removed the member: the controller wrote nothing itself";

    directory->removalAnswer = Removal::unsupported;
    EXPECT_EQ(runTask(controller->removeMember("new", project)), std::nullopt);
    EXPECT_FALSE(ProjectModel::fromMap(read("Projects/p1")).memberUids.contains("new"));
    // The backend was asked on each of the three calls, also on the one that then fell back to the
    // controller's own write.
    EXPECT_EQ(directory->removals, (QStringList{"p1/ed", "p1/ed", "p1/new"}));
}

TEST_F(Collaboration, InvitingChecksRightsAddressAccountsMembershipAndDuplicates)
{
    const ProjectModel project = storeProject({{"owner", "owner"}, {"ed", "edit"}});
    struct Case {
        QString who;
        QString email;
        std::optional<QString> selected;
        QString expected;
    };
    const QList<Case> refusals{
        {"ed", "nina@example.com", std::nullopt, "Only the project owner can invite members"},
        {"owner", "  ", std::nullopt, "Enter a valid email address"},
        {"owner", "nina.example.com", std::nullopt, "Enter a valid email address"},
        {"owner", "TWIN@example.com", std::nullopt, QString::fromUtf8("Multiple accounts use this email \u2014 select a user")},
        {"owner", "twin@example.com", QString("new"), "Selected user does not match this email"},
        {"owner", " Ed@Example.com ", std::nullopt, "Ed Editor is already a member"},
    };
    for (const Case& c : refusals) {
        caller.uid = c.who;
        EXPECT_EQ(runTask(controller->inviteMember(c.email, c.selected, project, ProjectRole::edit)),
                  std::optional<QString>(c.expected))
            << c.email.toStdString();
    }
    // An empty uid means nobody is signed in, and is refused with its own message before the
    // question of ownership.
    caller.uid = "";
    EXPECT_EQ(runTask(controller->inviteMember("nina@example.com", {}, project, ProjectRole::edit)),
              std::optional<QString>("Not signed in"));
    // None of the seven refused calls above may leave an event behind.
    EXPECT_TRUE(events.isEmpty());

    // One of two accounts chosen: the invitation carries that uid and the invitee hears of it.
    caller.uid = "owner";
    EXPECT_EQ(runTask(controller->inviteMember("twin@example.com", QString("twin2"), project, ProjectRole::owner)),
              std::nullopt);
    const QVariantMap written = read("Notifications/inv-1");
    EXPECT_EQ(written.value("inviteeUid").toString(), "twin2");
    EXPECT_EQ(written.value("role").toString(), "owner");
    EXPECT_EQ(written.value("status").toString(), "pending");
    EXPECT_EQ(written.value("inviterName").toString(), "Olga Owner");
    EXPECT_EQ(notifications, QStringList{"twin2: Olga Owner invited you to \"Garden\" as Owner"});
    EXPECT_EQ(events, QStringList{"sent owner"});

    // An address without an account: no invitee uid, no notification; a second one is refused.
    EXPECT_EQ(runTask(controller->inviteMember("Stranger@Example.com", {}, project, ProjectRole::view)), std::nullopt);
    EXPECT_FALSE(read("Notifications/inv-2").contains("inviteeUid"));
    EXPECT_EQ(read("Notifications/inv-2").value("inviteeEmail").toString(), "stranger@example.com");
    // Still the one notification from the twin's invitation.
    EXPECT_EQ(notifications.size(), 1);
    EXPECT_EQ(runTask(controller->inviteMember("stranger@example.com", {}, project, ProjectRole::view)),
              std::optional<QString>("stranger@example.com already has a pending invitation"));
    // Here the duplicate is found for the chosen account. Asking for another role, edit instead of
    // owner, does not make it a new invitation.
    EXPECT_EQ(runTask(controller->inviteMember("twin@example.com", QString("twin2"), project, ProjectRole::edit)),
              std::optional<QString>("This user already has a pending invitation"));

    // After a cancel the address can be invited again.
    ProjectInvitationModel pending = ProjectInvitationModel::fromMap(read("Notifications/inv-2"));
    pending.uid = "inv-2";
    // The call also updates the object passed in, so its status is cancelled afterwards and
    // cancelling it again is refused.
    EXPECT_EQ(runTask(controller->cancelInvitation(pending, project)), std::nullopt);
    EXPECT_EQ(pending.status, ProjectInvitationStatus::cancelled);
    EXPECT_EQ(runTask(controller->cancelInvitation(pending, project)),
              std::optional<QString>("Invitation is no longer pending"));
    EXPECT_EQ(runTask(controller->inviteMember("stranger@example.com", {}, project, ProjectRole::view)), std::nullopt);
}

TEST_F(Collaboration, AcceptingAnOwnerInvitationHandsOverOwnershipInOneUpdate)
{
    storeProject({{"owner", "owner"}, {"ed", "edit"}});
    // Sent to the address only, in lower case, while Nina signs in with capitals in hers. The
    // match must ignore case for the list to show it.
    invitation("i1", "nina@example.com", std::nullopt, "owner");
    signIn("new", "Nina New", "Nina@Example.com");
    runTask(controller->loadPendingInvitationsPage(false, true));
    ASSERT_EQ(pendingIds(), QStringList{"i1"});

    // Another user cannot answer it.
    signIn("ed", "Ed Editor", "ed@example.com");
    // The list was loaded for Nina, but the right to answer is checked against whoever is signed
    // in at the time of the call.
    EXPECT_FALSE(runTask(controller->acceptInvitation(controller->pendingInvitations().first())));
    signIn("new", "Nina New", "Nina@Example.com");
    EXPECT_TRUE(runTask(controller->acceptInvitation(controller->pendingInvitations().first())));
    EXPECT_TRUE(pendingIds().isEmpty());
    // The join leaves a helper field on the project that is removed by a later write, so this
    // waits up to five seconds for it to go before the document is compared.
    processEventsWhile([&] { return read("Projects/p1").contains("joinInvitationId"); }, 5000);

    const ProjectModel joined = ProjectModel::fromMap(read("Projects/p1"));
    EXPECT_EQ(joined.ownerUid, "new");
    EXPECT_EQ(joined.memberRoles.value("new"), "owner");
    // The former owner stays a member with edit rights, so the project has one owner at any time
    // after the handover.
    EXPECT_EQ(joined.memberRoles.value("owner"), "edit");
    EXPECT_EQ(joined.memberRoles.value("ed"), "edit");
    // The stored order "ed", "owner" is kept and the new member is added at the end.
    EXPECT_EQ(joined.memberUids, (QStringList{"ed", "owner", "new"}));
    EXPECT_FALSE(read("Projects/p1").contains("joinInvitationId"));
    const QVariantMap answered = read("Notifications/i1");
    EXPECT_EQ(answered.value("status").toString(), "accepted");
    // The invitation had no invitee uid; accepting it fills in the account that answered.
    EXPECT_EQ(answered.value("inviteeUid").toString(), "new");
    ASSERT_FALSE(upserts.isEmpty());
    EXPECT_EQ(upserts.last().ownerUid, "new");
    // The news goes to the owner who sent the invitation, not to the one who joined.
    EXPECT_EQ(notifications, QStringList{"owner: Nina New joined \"Garden\""});
    EXPECT_EQ(dashboardReloads, 1);
    EXPECT_EQ(workspaces, QStringList{"new p1"});
    EXPECT_EQ(events, QStringList{"joined owner"});
}

TEST_F(Collaboration, AcceptingWritesJoinAndAnswerTogetherAndHandsOverFromTheCurrentOwner)
{
    // Ownership moved from the inviter to Ed after the invitation was sent.
    storeProject({{"owner", "edit"}, {"ed", "owner"}}, "ed");
    invitation("i1", "nina@example.com", std::nullopt, "owner");
    // Reads the stored invitation anew at each call, so every attempt starts from its present
    // status.
    const auto sent = [&] { return ProjectInvitationModel::fromMap(read("Notifications/i1")); };
    // Sent to an address: answered only by someone who proved it is theirs.
    signIn("new", "Nina New", "nina@example.com", false);
    EXPECT_FALSE(runTask(controller->acceptInvitation(sent())));
    EXPECT_FALSE(runTask(controller->rejectInvitation(sent())));
    EXPECT_EQ(read("Notifications/i1").value("status").toString(), "pending");

    signIn("new", "Nina New", "nina@example.com");
    // Forgets the batches written so far, so that only those of the acceptance are counted.
    recording->batchSizes.clear();
    EXPECT_TRUE(runTask(controller->acceptInvitation(sent())));
    EXPECT_EQ(recording->batchSizes, QList<int>{2}) << "the join and the answer in one batch";
    const ProjectModel joined = ProjectModel::fromMap(read("Projects/p1"));
    EXPECT_EQ(joined.ownerUid, "new");
    // Ed, the owner at the time of joining, is the one lowered to edit. The inviter already had
    // edit and keeps it, although the invitation still names that user as its sender.
    EXPECT_EQ(joined.memberRoles, (QMap<QString, QString>{{"owner", "edit"}, {"ed", "edit"}, {"new", "owner"}}));
    EXPECT_EQ(read("Notifications/i1").value("status").toString(), "accepted");
}

TEST_F(Collaboration, AnsweringAnInvitationToAProjectThatIsGoneRestoresIt)
{
    // No project is stored under "missing", so a join has nothing to update.
    invitation("i1", "nina@example.com", QString("new"), "edit", "missing");
    invitation("i2", "nina@example.com", QString("new"), "view", "missing");
    signIn("new", "Nina New", "nina@example.com");
    runTask(controller->loadPendingInvitationsPage(false, true));
    ASSERT_EQ(pendingIds(), (QStringList{"i2", "i1"}));
    // Taken as a copy, because answering removes the entry from the list it comes from.
    const ProjectInvitationModel older = controller->pendingInvitations().last();

    EXPECT_FALSE(runTask(controller->acceptInvitation(older)));
    EXPECT_EQ(pendingIds(), (QStringList{"i2", "i1"})) << "put back in its place";
    EXPECT_EQ(read("Notifications/i1").value("status").toString(), "pending");
    // Rejecting only touches the invitation, so it works without the project.
    EXPECT_TRUE(runTask(controller->rejectInvitation(older)));
    EXPECT_EQ(pendingIds(), QStringList{"i2"});
    EXPECT_EQ(read("Notifications/i1").value("status").toString(), "rejected");
    EXPECT_EQ(dashboardReloads, 0);
}

TEST_F(Collaboration, IncomingInvitationsPageByTwentyNewestFirstAndFeedTheBadge)
{
    signIn("new", "Nina New", "nina@example.com");
    // The watch starts before any invitation exists, so the badge has to come on through later
    // changes to the store.
    controller->watchPendingInvitationBadge();
    EXPECT_FALSE(controller->hasPendingInvitationBadge());

    // The numbers are padded to two digits, i01 to i25, each a second newer than the last. i03
    // carries Nina's address but another account's uid, so the address alone must not let it
    // through.
    for (int i = 1; i <= 25; ++i)
        invitation(QStringLiteral("i%1").arg(i, 2, 10, QLatin1Char('0')), "nina@example.com",
                   i == 3 ? std::optional<QString>("someone-else") : std::optional<QString>("new"));
    // The newest of all, but for another address; if it were let in, it would head the first page.
    invitation("other", "ed@example.com", std::nullopt);
    EXPECT_TRUE(processEventsWhile([&] { return !controller->hasPendingInvitationBadge(); }, 5000));

    runTask(controller->loadPendingInvitationsPage(false, true));
    // The first page holds i25 down to i06, so i03 falls in the second one.
    ASSERT_EQ(controller->pendingInvitations().size(), 20);
    EXPECT_EQ(controller->pendingInvitations().first().uid, "i25");
    EXPECT_TRUE(controller->hasMorePendingInvitations());
    EXPECT_FALSE(controller->isLoadingPendingInvitations());

    runTask(controller->loadMorePendingInvitations());
    QStringList all = pendingIds();
    // The second page brings i05, i04, i02 and i01: 20 + 4 = 24.
    EXPECT_EQ(all.size(), 24) << "the invitation for another account is left out";
    EXPECT_FALSE(all.contains("i03"));
    EXPECT_EQ(all.last(), "i01");
    // The count is the same without duplicates, so the two pages do not overlap.
    all.removeDuplicates();
    EXPECT_EQ(all.size(), 24);
    EXPECT_FALSE(controller->hasMorePendingInvitations());
    EXPECT_FALSE(controller->isLoadingMorePendingInvitations());
    // Asking again after the last page must neither add nor repeat anything.
    runTask(controller->loadMorePendingInvitations());
    EXPECT_EQ(pendingIds().size(), 24);

    // Ending the streams clears the badge and the loaded list too, so nothing from this user stays
    // on show.
    controller->cancelStreams();
    EXPECT_FALSE(controller->hasPendingInvitationBadge());
    EXPECT_TRUE(controller->pendingInvitations().isEmpty());
}

TEST_F(Collaboration, RolesOwnershipAndRemovalFollowTheirRulesAndRollBack)
{
    const ProjectModel project = storeProject({{"owner", "owner"}, {"ed", "edit"}, {"new", "view"}});
    const auto role = [&](const QString& member, ProjectRole to, const ProjectModel& on) {
        return runTask(controller->updateMemberRole(member, to, on));
    };
    // The owner's role changes only by handing ownership to someone else, so both attempts on the
    // owner are refused, each with its own message.
    EXPECT_EQ(role("owner", ProjectRole::view, project), std::optional<QString>("The project owner role cannot be changed"));
    EXPECT_EQ(role("owner", ProjectRole::owner, project), std::optional<QString>("Already the owner"));
    EXPECT_EQ(role("ghost", ProjectRole::edit, project), std::optional<QString>("Member not found"));
    EXPECT_EQ(role("new", ProjectRole::edit, project), std::nullopt);
    EXPECT_EQ(ProjectModel::fromMap(read("Projects/p1")).memberRoles.value("new"), "edit");

    // Giving another member the owner role is a transfer: the owner uid moves and the former owner
    // drops to edit in the same change.
    EXPECT_EQ(role("ed", ProjectRole::owner, project), std::nullopt);
    const ProjectModel transferred = ProjectModel::fromMap(read("Projects/p1"));
    EXPECT_EQ(transferred.ownerUid, "ed");
    EXPECT_EQ(transferred.memberRoles.value("ed"), "owner");
    EXPECT_EQ(transferred.memberRoles.value("owner"), "edit");
    // The caller is still "owner", but in this picture Ed owns the project, so the right to change
    // roles is gone.
    EXPECT_EQ(role("new", ProjectRole::view, transferred.copyWith({})), std::optional<QString>(
        "Only the project owner can change roles"));

    // A refused write puts the earlier picture back.
    ProjectModel gone = project;
    // No document has this uid, which is what makes the write fail.
    gone.uid = "missing";
    upserts.clear();
    EXPECT_EQ(role("new", ProjectRole::edit, gone), std::optional<QString>("Could not update role"));
    // The first upsert shows the new role before the write is known to succeed; the second
    // restores the picture the call was given.
    ASSERT_EQ(upserts.size(), 2);
    EXPECT_EQ(upserts.first().memberRoles.value("new"), "edit");
    EXPECT_EQ(upserts.last(), gone);
    EXPECT_EQ(runTask(controller->removeMember("ed", gone)), std::optional<QString>("Could not remove member"));
    EXPECT_EQ(upserts.last(), gone);

    // Leaving: refused for the owner, allowed for the others (and the dashboard reloads).
    const ProjectModel now = ProjectModel::fromMap(read("Projects/p1"));
    caller.uid = "ed";
    EXPECT_EQ(runTask(controller->removeMember("ed", now)), std::optional<QString>("Project owners cannot leave this project"));
    caller.uid = "new";
    EXPECT_EQ(runTask(controller->removeMember("owner", now)),
              std::optional<QString>("Only the project owner can remove members"));
    // A member may remove themselves without being the owner; removing anyone else takes
    // ownership.
    EXPECT_EQ(runTask(controller->removeMember("new", now)), std::nullopt);
    EXPECT_EQ(dashboardReloads, 1);
    const ProjectModel left = ProjectModel::fromMap(read("Projects/p1"));
    // The uid has to leave both the member list and the role map, or the two would disagree about
    // who belongs to the project.
    EXPECT_FALSE(left.memberUids.contains("new"));
    EXPECT_FALSE(left.memberRoles.contains("new"));
}

TEST_F(Collaboration, MembersListTheOwnerFirstThenByNameAndProjectInvitationsNewestFirst)
{
    user("aaron", "Aaron A", "aaron@example.com");
    // "lost" has a role but no user document. Such a member is still listed, under the name
    // "User".
    const ProjectModel project = storeProject({{"aaron", "view"}, {"ed", "edit"}, {"owner", "owner"}, {"lost", "view"}});
    const QList<ProjectMemberInfo> members = runTask(controller->loadProjectMembers(project));
    QStringList names;
    for (const ProjectMemberInfo& m : members)
        names << m.displayName + "/" + projectRoleText(m.role);
    // Olga comes first as owner although Aaron sorts before her; the rest follow by name, whatever
    // their role.
    EXPECT_EQ(names, (QStringList{"Olga Owner/owner", "Aaron A/view", "Ed Editor/edit", "User/view"}));

    invitation("a", "x@example.com", std::nullopt);
    invitation("b", "y@example.com", std::nullopt);
    invitation("c", "z@example.com", std::nullopt, "view", "other-project");
    // Belongs to the right project but has already been answered, so it must not be listed as
    // pending.
    put("Notifications/d", {{"type", "invitation"}, {"projectId", "p1"}, {"status", "rejected"},
                            {"createdAt", clock.nowUtc()}});
    QStringList ids;
    for (const ProjectInvitationModel& i : runTask(controller->loadProjectPendingInvitations("p1")))
        ids << i.uid;
    // "b" was created a second after "a", and "c" belongs to another project.
    EXPECT_EQ(ids, (QStringList{"b", "a"}));
}
