// Deleting projects from the dashboard: the gates, the teardown of an open
// project before anything is removed, the folder only after the cloud data,
// the retry of a failed cloud part, and every owned project with its progress.

#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/app_controllers/app_controllers.h"
#include "infra/locale/get_storage_helper.h"
#include "services/ide/ide_task_progress_helper.h"
#include "services/project/project_export_helper.h"
#include "services/project/project_pending_deletion_store.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/managed_projects_root.h"
#include "support/project_deletion_fakes.h"
#include "support/start_task.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Status = FirestoreDocumentRead::Status;
using Endpoint = FakeDeletionCloud::Endpoint;

// The test member "me" always belongs to the project, whoever owns it. With owner "someone" the
// roles are someone=owner and me=edit; with the default owner both role entries share the key "me"
// and carry the same value, so it does not matter which of them the map keeps.
ProjectModel ownedProject(const QString& id, const QString& owner = "me")
{
    ProjectModel p;
    p.uid = id;
    p.name = "Project " + id;
    p.ownerUid = owner;
    p.memberUids = {owner, "me"};
    p.memberRoles = {{owner, "owner"}, {"me", owner == "me" ? "owner" : "edit"}};
    return p;
}

// Builds a real ControllerDashboard over fakes. Member and Listed keep a reference to the fixture
// and read uid, role and listed at each call, so a test can change these between two calls without
// building the controller again.
class DashboardDeletion : public ::testing::Test {
protected:
    // The member and the listed projects are the fixture's.
    class Member final : public ProjectMember {
    public:
        explicit Member(DashboardDeletion& test) : m_test(test) {}
        QString memberUid() override { return m_test.uid; }
        std::optional<UserRole> userRole() override { return m_test.role; }

    private:
        DashboardDeletion& m_test;
    };
    class Listed final : public DashboardProjectStore {
    public:
        explicit Listed(DashboardDeletion& test) : m_test(test) {}
        // The whole list goes out as one page whatever the cursor is. Nothing here removes a
        // deleted project from it, so after a deletion a load still receives that project from the
        // store.
        QCoro::Task<MemberProjectsPageResult> fetchRecentPage(QString, MemberProjectsFirestoreHelper::Cursor) override
        {
            co_return MemberProjectsPageResult{m_test.listed, false, std::nullopt};
        }
        QCoro::Task<MemberProjectsPageResult> searchByNamePrefix(QString, QString,
                                                                 MemberProjectsFirestoreHelper::Cursor) override
        {
            co_return MemberProjectsPageResult{};
        }
        // Neither write stores anything and both answer false, so no test here can pass by way of
        // a project update.
        QCoro::Task<bool> updateProject(QString, QVariantMap) override { co_return false; }
        QCoro::Task<bool> setProject(QString, QVariantMap) override { co_return false; }
        QString newProjectId() override { return QString(); }

    private:
        DashboardDeletion& m_test;
    };

    void SetUp() override
    {
        root = resetManagedProjectsRoot();
        ControllerDashboard::Dependencies d;
        d.member = std::make_shared<Member>(*this);
        d.store = std::make_shared<Listed>(*this);
        d.deletion = fakes.neighbours();
        controller = std::make_unique<ControllerDashboard>(std::move(d));
    }
    void TearDown() override
    {
        // The pending deletions live in the application's local key-value store, which outlives
        // the fixture. Without this a failed deletion of p1 would be tried again by the first load
        // of the next test.
        ProjectPendingDeletionStore::forget(appContainer().read(localKeyValueStore), "me", "p1");
        QDir(root).removeRecursively();
    }

