/*
 * Checks who may send, read, answer and use a project invitation by acting as different users
 * against the embedded store and comparing each outcome with the expected permission. Small
 * builders make a valid project, profile, invitation and join update, and the tests then change
 * single fields of them to reach the refused cases. Documents are seeded through the fixture,
 * while the operation under test goes through a store bound to one uid. Joining touches two
 * documents: the project update names the invitation it relies on, and the invitation is marked
 * accepted in the same batch.
 */
#include "store_fixture.h"

#include "orvane/platform/firebase/field_value.h"

using namespace store_test;
namespace fv = orvane::platform::firebase::FieldValue;

namespace {

// Three fields have to agree here: ownerUid names the member whose role is "owner", and memberUids
// lists exactly the keys of memberRoles. Tests that move ownership or add members have to change
// them together.
QVariantMap project()
{
    return {{"uid", "p1"},
            {"name", "Shop"},
            {"ownerUid", "own"},
            {"memberUids", QVariantList{"own", "ed"}},
            {"memberRoles", QVariantMap{{"own", "owner"}, {"ed", "edit"}}}};
}

// The address and its verified flag sit one level down, under userProvider, and it is the flag
// that separates inv from liar, whose addresses otherwise match.
QVariantMap profile(const QString& email, bool verified)
{
    return {{"userProvider", QVariantMap{{"email", email}, {"emailVerified", verified}}}};
}

// An invitation from the owner to `email` (and `inviteeUid` when given).
QVariantMap invitation(const QString& id, const QString& role, const QString& email, const QString& inviteeUid = {})
{
    // Starts as pending, from own, for p1. Callers overwrite single keys of the returned map to
    // get a cancelled, accepted or foreign invitation, so everything else in it stays valid.
    QVariantMap map{{"uid", id},
                    {"type", "invitation"},
                    {"projectId", "p1"},
                    {"projectName", "Shop"},
                    {"inviterUid", "own"},
                    {"inviterName", "Owner"},
                    {"inviteeEmail", email},
                    {"role", role},
                    {"status", "pending"}};
    // Without a chosen account the key is absent rather than empty, so such an invitation can be
    // matched by address alone.
    if (!inviteeUid.isEmpty())
        map.insert("inviteeUid", inviteeUid);
    return map;
}

// The join update the client writes for `uid` taking invitation `id`.
QVariantMap join(const QString& uid, const QString& id, const QString& role)
{
    // The dotted key sets one entry inside memberRoles and leaves the others alone; a plain
    // "memberRoles" key would replace the whole map and drop the other members. arrayUnion
    // likewise adds the uid without rewriting the list.
    QVariantMap data{{"joinInvitationId", id},
                     {"memberUids", fv::arrayUnion({uid})},
                     {"memberRoles." + uid, role},
                     {"updatedAt", QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC)}};
    // An owner invitation is a handover: ownerUid moves and the previous owner drops to edit in
    // the same update. From project(), inv joining as owner gives own=edit, ed=edit, inv=owner.
    // The demoted uid is fixed to own, so a test in which someone else owns the project must
    // replace that key.
    if (role == "owner") {
        data.insert("ownerUid", uid);
        data.insert("memberRoles.own", "edit");
    }
    return data;
}

} // namespace

// Seeds one project and the profiles before each test. own and ed get no profile: their standing
// comes from the project's member fields.
class InvitationRules : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        put("Projects/p1", project());
        put("Users/inv", profile("Inv@Mail.test ", true));
        put("Users/liar", profile("inv@mail.test", false)); // typed someone else's address
        put("Users/stranger", profile("s@mail.test", true));
        // An admin without an address or a membership, used to show that the staff role alone
        // gives no access to invitations.
        put("Users/staff", {{"userRole", "admin"}});
    }

    // Each store shares the fixture's backend, so what one user writes is what the next one sees;
    // only the acting uid differs.
    std::shared_ptr<DocumentStore> as(const QString& uid) { return backend->storeActingAs(ActingUser::user(uid)); }
};

