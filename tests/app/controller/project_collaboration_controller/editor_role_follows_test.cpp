// The open editor follows what the project's owner changes on another
// computer: the controllers as the application wires them, over the store.

#include "app/remote/firebase/crud_firestore/crud_fixture.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "orvane/platform/firebase/field_value.h"
#include "support/coro_test.h"
#include "services/project/project_member.h"
#include "support/qt_printers.h"

namespace {

namespace fv = orvane::platform::firebase::FieldValue;

// A write through `service` stands for a change made on another computer: the controllers under
// test are never told of it and must learn it from the store.
class EditorRoleFollows : public crud_test::CrudFixture {
protected:
    // Lets the store's listeners deliver what is queued.
    static void settle()
    {
        // Handling one event may post another, so the loop is pumped repeatedly. The count is
        // fixed, so this returns even when nothing arrives, which suits checks that something did
        // not happen.
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    }

    ProjectModel project()
    {
        ProjectModel p;
        p.uid = "p1";
        p.name = "Garden";
        p.ownerUid = "owner";
        // Membership and role are stored apart, and the tests change them apart: `memberUids`
        // decides who belongs, `memberRoles` what they may do.
        p.memberUids = {"owner", "ed"};
        p.memberRoles = {{"owner", "owner"}, {"ed", "edit"}};
        p.createdAt = p.updatedAt = clock.nowUtc();
        return p;
    }
};

} // namespace

TEST_F(EditorRoleFollows, AnOwnersChangeElsewhereTurnsTheEditorReadOnlyAndARemovalDropsTheCard)
{
    const ProjectModel garden = project();
    put("Projects/p1", garden.toMap());
    auto& lock = appContainer().read(projectEditorLockController);
    auto& dashboard = appContainer().read(dashboardController);
    dashboard.upsertProjectLocally(garden);
    runTask(lock.startSession(QString("ed"), garden, false));
    ASSERT_TRUE(lock.canEditProject());

    // The dotted path changes ed's entry alone; the owner's role in the same map stays.
    ASSERT_TRUE(runTask(service->updateDocument("Projects/p1", {{"memberRoles.ed", "view"}})).ok());
    // The predicate names the state to leave: events are processed while it holds, and true means
    // it ended within the limit.
    EXPECT_TRUE(processEventsWhile([&] { return lock.canEditProject(); }, 10000)) << "the editor turns read-only";
    EXPECT_EQ(lock.role(), ProjectRole::view);
    ASSERT_TRUE(runTask(service->updateDocument("Projects/p1", {{"memberRoles.ed", "edit"}})).ok());
    EXPECT_TRUE(processEventsWhile([&] { return !lock.canEditProject(); }, 10000)) << "and editable again";

    // Only `memberUids` changes. The role map still gives ed "edit", so the editing right lost
    // below follows from membership, not from the role.
    ASSERT_TRUE(runTask(service->updateDocument("Projects/p1", {{"memberUids", fv::arrayRemove({"ed"})}})).ok());
    EXPECT_TRUE(processEventsWhile([&] { return dashboard.projectById("p1").has_value(); }, 10000))
        << "the member's dashboard drops the project";
    // Checked without a wait of its own: once the card is gone, the lock must already refuse.
    EXPECT_FALSE(lock.canEditProject());
    // Asked in again, the project is listed once more.
    dashboard.upsertProjectLocally(garden);
    EXPECT_TRUE(dashboard.projectById("p1").has_value());
    runTask(lock.stopSession());
}

TEST_F(EditorRoleFollows, TheShownDashboardDropsAProjectTheMemberIsTakenOffElsewhere)
{
    class Member final : public ProjectMember {
    public:
        QString memberUid() override { return "ed"; }
        std::optional<UserRole> userRole() override { return UserRole::member; }
    };
    // Built by hand with a plain member as the user; the other dependencies stay empty.
    ControllerDashboard dashboard({std::make_shared<Member>(), nullptr, nullptr, {}});
    ProjectModel garden = project();
    ProjectModel shed = project();
    shed.uid = "p2";
    shed.name = "Shed";
    put("Projects/p1", garden.toMap());
    put("Projects/p2", shed.toMap());
    dashboard.upsertProjectLocally(garden);
    dashboard.upsertProjectLocally(shed);
    ProjectModel fresh = project();
    fresh.uid = "p3"; // created here, not stored yet
    dashboard.upsertProjectLocally(fresh);
    dashboard.watchMembership();
    // Lets the watch take in its first results, which lack p3, before p1 changes.
    settle();

    ASSERT_TRUE(runTask(service->updateDocument("Projects/p1", {{"memberUids", fv::arrayRemove({"ed"})}})).ok());
    EXPECT_TRUE(processEventsWhile([&] { return dashboard.projectById("p1").has_value(); }, 10000));
    EXPECT_TRUE(dashboard.projectById("p2").has_value());
    EXPECT_TRUE(dashboard.projectById("p3").has_value()) << "a project not stored yet stays";
    dashboard.cancelStream();
    ASSERT_TRUE(runTask(service->updateDocument("Projects/p2", {{"memberUids", fv::arrayRemove({"ed"})}})).ok());
    // Nothing is expected to change, so there is no state to wait for; the queue is drained
    // instead.
    settle();
    EXPECT_TRUE(dashboard.projectById("p2").has_value()) << "the watch ends with the dashboard";
}