    // The project listed, with its managed folder on disk.
    void list(const ProjectModel& project)
    {
        // Replaces the list rather than adding to it. The lib folder inside gives the tests
        // something to find when they ask whether the project's files were left alone.
        listed = {project};
        ASSERT_TRUE(QDir().mkpath(folder(project.uid) + "/lib"));
        runTask(controller->loadProjects());
    }
    QString folder(const QString& id) const { return root + "/" + id; }
    // The progress panel holds its last text on the clock: the clock moves on.
    bool deleteNow(const QString& id, bool deleteFirebase, bool deleteLocalFiles)
    {
        // The task is started, not awaited, because it can finish only while events run and the
        // fake clock moves. After 100 rounds an unfinished deletion reads as false like a refusal,
        // which is why tests expecting false also look at the log, the folder or the card.
        auto result = startTask(controller->deleteProject(id, deleteFirebase, deleteLocalFiles));
        for (int i = 0; i < 100 && !result->has_value(); ++i) {
            drainEvents();
            clock.advance(IdeTaskProgressHelper::terminalHold);
        }
        return result->value_or(false);
    }
    bool listedNow(const QString& id) const { return controller->projectById(id).has_value(); }

    // Members are destroyed in reverse order, so the controller goes first, while the clock, the
    // fakes and the values that Member and Listed refer to are still alive. Keep it declared last.
    FakeClock clock;
    FakeClockScope scope{clock};
    DeletionFakes fakes;
    QString root;
    QString uid = "me";
    UserRole role = UserRole::member;
    QList<ProjectModel> listed;
    std::unique_ptr<ControllerDashboard> controller;
};

