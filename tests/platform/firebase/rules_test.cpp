/*
 * Checks what a signed-in user, a signed-out client and accounting staff may do with user
 * documents, billing records, the error log and answer feedback. Most tests store a starting state
 * with put, send requests through a store bound to a user or to nobody, and look at the result or
 * read back what is stored. The tables start from a plain sign-up document and alter a little of
 * it per row, so a refusal can be traced to that change. One test needs no store and compares the
 * list of privileged fields with the application's constants.
 */
#include "store_fixture.h"

#include "firebase/rules/local_rules.h"
#include "infra/app_constant/app_constant.h"

using namespace store_test;

namespace {

// A user document as the account code writes it at sign-up.
QVariantMap signUpDocument()
{
    // These are values a user may give themselves at creation: the lowest role, zero amounts and
    // no completed profile. A value here that the rules refuse would make every test that signs up
    // with this document fail.
    return {{"userProvider", QVariantMap{{"uid", "u1"}, {"displayName", "Ann"}}},
            {"provider", "google"},
            {"userRole", "member"},
            {"tokenBalance", 0},
            {"marketplaceEarningsUsd", 0.0},
            {"aiModelDiscountPercent", 0},
            {"profileComplete", false},
            {"createdAt", QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)}};
}

} // namespace

// The tests treat Users/u1 as the signed-in user's own document and Users/u2 as somebody else's,
// so the uid set here and those paths belong together.
class DocumentStoreRules : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        backend->setSignedInUid("u1");
        user = backend->signedInStore();
        signedOut = backend->storeActingAs(ActingUser::signedOut());
    }

    std::shared_ptr<DocumentStore> user;
    std::shared_ptr<DocumentStore> signedOut;
};

