// Sharing against the embedded backend itself, two local accounts taking turns
// on this computer: the owner looks the invitee up and invites them, the
// invitee finds the invitation and joins, and both then see each other's
// names, through the backend's access rules and sharing endpoints.

#include "controller/app_controllers/app_controllers.h"
#include "support/profile_backend_fixture.h"

#include "controller/project_collaboration_controller/collaboration_backend.h"
#include "controller/project_collaboration_controller/controller_project_collaboration.h"
#include "remote/services/services.h"
#include "support/collaboration_fakes.h"

#include <QUuid>

namespace {

class SharingFlow : public ProfileBackendFixture {
protected:
    void SetUp() override
    {
        ProfileBackendFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The backend's own directory and the store's invitations; the rest recorded.
        ControllerProjectCollaboration::Dependencies d;
        d.session = session;
        d.projects = session;
        d.directory = std::make_shared<BackendCollaborationDirectory>();
        controller = std::make_unique<ControllerProjectCollaboration>(std::move(d));
    }

    void TearDown() override
    {
        controller.reset();
        ProfileBackendFixture::TearDown();
    }

    // A local account whose address the backend has verified.
    QString account(const QString& email, const QString& name)
    {
        const QString uid = signIn(email, name);
        const auto marked = runTask(service->updateDocument("Users/" + uid, {{"userProvider.emailVerified", true}}));
        EXPECT_TRUE(marked.ok());
        people.insert(uid, {uid, name, email, true});
        return uid;
    }

    void actAs(const QString& uid)
    {
        tokens->token = backend->accounts()->issueIdToken(uid).value().token;
        backend->documents()->setSignedInUid(uid);
        caller = people.value(uid);
    }

    QVariantMap stored(const QString& path) { return runTask(service->getDocument(path)).value().data; }

    QHash<QString, ControllerProjectCollaboration::Caller> people;
    // Invitation ids are random, as the application's are.
    class Session final : public FakeCollaboration {
    public:
        QString newInvitationId() override { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
    };
    std::shared_ptr<Session> session = std::make_shared<Session>();
    ControllerProjectCollaboration::Caller& caller = session->who;
    QList<ProjectModel>& upserts = session->upserts;
    QStringList& workspaces = session->workspaces;
    std::unique_ptr<ControllerProjectCollaboration> controller;
};

} // namespace

TEST_F(SharingFlow, OwnerInvitesAndTheInviteeJoinsThroughTheBackend)
{
    const QString olga = account("olga@mail.test", "Olga Owner");
    const QString nina = account("nina@mail.test", "Nina New");
    const QString sam = account("sam@mail.test", "Sam Stranger");
    // Fields only the backend sets, which no other user may ever read.
    ASSERT_TRUE(runTask(service->updateDocument("Users/" + nina, {{"tokenBalance", 500}, {"userRole", "admin"}})).ok());

    actAs(olga);
    ProjectModel project;
    project.uid = "p1";
    project.name = "Garden";
    project.ownerUid = olga;
    project.memberUids = {olga};
    project.memberRoles = {{olga, "owner"}};
    project.createdAt = project.updatedAt = clock.nowUtc();
    ASSERT_TRUE(runTask(backend->documents()->signedInStore()->setDocument("Projects/p1", project.toMap())).ok());

    // The lookup answers the public fields and nothing else.
    const Services::Map found = runLoopbackTask(appContainer().read(backendServices).lookupProjectUsersByEmail(" Nina@Mail.test", "p1"));
    ASSERT_TRUE(found);
    const QVariantList users = found->value("users").toList();
    ASSERT_EQ(users.size(), 1);
    QStringList keys = users.first().toMap().keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"displayName", "email", "photoUrl", "uid"}));
    EXPECT_EQ(runLoopbackTask(controller->lookupUsersByEmail("nina@mail.test", "p1")),
              (QList<ProjectUserCandidate>{{nina, "Nina New", "nina@mail.test"}}));
    // Only the exact address finds anyone.
    EXPECT_TRUE(runLoopbackTask(controller->lookupUsersByEmail("nina@mail.tes", "p1")).isEmpty());

    EXPECT_EQ(runLoopbackTask(controller->inviteMember("nina@mail.test", std::nullopt, project, ProjectRole::edit)),
              std::nullopt);
    EXPECT_EQ(runLoopbackTask(controller->inviteMember("nina@mail.test", std::nullopt, project, ProjectRole::edit)),
              std::optional<QString>("This user already has a pending invitation"));
    ASSERT_EQ(runLoopbackTask(controller->loadProjectPendingInvitations("p1")).size(), 1);

    // Someone who is neither the owner nor a member learns nothing.
    actAs(sam);
    EXPECT_TRUE(runLoopbackTask(controller->lookupUsersByEmail("nina@mail.test", "p1")).isEmpty());
    EXPECT_ANY_THROW(runLoopbackTask(appContainer().read(backendServices).projectMemberProfiles("p1")));
    for (const ProjectMemberInfo& member : runLoopbackTask(controller->loadProjectMembers(project)))
        EXPECT_EQ(member.displayName, "User");
    runLoopbackTask(controller->loadPendingInvitationsPage());
    EXPECT_TRUE(controller->pendingInvitations().isEmpty());

    actAs(nina);
    controller->watchPendingInvitationBadge();
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->hasPendingInvitationBadge(); }, 10000));
    runLoopbackTask(controller->loadPendingInvitationsPage(false, true));
    ASSERT_EQ(controller->pendingInvitations().size(), 1);
    const ProjectInvitationModel invitation = controller->pendingInvitations().first();
    EXPECT_TRUE(runLoopbackTask(controller->acceptInvitation(invitation)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stored("Projects/p1").contains("joinInvitationId"); }, 10000));

    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->hasPendingInvitationBadge(); }, 10000));
    controller->cancelStreams();

    const QVariantMap joined = stored("Projects/p1");
    EXPECT_EQ(joined.value("memberUids").toList(), (QVariantList{olga, nina}));
    EXPECT_EQ(joined.value("memberRoles").toMap(), (QVariantMap{{olga, "owner"}, {nina, "edit"}}));
    EXPECT_EQ(joined.value("ownerUid"), QVariant(olga));
    EXPECT_EQ(stored("Notifications/" + invitation.uid).value("status"), QVariant("accepted"));
    EXPECT_EQ(workspaces, QStringList{nina + " p1"});

    const ProjectModel shared = ProjectModel::fromMap(joined);
    const QList<ProjectMemberInfo> members = runLoopbackTask(controller->loadProjectMembers(shared));
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[0].displayName, "Olga Owner");
    EXPECT_EQ(members[0].email, "olga@mail.test");
    EXPECT_EQ(members[1].displayName, "Nina New");
    // Co-members too are known by their public fields only.
    const Services::Map profiles = runLoopbackTask(appContainer().read(backendServices).projectMemberProfiles("p1"));
    ASSERT_TRUE(profiles);
    for (const QVariant& member : profiles->value("members").toList()) {
        QStringList fields = member.toMap().keys();
        fields.sort();
        EXPECT_EQ(fields, (QStringList{"displayName", "email", "photoUrl", "uid"}));
    }
    // Only the owner looks addresses up.
    EXPECT_TRUE(runLoopbackTask(controller->lookupUsersByEmail("sam@mail.test", "p1")).isEmpty());

    // The invitation was used: it cannot be accepted into a second join.
    EXPECT_FALSE(runLoopbackTask(controller->acceptInvitation(invitation)));
}
