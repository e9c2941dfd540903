// The user directory's state: the role gate, loads that fail or lose the
// network clock, the lists the screen reads, and the changes with what they
// hand to the signed-in account (its own row) and what they write.

#include "controller/user_admin_controller/controller_user_admin.h"

#include "support/coro_test.h"
#include "support/user_admin_fakes.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

namespace {

// The backend plays both directions: `documents` is what a load reads and `reply` what a call
// answers, while `calls` and `merges` record what the controller sent. The session's `applied`
// list records what was handed to the signed-in account.
class ControllerUserAdminTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests address rows by this order, which users() keeps: 0 is "me", 1 "root", 2 "keyed"
        // and 3 "blank". Moving or inserting an account changes what those indexes mean.
        backend->documents = QList<QVariantMap>{
            userAdminAccount("me", "admin", {{"tokenBalance", 10}}),
            userAdminAccount("root", "superadmin"),
            userAdminAccount("keyed", "member", {{"personalCursorApiKey", "key_abcdefghijklmnopqrstu"}}),
            userAdminAccount("blank", "member", {{"personalCursorApiKey", "   "}, {"isBanned", true}}),
        };
        signInAs("me", "admin");
    }
    // Replaces only the signed-in user, not the directory, so signing in as "x" adds no row.
    void signInAs(const QString& uid, const QString& role)
    {
        session->user = UserModel::fromDirectoryMap(userAdminAccount(uid, role), backend->network);
    }

    std::shared_ptr<FakeUserAdminSession> session = std::make_shared<FakeUserAdminSession>();
    std::shared_ptr<FakeUserAdminBackend> backend = std::make_shared<FakeUserAdminBackend>();
    // Declared after session and backend because it is constructed from them.
    ControllerUserAdmin admin{{session, backend}};
};

} // namespace

TEST_F(ControllerUserAdminTest, OnlyAdministratorsLoadAndAFailedReadKeepsTheRows)
{
    for (const char* role : {"member", "dev", "accountant", "sales"}) {
        signInAs("x", role);
        runTask(admin.loadUsers());
        EXPECT_EQ(admin.errorText(), QStringLiteral("Not allowed")) << role;
    }
    EXPECT_EQ(backend->reads, 0) << "nothing is read for them";

    signInAs("me", "admin");
    runTask(admin.loadUsers());
    ASSERT_EQ(admin.users().size(), 4);
    // With no document list at all, as opposed to an empty one, the next read counts as failed.
    backend->documents.reset();
    runTask(admin.loadUsers(true));
    EXPECT_EQ(admin.errorText(), QStringLiteral("Could not load users."));
    EXPECT_EQ(admin.users().size(), 4);
    EXPECT_FALSE(admin.loading());

    // The role is checked again at each load, so a change of account takes effect with the next
    // call, even when rows are already there.
    signInAs("x", "member");
    runTask(admin.loadUsers());
    EXPECT_TRUE(admin.users().isEmpty()) << "a refused load empties the list";
}

TEST_F(ControllerUserAdminTest, AnUnreadableNetworkClockStillEndsTheLoadWithRows)
{
    backend->clockFails = true;
    runTask(admin.loadUsers());
    EXPECT_FALSE(admin.loading());
    EXPECT_EQ(admin.users().size(), 4);
    // An error text doesn't mean the load failed: here it stands beside a complete list and only
    // tells that the time came from a fallback.
    EXPECT_EQ(admin.errorText(), ControllerUserAdmin::timeFallbackText);
}

TEST_F(ControllerUserAdminTest, CountsFollowTheSearchAndTheVisibleListTheFilterToo)
{
    runTask(admin.loadUsers());
    admin.setKeyFilter(UserAdminKeyFilter::withKey);
    EXPECT_EQ(admin.visibleUsers().size(), 1);
    // The counts ignore the key filter. One account has a key and three have none, so the sum
    // stays 4 although only one row is visible.
    EXPECT_EQ(admin.withKeyCount() + admin.withoutKeyCount(), 4) << "a key of spaces counts as none";
    // The query is trimmed and compared without case, and it matches the ban state: only "blank"
    // is banned. That row has no usable key, so together with the withKey filter nothing is
    // visible.
    admin.setQuery(" BANNED ");
    EXPECT_EQ(admin.withKeyCount(), 0);
    EXPECT_EQ(admin.withoutKeyCount(), 1);
    EXPECT_TRUE(admin.visibleUsers().isEmpty());
    admin.setKeyFilter(UserAdminKeyFilter::all);
    admin.setQuery(QString());
    QStringList names;
    for (const UserModel& user : admin.visibleUsers())
        names << user.uid();
    // The visible list is sorted, unlike users(), which keeps the order of the documents.
    EXPECT_EQ(names, (QStringList{"blank", "keyed", "me", "root"}));
}

