/*
 * Checks who may read and write the chats of a project. The fixture seeds one project with a chat
 * and a message, and the first test then repeats the same reads and writes through stores acting
 * as different users. The second test calls the role lookup directly on plain maps, with no store
 * involved.
 */
#include "store_fixture.h"

#include "firebase/rules/chat_rules.h"

using namespace store_test;

namespace {

class ChatRules : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // "legacy" is in memberUids but not in memberRoles, and "stranger", used below, is in
        // neither.
        put("Projects/p1", {{"ownerUid", "owner"},
                            {"memberUids", QVariantList{"owner", "editor", "viewer", "legacy"}},
                            {"memberRoles", QVariantMap{{"owner", "owner"}, {"editor", "edit"}, {"viewer", "view"}}}});
        put("Projects/p1/Chats/c1", {{"title", "Chat"}});
        put("Projects/p1/Chats/c1/Messages/m1", {{"content", "hi"}, {"isOverflowPart", false}});
    }

    std::shared_ptr<DocumentStore> as(const QString& uid) { return backend->storeActingAs(ActingUser::user(uid)); }
};

} // namespace

TEST_F(ChatRules, MembersReadEditorsAndOwnersWrite)
{
    struct Row {
        const char* uid;
        bool reads;
        bool writes;
    };
    const Row rows[] = {
        {"owner", true, true},   {"editor", true, true},   {"legacy", true, true}, // a member without a role entry edits
        {"viewer", true, false}, {"stranger", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uid);
        auto store = as(row.uid);
        EXPECT_EQ(runTask(store->getDocument("Projects/p1/Chats/c1")).ok(), row.reads);
        EXPECT_EQ(runTask(store->runQuery(Query("Projects/p1/Chats/c1/Messages"))).ok(), row.reads);
        EXPECT_EQ(runTask(store->runQuery(Query("Projects/p1/Chats"))).ok(), row.reads);
        // The rows share one document: the owner's row creates it and the later writers overwrite
        // it, so the viewer and the stranger are refused an overwrite, not a creation.
        EXPECT_EQ(runTask(store->setDocument("Projects/p1/Chats/c1/Messages/new", {{"content", "x"}}, false)).ok(),
                  row.writes);
        EXPECT_EQ(runTask(store->updateDocument("Projects/p1/Chats/c1", {{"title", "Renamed"}})).ok(), row.writes);
    }
    EXPECT_TRUE(runTask(as("editor")->deleteDocument("Projects/p1/Chats/c1/Messages/m1")).ok());
    EXPECT_FALSE(runTask(backend->storeActingAs(ActingUser::signedOut())->getDocument("Projects/p1/Chats/c1")).ok());
    // Without a project document nobody gets in.
    EXPECT_FALSE(runTask(as("owner")->getDocument("Projects/none/Chats/c1")).ok());
}

TEST(ChatRoleRule, RolesFollowTheMemberTable)
{
    using orvane::platform::firebase::rules::projectRoleOf;
    const QVariantMap project = {{"ownerUid", "b"},
                                 {"memberUids", QVariantList{"a", "b", "c"}},
                                 {"memberRoles", QVariantMap{{"a", "admin"}, {"c", "edit"}}}};
    EXPECT_EQ(projectRoleOf(project, "a"), "view"); // an unknown role text
    // "b" has no entry in memberRoles; ownerUid alone makes it the owner, ahead of the "edit" that
    // a member without an entry gets.
    EXPECT_EQ(projectRoleOf(project, "b"), "owner");
    EXPECT_EQ(projectRoleOf(project, "c"), "edit");
    // "z" is no member, yet the answer is the same "view" as for "a", so this result does not
    // prove membership.
    EXPECT_EQ(projectRoleOf(project, "z"), "view");
    EXPECT_EQ(projectRoleOf({{"memberUids", QVariantList{"a", "b"}}}, "b"), "edit");
}