// Every row creates the same document, Notifications/n1, and only the writer or the data varies.
TEST_F(InvitationRules, OnlyTheOwnerInvitesAsThemselvesToTheirProject)
{
    struct Row {
        const char* name;
        const char* writer;
        QVariantMap data;
        bool allowed;
    };
    QVariantMap forged = invitation("n1", "edit", "inv@mail.test");
    forged["inviterUid"] = "own";
    // Aimed at p2, where own is a member but not the owner.
    QVariantMap foreignProject = invitation("n1", "edit", "inv@mail.test");
    foreignProject["projectId"] = "p2";
    QVariantMap accepted = invitation("n1", "edit", "inv@mail.test");
    accepted["status"] = "accepted";
    QVariantMap boss = invitation("n1", "admin", "inv@mail.test");
    // The data says n9 while the write goes to n1, so path and uid field disagree.
    QVariantMap otherId = invitation("n9", "edit", "inv@mail.test");
    // The refused senders ed, stranger and staff put their own uid in inviterUid, so those
    // refusals cannot come from a mismatched sender; the forged row covers the opposite case,
    // where the sender named is own but the writer is ed.
    const Row rows[] = {
        {"owner invites by address", "own", invitation("n1", "edit", "inv@mail.test"), true},
        {"owner invites a chosen account", "own", invitation("n1", "owner", "inv@mail.test", "inv"), true},
        {"editor invites", "ed", [] { auto m = invitation("n1", "view", "x@mail.test"); m["inviterUid"] = "ed"; return m; }(),
         false},
        {"editor forges the owner as sender", "ed", forged, false},
        {"stranger invites", "stranger",
         [] { auto m = invitation("n1", "view", "x@mail.test"); m["inviterUid"] = "stranger"; return m; }(), false},
        {"staff invites", "staff",
         [] { auto m = invitation("n1", "view", "x@mail.test"); m["inviterUid"] = "staff"; return m; }(), false},
        {"invitation to a project the owner does not own", "own", foreignProject, false},
        {"created already accepted", "own", accepted, false},
        {"an unknown role", "own", boss, false},
        {"document id differs from the invitation's", "own", otherId, false},
        {"signed out", "", invitation("n1", "edit", "inv@mail.test"), false},
    };
    // p2 has to exist with own as an editor, so that the refusal turns on ownership and not on a
    // missing project or missing membership.
    put("Projects/p2", {{"ownerUid", "other"}, {"memberUids", QVariantList{"other", "own"}},
                        {"memberRoles", QVariantMap{{"other", "owner"}, {"own", "edit"}}}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An allowed row leaves n1 behind. Without this delete the next row would overwrite an
        // existing invitation instead of creating one, and different rules could decide it.
        ASSERT_TRUE(runTask(service->deleteDocument("Notifications/n1")).ok());
        EXPECT_EQ(runTask(as(row.writer)->setDocument("Notifications/n1", row.data)).ok(), row.allowed);
    }
}

// Covers reading one invitation, querying for several, answering, and deleting. The two query
// columns differ because the recipient is found by address and the owner by project.
TEST_F(InvitationRules, ReadsAndAnswersBelongToRecipientSenderAndOwner)
{
    put("Notifications/n1", invitation("n1", "edit", "inv@mail.test"));
    struct Row {
        const char* uid;
        bool reads;
        bool queriesIncoming; // by their own address
        bool queriesProject;  // everything sent for p1
    };
    for (const Row row : {Row{"inv", true, true, false}, Row{"own", true, false, true}, Row{"ed", false, false, false},
                          Row{"liar", false, false, false}, Row{"stranger", false, false, false},
                          Row{"staff", false, false, false}}) {
        SCOPED_TRACE(row.uid);
        auto store = as(row.uid);
        EXPECT_EQ(runTask(store->getDocument("Notifications/n1")).ok(), row.reads);
        // The address is the same for all users. It is also the one in liar's profile, so liar's
        // refusal shows that an unverified address does not open the query.
        const Query incoming = Query("Notifications")
                                   .where("type", FilterOperator::Equal, "invitation")
                                   .where("inviteeEmail", FilterOperator::Equal, "inv@mail.test")
                                   .where("status", FilterOperator::Equal, "pending");
        EXPECT_EQ(runTask(store->runQuery(incoming)).ok(), row.queriesIncoming);
        const Query sent = Query("Notifications")
                               .where("type", FilterOperator::Equal, "invitation")
                               .where("projectId", FilterOperator::Equal, "p1");
        EXPECT_EQ(runTask(store->runQuery(sent)).ok(), row.queriesProject);
    }
    // Firestore rules do not filter results: a query that could return documents the user may not
    // read fails as a whole, even though inv may read n1.
    EXPECT_FALSE(runTask(as("inv")->runQuery(Query("Notifications"))).ok());

    struct Answer {
        const char* name;
        const char* uid;
        QVariantMap fields;
        bool allowed;
    };
    // updateDocument changes only the listed fields, so each row shows which fields and which new
    // status a user may write. Accepting is refused here because no join accompanies it; the last
    // test commits the two together.
    const Answer answers[] = {
        {"recipient declines", "inv", {{"status", "rejected"}, {"inviteeUid", "inv"}}, true},
        {"recipient declines for someone else", "inv", {{"status", "rejected"}, {"inviteeUid", "x"}}, false},
        {"recipient accepts before joining", "inv", {{"status", "accepted"}, {"inviteeUid", "inv"}}, false},
        {"recipient raises the role", "inv", {{"role", "owner"}}, false},
        {"recipient cancels", "inv", {{"status", "cancelled"}}, false},
        {"owner cancels", "own", {{"status", "cancelled"}}, true},
        {"owner accepts for them", "own", {{"status", "accepted"}}, false},
        {"owner re-targets it", "own", {{"inviteeEmail", "z@mail.test"}}, false},
        {"address typed into a profile declines", "liar", {{"status", "rejected"}, {"inviteeUid", "liar"}}, false},
        {"stranger cancels", "stranger", {{"status", "cancelled"}}, false},
    };
    // Puts n1 back to pending before each row, since an allowed answer closes the invitation and
    // would make the following rows fail for that reason.
    for (const Answer& row : answers) {
        SCOPED_TRACE(row.name);
        put("Notifications/n1", invitation("n1", "edit", "inv@mail.test"));
        EXPECT_EQ(runTask(as(row.uid)->updateDocument("Notifications/n1", row.fields)).ok(), row.allowed);
    }
    // Answered is final.
    put("Notifications/n1", invitation("n1", "edit", "inv@mail.test"));
    // The decline that follows has the same fields as the allowed row in the table, so its refusal
    // is due to the status no longer being pending.
    ASSERT_TRUE(runTask(as("own")->updateDocument("Notifications/n1", {{"status", "cancelled"}})).ok());
    EXPECT_FALSE(runTask(as("inv")->updateDocument("Notifications/n1", {{"status", "rejected"}, {"inviteeUid", "inv"}})).ok());
    EXPECT_FALSE(runTask(as("stranger")->deleteDocument("Notifications/n1")).ok());
    // Closing an invitation ends answers to it but not its removal: the recipient may still delete
    // it.
    EXPECT_TRUE(runTask(as("inv")->deleteDocument("Notifications/n1")).ok());
}

// Each row stores an invitation, or none, and then tries one update of the project. The update has
// to match the invitation in person, role and project, and may change nothing beyond the join
// itself.
TEST_F(InvitationRules, AnInviteeJoinsOnlyAsInvitedWhileTheInvitationIsPending)
{
    struct Row {
        const char* name;
        const char* writer;
        QVariantMap invitationData; // empty: no invitation stored
        QVariantMap update;
        bool allowed;
    };
    QVariantMap extra = join("inv", "n1", "view");
    extra["name"] = "Renamed";
    QVariantMap twoMembers = join("inv", "n1", "view");
    // Replaces the single uid with two, so the member list would grow by someone who has no role
    // and no invitation.
    twoMembers["memberUids"] = fv::arrayUnion({"inv", "friend"});
    QVariantMap cancelled = invitation("n1", "view", "inv@mail.test");
    cancelled["status"] = "cancelled";
    QVariantMap elsewhere = invitation("n1", "view", "inv@mail.test");
    elsewhere["projectId"] = "p2";
    QVariantMap otherRole = join("inv", "n1", "view");
    // Adds a second role change to a valid join: ed would drop from edit to view.
    otherRole["memberRoles.ed"] = "view";
    const Row rows[] = {
        {"invitee joins as viewer", "inv", invitation("n1", "view", "inv@mail.test"), join("inv", "n1", "view"), true},
        {"chosen account joins as editor", "inv", invitation("n1", "edit", "x@mail.test", "inv"), join("inv", "n1", "edit"),
         true},
        {"invitee takes over as owner", "inv", invitation("n1", "owner", "inv@mail.test"), join("inv", "n1", "owner"), true},
        {"editor takes an owner invitation", "ed", invitation("n1", "owner", "x@mail.test", "ed"),
         [] { auto m = join("ed", "n1", "owner"); m.remove("memberUids"); return m; }(), true},
        {"role raised on join", "inv", invitation("n1", "view", "inv@mail.test"), join("inv", "n1", "edit"), false},
        {"ownership taken with an edit invitation", "inv", invitation("n1", "edit", "inv@mail.test"),
         join("inv", "n1", "owner"), false},
        {"join without an invitation", "stranger", {}, join("stranger", "n1", "view"), false},
        {"someone else's invitation", "stranger", invitation("n1", "view", "inv@mail.test"),
         join("stranger", "n1", "view"), false},
        {"address typed into a profile", "liar", invitation("n1", "view", "inv@mail.test"), join("liar", "n1", "view"),
         false},
        {"cancelled invitation", "inv", cancelled, join("inv", "n1", "view"), false},
        {"invitation to another project", "inv", elsewhere, join("inv", "n1", "view"), false},
        {"join renames the project", "inv", invitation("n1", "view", "inv@mail.test"), extra, false},
        {"join brings a friend", "inv", invitation("n1", "view", "inv@mail.test"), twoMembers, false},
        {"join changes another member's role", "inv", invitation("n1", "view", "inv@mail.test"), otherRole, false},
        {"editor re-joins as viewer", "ed", invitation("n1", "view", "x@mail.test", "ed"), join("ed", "n1", "view"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Allowed rows change members and even the owner, so the project is rebuilt each time;
        // otherwise a later row would start with inv already inside.
        put("Projects/p1", project());
        ASSERT_TRUE(runTask(service->deleteDocument("Notifications/n1")).ok());
        if (!row.invitationData.isEmpty())
            put("Notifications/n1", row.invitationData);
        EXPECT_EQ(runTask(as(row.writer)->updateDocument("Projects/p1", row.update)).ok(), row.allowed);
    }
    // Once in, even a viewer clears the join mark, and nothing more.
    put("Projects/p1", project());
    put("Notifications/n1", invitation("n1", "view", "inv@mail.test"));
    // This join does not touch the invitation, which stays pending. joinInvitationId remains on
    // the project until the member clears it.
    ASSERT_TRUE(runTask(as("inv")->updateDocument("Projects/p1", join("inv", "n1", "view"))).ok());
    // Clearing the mark is allowed on its own, as the next check shows; adding a rename to the
    // same update gets the whole update refused.
    EXPECT_FALSE(runTask(as("inv")->updateDocument("Projects/p1", {{"joinInvitationId", fv::deleteField()},
                                                                   {"name", "Mine"}}))
                     .ok());
    EXPECT_TRUE(runTask(as("inv")->updateDocument("Projects/p1", {{"joinInvitationId", fv::deleteField()}})).ok());
    EXPECT_EQ(read("Projects/p1").value("memberRoles").toMap().value("inv"), QVariant("view"));
}

// Follows an owner invitation from first read to handover, including the case where the project
// changed owner after the invitation was sent.
TEST_F(InvitationRules, AnInviteeReadsTheProjectAndAcceptsTogetherWithTheJoin)
{
    put("Notifications/n1", invitation("n1", "owner", "inv@mail.test"));
    // Whom a pending invitation names reads the project to join it; nobody else does.
    EXPECT_TRUE(runTask(as("inv")->getDocument("Projects/p1")).ok());
    EXPECT_FALSE(runTask(as("liar")->getDocument("Projects/p1")).ok());
    EXPECT_FALSE(runTask(as("stranger")->getDocument("Projects/p1")).ok());
    EXPECT_FALSE(runTask(as("inv")->getDocument("Projects/p1/Chats/c1")).ok());
    QVariantMap cancelled = invitation("n1", "owner", "inv@mail.test");
    cancelled["status"] = "cancelled";
    put("Notifications/n1", cancelled);
    EXPECT_FALSE(runTask(as("inv")->getDocument("Projects/p1")).ok()) << "a cancelled invitation opens nothing";
    // Pending again, because the commits below need an open invitation.
    put("Notifications/n1", invitation("n1", "owner", "inv@mail.test"));

    const QVariantMap accepted{{"status", "accepted"}, {"inviteeUid", "inv"}};
    // Even as a batch the acceptance is refused, since no write in it makes inv a member.
    EXPECT_FALSE(runTask(as("inv")->commitBatch(WriteBatch().update("Notifications/n1", accepted))).ok())
        << "an answer without the join";
    // Ownership moved on since the invitation: the one demoted is the owner now.
    QVariantMap moved = project();
    moved["ownerUid"] = "ed";
    moved["memberRoles"] = QVariantMap{{"own", "edit"}, {"ed", "owner"}};
    put("Projects/p1", moved);
    // own already has edit, so this join demotes nobody: the result would be own=edit, ed=owner,
    // inv=owner, with two owners. A batch applies wholly or not at all, so the next commit starts
    // from the same state.
    EXPECT_FALSE(runTask(as("inv")->commitBatch(
                             WriteBatch().update("Projects/p1", join("inv", "n1", "owner")).update("Notifications/n1", accepted)))
                     .ok())
        << "the inviter demoted instead of the owner";
    // The same join with the demotion moved to ed, the current owner. own's key is removed because
    // that role needs no change.
    QVariantMap current = join("inv", "n1", "owner");
    current.remove("memberRoles.own");
    current.insert("memberRoles.ed", "edit");
    // The invitation still counts although its sender no longer owns the project. Both updates go
    // into one commit, as accepting alone was refused above.
    ASSERT_TRUE(
        runTask(as("inv")->commitBatch(WriteBatch().update("Projects/p1", current).update("Notifications/n1", accepted)))
            .ok());
    EXPECT_EQ(read("Projects/p1").value("memberRoles").toMap(),
              (QVariantMap{{"own", "edit"}, {"ed", "edit"}, {"inv", "owner"}}));
    EXPECT_EQ(read("Notifications/n1").value("status"), QVariant("accepted"));
}