TEST_F(DocumentStoreRules, UserCreatesOwnDocumentOnlyWithDefaultPrivileges)
{
    struct Row {
        const char* name;
        QString path;
        QVariantMap changes;
        bool allowed;
    };
    // Each row's changes are laid over the sign-up document. A privileged field passes when it is
    // null or holds its default, and a default need not be zero: a commission of 5 is accepted,
    // while a balance of 100 is not.
    const Row rows[] = {
        {"sign-up defaults", "Users/u1", {}, true},
        {"absent and null privileges", "Users/u1", {{"userRole", QVariant()}, {"tokenBalance", QVariant()}}, true},
        {"default sales figures", "Users/u1",
         {{"salesMonthDailyVolumeUsd", QVariantMap()}, {"salesRepCommissionPercent", 5}, {"isBanned", false}}, true},
        {"a starting balance", "Users/u1", {{"tokenBalance", 100}}, false},
        {"a raised role", "Users/u1", {{"userRole", "admin"}}, false},
        {"AI access", "Users/u1", {{"aiAccessExpiresAt", QDateTime::currentDateTimeUtc()}}, false},
        {"a personal agent key", "Users/u1", {{"personalCursorApiKey", "secret"}}, false},
        {"a sales referral code", "Users/u1", {{"salesReferralCode", "CODE"}}, false},
        {"a sales manager", "Users/u1", {{"salesManagerUid", "m1"}}, false},
        {"someone else's document", "Users/u2", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QVariantMap document = signUpDocument();
        for (auto it = row.changes.cbegin(); it != row.changes.cend(); ++it)
            document.insert(it.key(), it.value());
        auto written = runTask(user->setDocument(row.path, document));
        EXPECT_EQ(written.ok(), row.allowed);
        if (!written.ok()) {
            EXPECT_EQ(written.error().code, StoreErrorCode::PermissionDenied);
        }
        // The service store looks at the outcome apart from the reported result: a refused write
        // must not have left a document behind.
        EXPECT_EQ(runTask(service->getDocument(row.path)).value().exists, row.allowed);
        // Clearing the path keeps the next row a creation, which is judged differently from a
        // change. It also runs after refused rows, so deleting a missing document has to succeed.
        ASSERT_TRUE(runTask(service->deleteDocument(row.path)).ok());
    }
}

TEST_F(DocumentStoreRules, UserChangesProfileButNotPrivilegedFields)
{
    QVariantMap stored = signUpDocument();
    // A balance and a sales figure other than the defaults show that an update is measured against
    // the stored values, not against what is allowed at sign-up.
    stored.insert("tokenBalance", 250);
    stored.insert("salesMonthlyVolumeUsd", QVariantMap{{"2026-01", 12.5}});
    put("Users/u1", stored);

    struct Row {
        const char* name;
        QVariantMap merge;
        bool allowed;
    };
    // A privileged field may appear in a write as long as its value stays the same. 250.0 equals
    // the stored 250 and passes; adding 1 to it, removing it, or writing isBanned as false where
    // it was absent all count as changes.
    const Row rows[] = {
        {"profile fields", {{"city", "Oslo"}, {"companyName", "Acme"}, {"updatedAt", FieldValue::serverTimestamp()}},
         true},
        {"privileged fields written back unchanged",
         {{"tokenBalance", 250.0}, {"userRole", "member"}, {"salesMonthlyVolumeUsd", QVariantMap{{"2026-01", 12.5}}},
          {"jobTitle", "Dev"}},
         true},
        {"a raised balance", {{"tokenBalance", 1000000}}, false},
        {"an incremented balance", {{"tokenBalance", FieldValue::increment(qint64(1))}}, false},
        {"a raised role", {{"userRole", "superadmin"}}, false},
        {"a cleared ban flag that was absent", {{"isBanned", false}}, false},
        {"a removed balance", {{"tokenBalance", FieldValue::deleteField()}}, false},
        {"a changed sales figure", {{"salesMonthlyVolumeUsd", QVariantMap{{"2026-01", 99.0}}}}, false},
        {"another sales manager", {{"salesManagerUid", "m2"}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken anew for each row, since the granted rows do alter the document.
        const QVariantMap before = read("Users/u1");
        auto written = runTask(user->setDocument("Users/u1", row.merge, true));
        EXPECT_EQ(written.ok(), row.allowed);
        if (!row.allowed) {
            // A refusal must leave the whole document as it was, not only the privileged field.
            EXPECT_EQ(read("Users/u1"), before);
        }
    }
    EXPECT_EQ(read("Users/u1").value("city"), QVariant("Oslo"));
    // The second row wrote the balance back as 250.0 over the integer 250, so the check compares
    // the amount as a number.
    EXPECT_EQ(read("Users/u1").value("tokenBalance"), QVariant(250.0).toDouble());
}

TEST_F(DocumentStoreRules, ReadsAndQueriesReachOnlyTheUsersOwnDocument)
{
    put("Users/u1", signUpDocument());
    put("Users/u2", {{"displayName", "Bob"}});
    put("Projects/p1", {{"name", "P"}});

    EXPECT_TRUE(runTask(user->getDocument("Users/u1")).ok());
    // The error code is read directly, so these lines also rely on the request having failed.
    EXPECT_EQ(runTask(user->getDocument("Users/u2")).error().code, StoreErrorCode::PermissionDenied);
    EXPECT_EQ(runTask(signedOut->getDocument("Users/u1")).error().code, StoreErrorCode::PermissionDenied);
    // This project names neither an owner nor members, so nothing in it grants u1 access.
    EXPECT_EQ(runTask(user->getDocument("Projects/p1")).error().code, StoreErrorCode::PermissionDenied);

    EXPECT_EQ(ids(runTask(user->runQuery(Query("Users").whereDocumentIdIn({"u1"})))), QStringList{"u1"});
    // Part of the result would be the user's own document, but the query could also return others,
    // so it is refused as a whole.
    EXPECT_EQ(ids(runTask(user->runQuery(Query("Users")))), QStringList{"error: permission-denied"});
    EXPECT_EQ(ids(runTask(user->runQuery(Query("Errors")))), QStringList{"error: permission-denied"});

    EXPECT_FALSE(runTask(user->deleteDocument("Users/u2")).ok());
}

TEST_F(DocumentStoreRules, QueriesAreDecidedFromTheirConstraintsAlone)
{
    QVariantMap other = signUpDocument();
    other.insert("userProvider", QVariantMap{{"email", "bob@example.com"}});
    other.insert("tokenBalance", 500);
    put("Users/u1", signUpDocument());
    put("Users/u2", other);
    // Refused alike whether a document would match or not: the answer tells nothing.
    const Query probes[] = {
        Query("Users").where("userProvider.email", FilterOperator::Equal, "bob@example.com"),
        Query("Users").where("userProvider.email", FilterOperator::Equal, "nobody@example.com"),
        Query("Users").where("tokenBalance", FilterOperator::GreaterOrEqual, 400),
        Query("Users").where("tokenBalance", FilterOperator::GreaterOrEqual, 600),
        Query("Users").whereDocumentIdIn({"u1", "u2"}),
    };
    // The balance probes show why: u2 holds 500, so a bound of 400 would match and 600 would not.
    // Different answers would let a caller narrow down the amount step by step. Naming u2 beside
    // u1 in the id list is refused as well.
    for (const Query& query : probes)
        EXPECT_EQ(ids(runTask(user->runQuery(query))), QStringList{"error: permission-denied"});
    // Pinned to the user's own document, a query runs (and may find nothing).
    EXPECT_EQ(ids(runTask(user->runQuery(Query("Users").whereDocumentIdIn({"u1"}).where(
                  "tokenBalance", FilterOperator::GreaterOrEqual, 400)))),
              QStringList{});
}

TEST_F(DocumentStoreRules, AUserDeletesOnlyTheirOwnDocumentWhichKeepsItsPrivileges)
{
    QVariantMap banned = signUpDocument();
    banned.insert("isBanned", true);
    banned.insert("salesReferralClaimedAt", QDateTime(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC));
    put("Users/u1", banned);

    // Deleted by its user (account deletion) and created again with the
    // sign-up defaults: the recorded ban and referral come back.
    ASSERT_TRUE(runTask(user->deleteDocument("Users/u1")).ok());
    // The ban is no longer visible in the document, so what returns below must have been
    // remembered elsewhere than at this path.
    EXPECT_TRUE(read("Users/u1").isEmpty());
    ASSERT_TRUE(runTask(user->setDocument("Users/u1", signUpDocument())).ok());
    // The sign-up document does not mention isBanned, so this value can only come from the earlier
    // account.
    EXPECT_EQ(read("Users/u1").value("isBanned"), QVariant(true));
    EXPECT_TRUE(read("Users/u1").value("salesReferralClaimedAt").isValid());
    // A claim beyond the defaults is still refused.
    ASSERT_TRUE(runTask(user->deleteDocument("Users/u1")).ok());
    // The document is deleted first so that this is again a creation. The balance of 100 is
    // refused even though recorded privileges are restored for this user.
    QVariantMap rich = signUpDocument();
    rich.insert("tokenBalance", 100);
    EXPECT_FALSE(runTask(user->setDocument("Users/u1", rich)).ok());
}

TEST_F(DocumentStoreRules, AUserListsAndDeletesOnlyTheirOwnLedgerRows)
{
    const QString ledger = "Billing/commerce/TransactionHistory";
    put(ledger + "/r1", {{"userUid", "u1"}, {"amount", 100}});
    put(ledger + "/r2", {{"userUid", "u2"}, {"amount", 50}});
    Query own(ledger);
    // The return value is ignored, so the test relies on where changing the query itself.
    own.where("userUid", FilterOperator::Equal, "u1");
    EXPECT_TRUE(runTask(user->runQuery(own)).ok());
    Query theirs(ledger);
    theirs.where("userUid", FilterOperator::Equal, "u2");
    EXPECT_FALSE(runTask(user->runQuery(theirs)).ok());
    // Without the userUid filter the query could return r2, so it is refused although r1 alone
    // would be allowed.
    EXPECT_FALSE(runTask(user->runQuery(Query(ledger))).ok());
    EXPECT_FALSE(runTask(user->deleteDocument(ledger + "/r2")).ok());
    // Owning a row gives no right to write it: the user can neither add one in their own name nor
    // change the amount of r1, only remove it.
    EXPECT_FALSE(runTask(user->setDocument(ledger + "/r3", {{"userUid", "u1"}, {"amount", 999}})).ok());
    EXPECT_FALSE(runTask(user->updateDocument(ledger + "/r1", {{"amount", 999}})).ok());
    EXPECT_TRUE(runTask(user->deleteDocument(ledger + "/r1")).ok());
    EXPECT_TRUE(read(ledger + "/r1").isEmpty());
    // r2 survived the refused delete above, and the signed-out attempt below therefore aims at a
    // row that exists.
    EXPECT_FALSE(read(ledger + "/r2").isEmpty());
    EXPECT_FALSE(runTask(signedOut->deleteDocument(ledger + "/r2")).ok());
}

TEST_F(DocumentStoreRules, OnlyAccountingStaffReadTheWholeLedgerAndEverySubscription)
{
    const QString ledger = "Billing/commerce/TransactionHistory";
    const QString subscriptions = "Billing/commerce/Subscriptions";
    put(ledger + "/r1", {{"userUid", "u1"}, {"type", "credit"}});
    put(ledger + "/r2", {{"userUid", "u2"}, {"type", "credit"}});
    put(subscriptions + "/s1", {{"userUid", "u1"}});
    put(subscriptions + "/s2", {{"userUid", "u2"}});
    Query credits(ledger);
    // Both stored rows have the type credit, one for each user, so a granted query shows rows of
    // other people too.
    credits.where("type", FilterOperator::In, QVariantList{"credit", "adjustment"});
    Query own(subscriptions);
    own.where("userUid", FilterOperator::Equal, "u1");

    for (const char* role : {"member", "sales", "dev"}) {
        // The role is changed in the stored user document while the same store stays in use, so it
        // has to take effect on the next request without signing in again.
        put("Users/u1", {{"userRole", role}});
        EXPECT_FALSE(runTask(user->runQuery(credits)).ok()) << role;
        EXPECT_FALSE(runTask(user->runQuery(Query(subscriptions))).ok()) << role;
        EXPECT_FALSE(runTask(user->getDocument(subscriptions + "/s2")).ok()) << role;
        // The filter on the user's own uid is enough whatever the role, which shows that the
        // refusals above come from the wider reach of those requests.
        EXPECT_TRUE(runTask(user->runQuery(own)).ok()) << role;
    }
    for (const char* role : {"accountant", "admin", "superadmin"}) {
        put("Users/u1", {{"userRole", role}});
        EXPECT_EQ(ids(runTask(user->runQuery(credits))), (QStringList{"r1", "r2"})) << role;
        EXPECT_TRUE(runTask(user->runQuery(Query(subscriptions))).ok()) << role;
        EXPECT_FALSE(runTask(user->setDocument(subscriptions + "/s3", {{"userUid", "u1"}})).ok()) << role;
        // Reading everything brings no right to write. The refused delete also keeps r2 in place,
        // which the query of the next role expects to find.
        EXPECT_FALSE(runTask(user->deleteDocument(ledger + "/r2")).ok()) << role;
    }
    EXPECT_FALSE(runTask(signedOut->runQuery(Query(subscriptions))).ok());
}

TEST_F(DocumentStoreRules, ErrorLogAcceptsOnlyNewRecordsInItsTwoPlaces)
{
    const QVariantMap record{{"errorCode", "44994"}, {"uid", QVariant()}};
    // An error can occur before anyone has signed in, so the shared log takes records from
    // signed-out clients, with a null uid.
    EXPECT_TRUE(runTask(signedOut->setDocument("Errors/e1", record)).ok());
    EXPECT_TRUE(runTask(user->setDocument("Errors/e2", record)).ok());
    EXPECT_TRUE(runTask(user->setDocument("Users/u1/Errors/e2", record)).ok());

    EXPECT_FALSE(runTask(user->setDocument("Errors/e1", record)).ok());          // no overwrite
    EXPECT_FALSE(runTask(user->deleteDocument("Errors/e1")).ok());
    // The log is write-only for clients: even the sender cannot read a record back.
    EXPECT_FALSE(runTask(user->getDocument("Errors/e1")).ok());
    EXPECT_FALSE(runTask(user->setDocument("Users/u2/Errors/e3", record)).ok()); // another user's log
    EXPECT_FALSE(runTask(signedOut->setDocument("Users/u1/Errors/e4", record)).ok());
    // The permission below a user document covers the Errors collection and not whatever else is
    // put beside it.
    EXPECT_FALSE(runTask(user->setDocument("Users/u1/Other/e5", record)).ok());
}

TEST_F(DocumentStoreRules, AnswerFeedbackIsAddedOnceByItsAuthorWhoMayLookForIt)
{
    const auto other = backend->storeActingAs(ActingUser::user("u2"));
    const QString path = "AI/agent/feedback/m1";
    put("Projects/p1", {{"ownerUid", "u1"}, {"memberUids", QStringList{"u1"}}});
    put("Projects/p2", {{"ownerUid", "u2"}, {"memberUids", QStringList{"u2"}}});
    const QVariantMap record{{"userUid", "u1"}, {"type", "prompt_response"}, {"projectId", "p1"}};
    // Only a member of the answer's project adds feedback on it.
    EXPECT_FALSE(runTask(user->setDocument("AI/agent/feedback/m3", QVariantMap{{"userUid", "u1"}, {"projectId", "p2"}})).ok());
    // Without a projectId there is no membership to check, and the record is refused instead of
    // being let through.
    EXPECT_FALSE(runTask(user->setDocument("AI/agent/feedback/m3", QVariantMap{{"userUid", "u1"}})).ok());

    const auto before = runTask(user->getDocument(path)); // the look before the first submit
    // A look at a record that does not exist yet succeeds and reports it as absent, so the caller
    // can tell "not given yet" from a refusal.
    ASSERT_TRUE(before.ok());
    EXPECT_FALSE(before.value().exists);
    EXPECT_TRUE(runTask(user->setDocument(path, record)).ok());
    EXPECT_TRUE(runTask(user->getDocument(path)).value().exists);

    // The content is the same as before; writing to an existing record is refused even when
    // nothing would change.
    EXPECT_FALSE(runTask(user->setDocument(path, record)).ok()); // never changed
    EXPECT_FALSE(runTask(user->deleteDocument(path)).ok());
    EXPECT_FALSE(runTask(other->getDocument(path)).ok());
    EXPECT_FALSE(runTask(signedOut->getDocument(path)).ok());
    EXPECT_FALSE(runTask(user->setDocument("AI/agent/feedback/m2", QVariantMap{{"userUid", "u2"}})).ok());
    // The author may fetch a record by its path but not list the collection, which could hold
    // feedback from others.
    EXPECT_FALSE(runTask(user->runQuery(Query("AI/agent/feedback"))).ok());
}

TEST(LocalRules, PrivilegedFieldsCoverTheUserDocumentConstants)
{
    QStringList names;
    for (const auto& field : orvane::platform::firebase::rules::userPrivilegedFields())
        names << field.name;
    // This is a copy, so appending the remaining names leaves the constant untouched.
    QStringList expected = AppConstant::userSalesFields;
    expected << "userRole" << "tokenBalance" << AppConstant::fieldAiAccessExpiresAt
             << AppConstant::fieldAiModelDiscountPercent << AppConstant::fieldIsBanned
             << AppConstant::fieldMarketplaceEarningsUsd << AppConstant::fieldPersonalCursorApiKey
             << "salesManagerUid"; // the team a sales rep is on: set by the sales endpoints only
    names.sort();
    expected.sort();
    // The sorted lists must match exactly. A field missing on either side fails, and so does one
    // listed twice, so a new privileged field has to be added in both places.
    EXPECT_EQ(names, expected);
}

TEST_F(DocumentStoreRules, OnlyTheBackendMarksAnAddressVerified)
{
    // Lays the given identity over the provider map of the sign-up document. toMap returns a copy,
    // so the changed map has to be inserted again or the document would keep the old one.
    auto withIdentity = [](const QVariantMap& identity) {
        QVariantMap document = signUpDocument();
        QVariantMap provider = document.value("userProvider").toMap();
        for (auto it = identity.cbegin(); it != identity.cend(); ++it)
            provider.insert(it.key(), it.value());
        document.insert("userProvider", provider);
        return document;
    };
    const QVariantMap verifiedAda{{"email", "ada@work.example"}, {"emailVerified", true}};

    // At sign-up, and on an unverified document, a client cannot claim it.
    EXPECT_FALSE(runTask(user->setDocument("Users/u1", withIdentity(verifiedAda))).ok());
    put("Users/u1", withIdentity({{"email", "ada@work.example"}, {"emailVerified", false}}));
    EXPECT_FALSE(runTask(user->setDocument("Users/u1", withIdentity(verifiedAda))).ok());
    // The same claim sent as a merge that names only the nested flag: the rule has to look inside
    // userProvider and judge the merged outcome.
    EXPECT_FALSE(runTask(user->setDocument(
                             "Users/u1", QVariantMap{{"userProvider", QVariantMap{{"emailVerified", true}}}}, true))
                     .ok());

    // Once the backend marked it, the client's own writes may keep it or drop it,
    // but not move it to another address.
    put("Users/u1", withIdentity(verifiedAda));
    // Address and flag are sent back unchanged with a new company name, as a client does when it
    // saves the whole document.
    QVariantMap kept = withIdentity(verifiedAda);
    kept.insert("companyName", "Analytical Engines");
    EXPECT_TRUE(runTask(user->setDocument("Users/u1", kept)).ok());
    EXPECT_FALSE(runTask(user->setDocument("Users/u1", withIdentity({{"email", "eve@evil.example"}, {"emailVerified", true}})))
                     .ok());
    // With the flag set to false the address may change. This comes last because it gives up the
    // verified state that the two writes above depend on.
    EXPECT_TRUE(runTask(user->setDocument("Users/u1", withIdentity({{"email", "eve@evil.example"}, {"emailVerified", false}})))
                    .ok());
}
