/*
 * Checks who may read, change, create and delete a project and the records beneath it, by sending
 * the same requests as different users and comparing success with an expected value. The fixture
 * stores one project with an owner, an editor and a viewer, plus user documents whose role decides
 * staff rights. Requests go through stores that act under a given uid, while put and read arrange
 * and inspect the stored state. Steps within a test build on each other, so a refused delete comes
 * before the granted one that removes the document.
 */
#include "store_fixture.h"

using namespace store_test;

namespace {

// A project owned by "own" with an editor "ed" and a viewer "vw".
QVariantMap sharedProject()
{
    // The member list and the role map describe the same three people and must stay in step: the
    // list is what the dashboard's array-contains query matches, the map tells an editor from a
    // viewer.
    return {{"uid", "p1"},
            {"name", "Shop"},
            {"ownerUid", "own"},
            {"memberUids", QVariantList{"own", "ed", "vw"}},
            {"memberRoles", QVariantMap{{"own", "owner"}, {"ed", "edit"}, {"vw", "view"}}}};
}

} // namespace

class ProjectRules : public StoreFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, since the puts and `as` below work on what it
        // prepares.
        StoreFixture::SetUp();
        put("Projects/p1", sharedProject());
        put("Projects/p1/Chats/c1", {{"title", "first"}});
        put("Users/staff", {{"userRole", "admin"}});
        // The role is stored in capitals here, and the read test still expects this user to count
        // as staff, so matching a role must not depend on its case.
        put("Users/dev", {{"userRole", "DEV"}});
        put("Users/acct", {{"userRole", "accountant"}});
    }

    std::shared_ptr<DocumentStore> as(const QString& uid) { return backend->storeActingAs(ActingUser::user(uid)); }

    bool update(const QString& uid, const QString& path, const QVariantMap& fields)
    {
        // Only success is reported, so a refusal and any other failure both come back as false.
        return runTask(as(uid)->updateDocument(path, fields)).ok();
    }
};

TEST_F(ProjectRules, ReadsAreForMembersAndStaff)
{
    struct Row {
        const char* uid;
        bool allowed;
    };
    // Staff get in through their role alone, as they are not in memberUids. An accountant's role
    // gives no access to projects, and an empty uid is refused like a stranger.
    for (const Row row : {Row{"own", true}, Row{"ed", true}, Row{"vw", true}, Row{"staff", true}, Row{"dev", true},
                          Row{"acct", false}, Row{"stranger", false}, Row{"", false}}) {
        SCOPED_TRACE(row.uid);
        auto store = as(row.uid);
        EXPECT_EQ(runTask(store->getDocument("Projects/p1")).ok(), row.allowed);
        EXPECT_EQ(runTask(store->getDocument("Projects/p1/Chats/c1")).ok(), row.allowed);
        EXPECT_EQ(runTask(store->runQuery(Query("Projects/p1/Chats"))).ok(), row.allowed);
    }
    // Somebody else's project and a missing one answer alike.
    for (const char* uid : {"stranger", "acct"}) {
        SCOPED_TRACE(uid);
        const auto existing = runTask(as(uid)->getDocument("Projects/p1"));
        const auto missing = runTask(as(uid)->getDocument("Projects/no-such-project"));
        ASSERT_FALSE(existing.ok());
        ASSERT_FALSE(missing.ok());
        // The two codes are compared with each other, not with a fixed one: a difference would
        // tell an outsider which project ids exist.
        EXPECT_EQ(missing.error().code, existing.error().code);
    }
    // A staff read does not depend on the project's members, so a missing document is a successful
    // read here and not a refusal.
    EXPECT_TRUE(runTask(as("staff")->getDocument("Projects/no-such-project")).ok()) << "staff may read any project";

    // The member query of the dashboard runs; a query that would reveal
    // someone else's project fails as a whole.
    put("Projects/p2", {{"ownerUid", "other"}, {"memberUids", QVariantList{"other"}}});
    EXPECT_EQ(ids(runTask(as("vw")->runQuery(Query("Projects").where("memberUids", FilterOperator::ArrayContains, "vw")))),
              QStringList{"p1"});
    // p2 does not list "vw", so the unfiltered query is refused outright; it is not cut down to
    // p1. The ids helper turns the failure into this one-entry list.
    EXPECT_EQ(ids(runTask(as("vw")->runQuery(Query("Projects")))), QStringList{"error: permission-denied"});
    EXPECT_EQ(ids(runTask(as("staff")->runQuery(Query("Projects")))), (QStringList{"p1", "p2"}));
}