TEST_F(DashboardDeletion, RefusalsTouchNothingAndTheCardComesBack)
{
    struct Row {
        const char* name;
        UserRole role;
        QString listedOwner;
        Status document;
        QString storedOwner;
        QStringList cloudCalls;
    };
    // The first two rows are refused from the role and the card alone, so no cloud call is
    // expected. The last two pass those gates and are stopped by the stored document: its owner
    // overrules the card, and a failed read counts as a refusal even for an admin.
    const Row rows[] = {
        {"a role that may not delete", UserRole::dev, "me", Status::exists, "me", {}},
        {"not the owner on the card", UserRole::member, "someone", Status::exists, "me", {}},
        {"not the owner in the stored document", UserRole::member, "me", Status::exists, "someone", {"read p1"}},
        {"an unreadable document", UserRole::admin, "me", Status::failed, "me", {"read p1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one set of fakes, so the calls logged by the row before have to go first.
        fakes.log->clear();
        role = row.role;
        fakes.cloud->documentStatus = row.document;
        fakes.cloud->ownerUid = row.storedOwner;
        list(ownedProject("p1", row.listedOwner));
        EXPECT_FALSE(deleteNow("p1", false, true));
        // The three groups are joined so that an unexpected endpoint or delete call fails the row
        // as surely as a missing read. The order between groups is lost, which does not matter
        // with at most one expected call.
        EXPECT_EQ(fakes.only("read") + fakes.only("endpoint") + fakes.only("delete"), row.cloudCalls);
        EXPECT_TRUE(fakes.only("teardown").isEmpty());
        EXPECT_TRUE(QFileInfo::exists(folder("p1") + "/lib"));
        EXPECT_TRUE(listedNow("p1"));
        EXPECT_FALSE(controller->hiddenProjectIds().contains("p1"));
    }
}

TEST_F(DashboardDeletion, AnOpenProjectIsLetGoBeforeTheCloudAndTheFolderAfter)
{
    list(ownedProject("p1"));
    // Selecting p1 is what makes it the open project; the twelve teardown entries expected below
    // follow from this.
    fakes.openProject->selected = "p1";
    // The deletion cannot see the folder go before the cloud answered.
    SharedFuture<bool> gate;
    fakes.cloud->endpointGate = gate;
    auto result = startTask(controller->deleteProject("p1", false, true));
    // The endpoint entry is logged when the call starts, while its answer still waits on the gate.
    // That holds the deletion at the point where the card must be gone and the folder must not.
    ASSERT_TRUE(processEventsWhile([&] { return fakes.only("endpoint").isEmpty(); }));
    EXPECT_FALSE(listedNow("p1")) << "the card goes at once";
    EXPECT_TRUE(QFileInfo::exists(folder("p1") + "/lib"));
    gate.settle(true);
    for (int i = 0; i < 100 && !result->has_value(); ++i) {
        drainEvents();
        clock.advance(IdeTaskProgressHelper::terminalHold);
    }
    // Compared with a filled optional, so a deletion that never finished fails here instead of
    // passing for a plain false.
    EXPECT_EQ(*result, std::optional(true));
    EXPECT_FALSE(QFileInfo::exists(folder("p1")));
    // The whole log is compared, which fixes the order: the ownership read comes before any
    // teardown, the whole teardown before the endpoint, and the tabs and transcripts are dropped
    // only after the cloud answered.
    EXPECT_EQ(*fakes.log, (QStringList{"read p1", "teardown abort turn", "teardown stop lock",
                                       "teardown stop presence", "teardown unclean p1", "teardown reset agent workspace",
                                       "teardown reset editor", "teardown clear skills", "teardown stop remote watch",
                                       "teardown detach language", "teardown stop previews", "teardown reset chat",
                                       "teardown clear project", "endpoint p1", "forget tabs p1", "transcripts p1"}))
        << fakes.log->join("\n").toStdString();
    // The store still lists p1, so its id has to stay hidden after a success. After a refusal it
    // must not be hidden, or the card could not come back.
    EXPECT_TRUE(controller->hiddenProjectIds().contains("p1"));
}

TEST_F(DashboardDeletion, AFailedCloudPartKeepsTheFolderAndIsTriedAgainAtTheNextLoad)
{
    list(ownedProject("p1"));
    // The endpoint and the document delete both fail here, so neither can carry out the cloud
    // part.
    fakes.cloud->endpoint = Endpoint::throws;
    fakes.cloud->documentDeleteSucceeds = false;
    EXPECT_FALSE(deleteNow("p1", false, true));
    EXPECT_TRUE(QFileInfo::exists(folder("p1") + "/lib"));
    EXPECT_TRUE(listedNow("p1")) << "the project is still there, and so is its card";
    // One record is kept under the member's uid; the load below finds the unfinished deletion
    // through it.
    ASSERT_EQ(ProjectPendingDeletionStore::load(appContainer().read(localKeyValueStore), "me").size(), 1);

    // Only the endpoint recovers. The document delete is still set to fail, so the retry has to
    // succeed through the endpoint.
    fakes.cloud->endpoint = Endpoint::ok;
    runTask(controller->loadProjects());
    // No deletion is asked for here: the load starts the retry, which may outlast loadProjects,
    // hence the wait for the folder to go.
    ASSERT_TRUE(processEventsWhile([&] { return QFileInfo::exists(folder("p1")); }));
    EXPECT_FALSE(listedNow("p1"));
    EXPECT_TRUE(ProjectPendingDeletionStore::load(appContainer().read(localKeyValueStore), "me").isEmpty());
}

TEST_F(DashboardDeletion, WarningsAndALocalOnlyProject)
{
    // Without a cloud document there is nothing to remove there: the folder goes at once.
    list(ownedProject("p1"));
    fakes.cloud->documentStatus = Status::missing;
    EXPECT_TRUE(deleteNow("p1", false, true));
    EXPECT_TRUE(fakes.only("endpoint").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder("p1")));

    EXPECT_EQ(ControllerDashboard::deletionSuccessText({true, std::nullopt, std::nullopt}), "Project deleted");
    // The text "quota" does not appear in the message; its presence only adds the fixed last
    // sentence. The local warning comes before it and loses its outer spaces.
    EXPECT_EQ(ControllerDashboard::deletionSuccessText({true, QString("quota"), QString(" Some files stayed. ")}),
              "Project deleted. Some files stayed. The linked cloud project could not be removed.");
}

TEST_F(DashboardDeletion, AFailedFirebaseCleanupBecomesTheWarning)
{
    list(ownedProject("p1"));
    fakes.firebase->linked = QString("fb-shop");
    fakes.firebase->deleteFails = true;
    // The project itself is deleted, so the result stays true although the linked cloud project
    // could not be removed.
    EXPECT_TRUE(deleteNow("p1", true, false));
    EXPECT_EQ(fakes.only("delete firebase"), QStringList{"delete firebase fb-shop"});
    EXPECT_TRUE(QFileInfo::exists(folder("p1") + "/lib")) << "the folder was not asked for";
}

TEST_F(DashboardDeletion, EveryOwnedProjectGoesWithItsChoiceAndProgress)
{
    // Project c belongs to someone else but is handed over with the others, so both calls below
    // have to filter by owner themselves.
    QList<ProjectModel> owned = {ownedProject("a"), ownedProject("b"), ownedProject("c", "someone")};
    fakes.owned->owned = owned;
    for (const char* id : {"a", "b", "c"})
        ASSERT_TRUE(QDir().mkpath(folder(id) + "/lib"));
    QList<QPair<double, QString>> steps;
    const auto record = [&](double fraction, const QString& detail) { steps.append({fraction, detail}); };
    const std::optional<QList<ProjectModel>> mine = runTask(controller->projectsForAccountDeletion());
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->size(), 2) << "only the projects it owns";
    // Only b has a choice: leave the linked cloud project, remove the local files. Project a has
    // no entry and keeps its folder.
    EXPECT_TRUE(runTask(controller->deleteAllUserProjects(owned, {{"b", {false, true}}}, record)));
    EXPECT_EQ(fakes.only("endpoint"), (QStringList{"endpoint a", "endpoint b"})) << "only the projects it owns";
    EXPECT_TRUE(QFileInfo::exists(folder("a"))) << "no choice: the folder stays";
    EXPECT_FALSE(QFileInfo::exists(folder("b")));
    ASSERT_FALSE(steps.isEmpty());
    // The count in the text is of the two owned projects, not of the three passed in. With two
    // equal shares, 0.025 is 5% of the first share and 0.99 is 98% of the second.
    EXPECT_EQ(steps.first(), (QPair<double, QString>{0.025, QString::fromUtf8("(1/2) Preparing deletion\u2026")}));
    EXPECT_EQ(steps.last(), (QPair<double, QString>{0.99, QString::fromUtf8("(2/2) Updating dashboard\u2026")}));
    for (qsizetype i = 1; i < steps.size(); ++i)
        EXPECT_GE(steps[i].first, steps[i - 1].first) << steps[i].second.toStdString();

    // The first failure ends the run; a role that may not delete deletes nothing.
    fakes.log->clear();
    fakes.cloud->endpoint = Endpoint::throws;
    fakes.cloud->documentDeleteSucceeds = false;
    // The list holds a and b. The cloud part of a fails, so b must not reach the endpoint.
    EXPECT_FALSE(runTask(controller->deleteAllUserProjects(*mine, {}, record)));
    EXPECT_EQ(fakes.only("endpoint"), QStringList{"endpoint a"}) << fakes.log->join(", ").toStdString();
    // TearDown forgets only p1, so the record left by the failed deletion of a is dropped here.
    ProjectPendingDeletionStore::forget(appContainer().read(localKeyValueStore), "me", "a");
    fakes.log->clear();
    role = UserRole::accountant;
    // The answer is an empty list and not a missing one: the role owns nothing it could delete,
    // which is different from not being able to tell.
    const std::optional<QList<ProjectModel>> none = runTask(controller->projectsForAccountDeletion());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty()) << "a role that may not delete lists none";
    // Handing over a list does not get round the role: nothing is called, and the run still counts
    // as done.
    EXPECT_TRUE(runTask(controller->deleteAllUserProjects(*mine, {}, record)));
    EXPECT_TRUE(fakes.log->isEmpty());
}

} // namespace
