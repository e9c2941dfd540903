// Deleting the account: the order of its steps, its failures (the user stays
// signed in, back on the dashboard), and the flags other features ask.

#include "account_fixture.h"

#include "services/ide/ide_task_progress_helper.h"
#include "support/start_task.h"

namespace account_test {
namespace {

// Runs account deletion on a signed-in installation and checks the recorded events, the stored
// documents and the route that remain. The base fixture supplies the store and the manual clock.
// Set-up adds one ledger row owned by the user and one owned by somebody else, so a test can tell
// a filtered delete from a full one.
class AccountDeletionTest : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        signIn(*a);
        // Read now because a successful deletion leaves no user model to take the id from.
        uid = a->controller->userModel()->uid();
        const QString ledger = "Billing/commerce/TransactionHistory/";
        // Both rows are written through the service store, which does not act as the signed-in
        // user.
        ASSERT_TRUE(runTask(a->service->setDocument(ledger + "own", {{"userUid", uid}, {"amount", 5}})).ok());
        ASSERT_TRUE(runTask(a->service->setDocument(ledger + "other", {{"userUid", "someone"}, {"amount", 7}})).ok());
        // Drops the events of the sign-in, so the recorded list begins with the deletion itself.
        a->events.clear();
    }

    // The progress panel holds its last text on the clock: the clock moves on.
    bool deleteAccount(QList<DeleteAccountProjectCleanup> cleanups)
    {
        // The deletion is started without waiting for it: it cannot finish until the manual clock
        // moves, and the loop below does that.
        auto result = startTask(a->controller->deleteAccount(&a->screen, std::move(cleanups)));
        // The limit of 100 rounds ends a deletion that never completes; it then reads as false
        // through value_or.
        for (int i = 0; i < 100 && !result->has_value(); ++i) {
            drainEvents();
            clock.advance(IdeTaskProgressHelper::terminalHold);
        }
        drainEvents();
        return result->value_or(false);
    }
    bool exists(const QString& path) { return runTask(a->service->getDocument(path)).value().exists; }

    QString uid;
};

TEST_F(AccountDeletionTest, GoesInOrderAndSignsOutOnlyOnceTheDocumentIsGone)
{
    // A later choice for the same project replaces the earlier one.
    EXPECT_TRUE(deleteAccount({{"p1", true, false}, {"p2", false, true}, {"p1", false, false}}));
    // The repeated p1 keeps its first position but takes its last values, so {"p1", true, false}
    // followed by {"p1", false, false} is listed once, before p2, as local=no firebase=no. The
    // ledger and user document go through the signed-in user's store, so both deletes must come
    // before the auth sign-out.
    const QStringList expected = {"go " + AppRoutes::signInView,
                                  "cancel dashboard search",
                                  "stop project sync",
                                  "delete projects [p1 local=no firebase=no, p2 local=no firebase=yes]",
                                  "cancel dashboard search",
                                  "cancel invitations",
                                  "cancel support badge",
                                  "cancel feedback badge",
                                  "delete ledger rows",
                                  "delete user document",
                                  "auth sign-out",
                                  "google sign-out",
                                  "clear local copy",
                                  "reconcile skills"};
    EXPECT_EQ(a->events, expected);
    EXPECT_FALSE(exists("Users/" + uid));
    EXPECT_FALSE(exists("Billing/commerce/TransactionHistory/own"));
    EXPECT_TRUE(exists("Billing/commerce/TransactionHistory/other")) << "only the user's own rows";
    EXPECT_FALSE(a->controller->userModel());
    EXPECT_FALSE(a->controller->isUserSignedIn());
    EXPECT_EQ(a->navigation->route, AppRoutes::signInView);
}

TEST_F(AccountDeletionTest, AFailureLeavesTheUserSignedInOnTheDashboard)
{
    struct Row {
        const char* name;
        bool projectsFail;
        QString storeFailurePrefix; // a user document that cannot be deleted
        QString message;
        // Projects are deleted before the ledger, so a failure there keeps the row. The user
        // document comes after the ledger, so by then the row is gone.
        bool ledgerKept;
    };
    const Row rows[] = {
        {"the projects", true, "", ControllerAccount::projectsNotDeletedText, true},
        {"the user document", false, "Users/", ControllerAccount::accountNotDeletedText, false},
    };
    // The rows share one store and their order matters: the second one removes the ledger row that
    // the first one still expects to find.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        a->events.clear();
        a->navigation->messages.clear();
        a->deletion->projectsFail = row.projectsFail;
        if (!row.storeFailurePrefix.isEmpty())
            a->documents->injectFault({StoreOperation::Write, row.storeFailurePrefix + uid, StoreErrorCode::Unavailable});
        EXPECT_FALSE(deleteAccount({}));
        // Lifted before the next row, which would otherwise inherit the failure.
        a->documents->clearFaults();
        EXPECT_EQ(a->navigation->route, AppRoutes::dashboardView);
        EXPECT_EQ(a->navigation->messages, QStringList{row.message});
        EXPECT_FALSE(a->events.contains("auth sign-out"));
        EXPECT_TRUE(exists("Users/" + uid));
        EXPECT_EQ(exists("Billing/commerce/TransactionHistory/own"), row.ledgerKept);
        EXPECT_TRUE(a->controller->isUserSignedIn());
        EXPECT_TRUE(a->controller->isListening()) << "the listeners keep running";
    }
}

TEST(AccountFlags, RolesDecideWhatIsOffered)
{
    struct Row {
        UserRole role;
        bool deleteProject;
        bool chooseLocal;
        bool loadExisting;
    };
    // The three permissions are independent: dev may choose a local delete without being able to
    // delete a project, and member is the reverse.
    const Row rows[] = {
        {UserRole::superAdmin, true, true, true},   {UserRole::admin, true, true, true},
        {UserRole::accountant, false, false, false}, {UserRole::dev, false, true, false},
        {UserRole::salesManager, false, false, false}, {UserRole::sales, false, false, false},
        {UserRole::member, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(userRoleText(row.role).toStdString());
        EXPECT_EQ(userRoleCanDeleteProject(row.role), row.deleteProject);
        EXPECT_EQ(userRoleCanChooseLocalProjectDelete(row.role), row.chooseLocal);
        EXPECT_EQ(userRoleCanLoadExistingProject(row.role), row.loadExisting);
    }
}

TEST_F(AccountFixture, WithoutAModelTheUserCountsAsAMemberAndTheKeyIsTrimmed)
{
    ControllerAccount& account = *a->controller;
    // Nobody is signed in yet; these three answers match the member row of the table above.
    EXPECT_TRUE(account.canDeleteProject());
    EXPECT_FALSE(account.canChooseLocalProjectDelete());
    EXPECT_FALSE(account.canLoadExistingProject());
    EXPECT_EQ(account.tokenBalance(), 0);
    EXPECT_EQ(account.personalCursorApiKey(), std::nullopt);
    signIn(*a);
    a->controller->mutableUserModel()->personalCursorApiKey = QString("   ");
    // A key of spaces gives an empty string, while a missing model gives nullopt. Neither counts
    // as using a personal key.
    EXPECT_EQ(account.personalCursorApiKey(), QString(""));
    EXPECT_FALSE(account.isUsingPersonalCursorApiKey());
    a->controller->mutableUserModel()->personalCursorApiKey = QString(" key ");
    EXPECT_EQ(account.personalCursorApiKey(), QString("key"));
    EXPECT_TRUE(account.isUsingPersonalCursorApiKey());
}

} // namespace
} // namespace account_test