TEST_F(ProjectRules, WritesFollowTheRole)
{
    struct Row {
        const char* name;
        const char* uid;
        QVariantMap fields;
        bool allowed;
    };
    // A dotted key such as memberRoles.ed addresses one entry of the map. Staff and editors may
    // rename the project, but members, roles and ownership are closed to them, so the rule has to
    // look at which fields change and not only at who writes.
    const Row rows[] = {
        {"owner renames", "own", {{"name", "A"}}, true},
        {"editor renames", "ed", {{"name", "B"}}, true},
        {"staff renames", "staff", {{"name", "C"}}, true},
        {"viewer renames", "vw", {{"name", "D"}}, false},
        {"stranger renames", "stranger", {{"name", "E"}}, false},
        {"editor raises own role", "ed", {{"memberRoles.ed", "owner"}}, false},
        {"editor adds a member", "ed", {{"memberUids", QVariantList{"own", "ed", "vw", "x"}}}, false},
        {"editor takes ownership", "ed", {{"ownerUid", "ed"}}, false},
        {"staff changes roles", "staff", {{"memberRoles.vw", "edit"}}, false},
        {"owner changes roles", "own", {{"memberRoles.vw", "edit"}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from the same project, because a granted row leaves its change behind.
        put("Projects/p1", sharedProject());
        EXPECT_EQ(update(row.uid, "Projects/p1", row.fields), row.allowed);
    }
    // The last row turned "vw" into an editor. Without this reset the chat write expected to fail
    // below would no longer be tried by a viewer.
    put("Projects/p1", sharedProject());
    EXPECT_TRUE(runTask(as("ed")->setDocument("Projects/p1/Chats/c2", {{"title", "x"}})).ok());
    EXPECT_FALSE(runTask(as("vw")->setDocument("Projects/p1/Chats/c3", {{"title", "x"}})).ok());
    // A viewer keeps their own presence record, but nobody else's.
    EXPECT_TRUE(runTask(as("vw")->setDocument("Projects/p1/EditorPresence/vw", {{"mode", "code"}})).ok());
    EXPECT_FALSE(runTask(as("vw")->setDocument("Projects/p1/EditorPresence/ed", {{"mode", "code"}})).ok());

    EXPECT_FALSE(runTask(as("ed")->deleteDocument("Projects/p1")).ok());
    EXPECT_FALSE(runTask(as("staff")->deleteDocument("Projects/p1")).ok());
    // The owner's delete comes last, as the two refusals above need the project and its roles to
    // be there.
    EXPECT_TRUE(runTask(as("own")->deleteDocument("Projects/p1")).ok());
}

TEST_F(ProjectRules, AnyoneSignedInCreatesAProjectOnlyAsItsOwner)
{
    // All attempts aim at the same path. The refused ones leave nothing there, so the final call
    // is still a creation and not an overwrite.
    const auto create = [&](const QString& uid, const QVariantMap& data) {
        return runTask(as(uid)->setDocument("Projects/new", data)).ok();
    };
    const QVariantMap mine{{"ownerUid", "u9"}, {"memberUids", QVariantList{"u9"}}, {"memberRoles", QVariantMap{{"u9", "owner"}}}};
    EXPECT_FALSE(create("", mine));
    // The data is valid for u9, but the writer is u8: the owner named in the document must be the
    // one who sends it.
    EXPECT_FALSE(create("u8", mine));
    QVariantMap sneaky = mine;
    sneaky["memberUids"] = QVariantList{"u9", "victim"};
    // The owner is right this time, yet a second person in the list and the role map is enough to
    // refuse the creation.
    sneaky["memberRoles"] = QVariantMap{{"u9", "owner"}, {"victim", "owner"}};
    EXPECT_FALSE(create("u9", sneaky));
    EXPECT_TRUE(create("u9", mine));
}

TEST_F(ProjectRules, PresenceIsWrittenOnlyByItsOwnPersonAndSupportOnlyByStaff)
{
    struct Row {
        const char* writer;
        const char* recordUid;
        bool isSupport;
        bool allowed;
    };
    const Row rows[] = {
        {"vw", "vw", false, true},          // viewers announce themselves
        {"own", "ed", false, false},        // the owner may not announce someone else
        {"staff", "vw", false, false},      // nor may staff
        {"ed", "ed", true, false},          // a member may not claim the support badge
        {"staff", "staff", true, true},     // staff on a project they are not a member of
        {"acct", "acct", false, false},     // a stranger with a non-staff role
        {"stranger", "stranger", false, false},
    };
    for (const Row& row : rows) {
        // The std::string makes the + a concatenation; two plain char pointers cannot be added.
        SCOPED_TRACE(std::string(row.writer) + " -> " + row.recordUid);
        const QString path = QStringLiteral("Projects/p1/EditorPresence/") + row.recordUid;
        const QVariantMap fields{{"displayName", "N"}, {"isSupport", row.isSupport}, {"mode", "edit"}};
        EXPECT_EQ(runTask(as(row.writer)->setDocument(path, fields)).ok(), row.allowed);
    }
    // Leaving deletes only one's own record.
    put("Projects/p1/EditorPresence/ed", {{"displayName", "E"}, {"mode", "edit"}});
    // The record was just stored, so this refusal concerns the person and not a missing document.
    // It also leaves the record in place for its own user to delete next.
    EXPECT_FALSE(runTask(as("own")->deleteDocument("Projects/p1/EditorPresence/ed")).ok());
    EXPECT_TRUE(runTask(as("ed")->deleteDocument("Projects/p1/EditorPresence/ed")).ok());
    // Members still read everyone's.
    EXPECT_TRUE(runTask(as("vw")->runQuery(Query("Projects/p1/EditorPresence"))).ok());
}

TEST_F(ProjectRules, SharedVersionsAndTheFirebaseLinkMoveOnlyByEditorsAndTheOwner)
{
    put("Projects/p1/GitRefs/main", {{"sha", "a"}});
    put("Projects/p1/PushHistory/head", {{"rev", 1}});
    put("Projects/p1/FirebaseConfig/config", {{"isConnected", true}});
    struct Row {
        const char* uid;
        bool reads;
        bool writes;
    };
    // Staff may rename a project but only read these records, so their rights here equal a
    // viewer's.
    for (const Row row : {Row{"own", true, true}, Row{"ed", true, true}, Row{"vw", true, false},
                          Row{"staff", true, false}, Row{"stranger", false, false}}) {
        SCOPED_TRACE(row.uid);
        auto store = as(row.uid);
        for (const char* path :
             {"Projects/p1/GitRefs/main", "Projects/p1/PushHistory/head", "Projects/p1/FirebaseConfig/config"}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(runTask(store->getDocument(path)).ok(), row.reads);
            EXPECT_EQ(runTask(store->setDocument(path, {{"sha", row.uid}})).ok(), row.writes);
        }
        EXPECT_EQ(runTask(store->runQuery(Query("Projects/p1/GitRefs"))).ok(), row.reads);
        EXPECT_EQ(runTask(store->setDocument("Projects/p1/GitRefs/dev", {{"sha", "b"}})).ok(), row.writes);
        // A writer removes the ref it has just created, so the next row starts without it. For the
        // others the ref does not exist, and the delete must be refused all the same.
        EXPECT_EQ(runTask(store->deleteDocument("Projects/p1/GitRefs/dev")).ok(), row.writes);
    }
    // The compare-and-set of a push runs in a transaction, under the same rule.
    TransactionFunction write = [](Transaction& transaction) -> QCoro::Task<StoreResult<QVariant>> {
        transaction.set(QStringLiteral("Projects/p1/GitRefs/main"), {{QStringLiteral("sha"), QStringLiteral("c")}});
        co_return QVariant(true);
    };
    EXPECT_FALSE(runTask(as("vw")->runTransaction(write, {})).ok());
    EXPECT_TRUE(runTask(as("ed")->runTransaction(write, {})).ok());
    // After the loop the sha is "ed", from the last row allowed to write, so "c" shows that the
    // editor's transaction was really stored.
    EXPECT_EQ(read("Projects/p1/GitRefs/main").value("sha"), QVariant("c"));
}