TEST_F(ControllerUserAdminTest, ChangesToTheOwnRowReachTheSignedInAccount)
{
    runTask(admin.loadUsers());
    backend->reply = QVariantMap{{"tokenBalance", 12.9}};
    // Zero is an accepted amount, and nullopt means success. Note and user id are trimmed before
    // the call, as the recorded text shows.
    EXPECT_EQ(runTask(admin.setTokenBalance(0, UserAdminTokenMode::add, "  gift ", " me ")), std::nullopt);
    EXPECT_EQ(backend->calls.last(), "balance me add 0 gift");
    // The new balance comes from the reply, not from local arithmetic: 10 plus 0 would be 10, but
    // the reply says 12.9 and the row shows 12.
    EXPECT_EQ(admin.users().at(0).tokenBalance, 12) << "a fractional balance is cut to a whole number";
    EXPECT_TRUE(runTask(admin.setCursorApiKey("  key_mine_0123456789abcdef  ", "me")));
    EXPECT_EQ(session->applied, (QStringList{"balance 12", "key key_mine_0123456789abcdef"}));

    session->applied.clear();
    backend->reply = QVariantMap{{"ok", true}};
    EXPECT_EQ(runTask(admin.setTokenBalance(5, UserAdminTokenMode::set, {}, "keyed")), std::nullopt)
        << "a reply without a balance still counts as success";
    EXPECT_EQ(runTask(admin.setBanned(true, "keyed")), std::nullopt);
    EXPECT_TRUE(admin.users().at(2).isBanned);
    EXPECT_TRUE(session->applied.isEmpty()) << "another user's row changes only the list";
}

TEST_F(ControllerUserAdminTest, RefusalsAndFailuresBecomeMessagesBeforeOrInsteadOfCalls)
{
    EXPECT_EQ(runTask(admin.setTokenBalance(-1, UserAdminTokenMode::add, {}, "keyed")),
              QStringLiteral("Amount must be zero or greater."));
    EXPECT_EQ(runTask(admin.setBanned(true, "  ")), QStringLiteral("Missing user id."));
    // Both refusals above happen before the backend is called, so nothing may be recorded.
    EXPECT_TRUE(backend->calls.isEmpty());
    backend->throwCallable = true;
    EXPECT_EQ(runTask(admin.setBanned(true, "root")), QStringLiteral("Only a super admin."));
    backend->throwCallable = false;
    // A call that throws and a call that yields no reply are separate cases; the latter gives a
    // fixed text for each kind of change.
    backend->reply.reset();
    EXPECT_EQ(runTask(admin.setBanned(true, "root")), QStringLiteral("Could not update ban status."));
    EXPECT_EQ(runTask(admin.setTokenBalance(1, UserAdminTokenMode::set, {}, "root")),
              QStringLiteral("Could not update token balance."));
    signInAs("x", "sales");
    EXPECT_EQ(runTask(admin.setBanned(true, "root")), QStringLiteral("Not allowed"));
    // The key methods report plain success or failure, so a refused role shows as false here
    // instead of a message.
    EXPECT_FALSE(runTask(admin.setCursorApiKey("key", "root")));
    EXPECT_TRUE(backend->merges.isEmpty());
}

TEST_F(ControllerUserAdminTest, TheKeyWriteMergesExactlyTheKeyAndTheTimeAndIsNeverLogged)
{
    runTask(admin.loadUsers());
    MessageCapture capture;
    const QString key = QStringLiteral("key_secret_0123456789abcdef");
    EXPECT_TRUE(runTask(admin.setCursorApiKey("  " + key + "\n", "keyed")));
    ASSERT_EQ(backend->merges.size(), 1);
    EXPECT_EQ(backend->merges.first().first, "keyed");
    // Compares the whole map, so an extra field in the write would fail the test. The key is
    // stored without its surrounding spaces and line break.
    EXPECT_EQ(backend->merges.first().second,
              (QVariantMap{{"personalCursorApiKey", key}, {"updatedAt", backend->network}}));

    backend->clockFails = true;
    EXPECT_TRUE(runTask(admin.clearCursorApiKey("keyed")));
    EXPECT_EQ(backend->merges.last().second,
              (QVariantMap{{"personalCursorApiKey", "<removed>"}, {"updatedAt", backend->local}}))
        << "removed with the store's marker, at the device's time when the network's fails";
    EXPECT_FALSE(admin.users().at(2).personalCursorApiKey);

    backend->writeSucceeds = false;
    EXPECT_FALSE(runTask(admin.setCursorApiKey(key, "root")));
    EXPECT_FALSE(admin.users().at(1).personalCursorApiKey) << "a failed write leaves the row";
    // Capturing began before the first write, so the messages of the failed write are searched for
    // the key as well.
    for (const QString& line : capture.messages())
        EXPECT_FALSE(line.contains(key));
}
