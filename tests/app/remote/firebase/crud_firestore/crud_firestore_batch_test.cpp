/*
 * Exercises the CRUDFirestore calls that work on several documents or inside a transaction:
 * recursive delete, delete by field, compare-and-set, create-if-absent and batch commit. Documents
 * are seeded with put, the call runs through runTask, and the outcome is read back with exists or
 * the service store. Faults injected into the backend before a call make it fail a set number of
 * times. Recorded batch sizes and captured console lines show how the work was split and reported,
 * and the retry test steps the clock by hand.
 */
#include "crud_fixture.h"

#include "infra/app_constant/app_constant.h"

using namespace crud_test;
using namespace std::chrono_literals;

using CrudFirestoreBatches = CrudFixture;

TEST_F(CrudFirestoreBatches, KnownSubcollectionsByPath)
{
    struct Row {
        QString path;
        QStringList expected;
    };
    // An empty list means a recursive delete finds nothing to visit below that document. Messages
    // is known below a chat and a support ticket but not below a notification, so the answer
    // depends on the whole path.
    const Row rows[] = {
        {"Projects/p1", {"Chats", "PushHistory", "GitRefs", "FirebaseConfig", "EditorPresence"}},
        {"Projects/p1/Chats/c1", {"Messages"}},
        {"Product/roadmap/feedback/f1", {"comments"}},
        {"Support/tickets/SupportTickets/t1", {"Messages"}},
        {"Projects/p1/GitRefs/main", {}},
        {"Notifications/n1", {}},
        {"Users/u1", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CRUDFirestore::knownSubcollections(row.path.split('/')), row.expected) << qPrintable(row.path);
}

TEST_F(CrudFirestoreBatches, DeletingAProjectRemovesItsKnownTreeAndLeavesTheRest)
{
    put("Projects/p1", {{"name", "P"}});
    for (const QString& name : AppConstant::knownProjectSubcollectionNames())
        put("Projects/p1/" + name + "/x", {{"v", 1}});
    put("Projects/p1/Chats/c1", {{"title", "chat"}});
    for (int i = 0; i < 130; ++i) // more than one page of 100
        put(QStringLiteral("Projects/p1/Chats/c1/Messages/m%1").arg(i), {{"i", i}});
    // These four must survive: a name not known below a chat, one not known below a project, one
    // below a GitRefs document, and a chat with the same id in another project.
    put("Projects/p1/Chats/c1/Attachments/a1", {{"v", 1}});
    put("Projects/p1/Other/o1", {{"v", 1}});
    put("Projects/p1/GitRefs/x/Deeper/d1", {{"v", 1}});
    put("Projects/p2/Chats/c1", {{"v", 1}});

    ASSERT_TRUE(runTask(CRUDFirestore::deleteDocument("Projects", "p1")));
    EXPECT_FALSE(exists("Projects/p1"));
    for (const QString& name : AppConstant::knownProjectSubcollectionNames())
        EXPECT_FALSE(exists("Projects/p1/" + name + "/x")) << qPrintable(name);
    EXPECT_FALSE(exists("Projects/p1/Chats/c1/Messages/m0"));
    EXPECT_FALSE(exists("Projects/p1/Chats/c1/Messages/m129"));
    // The walk goes down only into names that knownSubcollections returns, and the store keeps the
    // children of a deleted document. A sub-collection missing from that list is therefore left
    // behind without its parent.
    EXPECT_TRUE(exists("Projects/p1/Chats/c1/Attachments/a1"));
    EXPECT_TRUE(exists("Projects/p1/Other/o1"));
    EXPECT_TRUE(exists("Projects/p1/GitRefs/x/Deeper/d1"));
    EXPECT_TRUE(exists("Projects/p2/Chats/c1"));

    // Both parents get a Messages child, but only the one below the ticket is on the known list,
    // so only that one goes.
    put("Support/tickets/SupportTickets/t1", {{"v", 1}});
    put("Support/tickets/SupportTickets/t1/Messages/m1", {{"v", 1}});
    put("Notifications/n1", {{"v", 1}});
    put("Notifications/n1/Messages/m1", {{"v", 1}});
    ASSERT_TRUE(runTask(CRUDFirestore::deleteDocument("Support/tickets/SupportTickets", "t1")));
    ASSERT_TRUE(runTask(CRUDFirestore::deleteDocument("Notifications", "n1")));
    EXPECT_FALSE(exists("Support/tickets/SupportTickets/t1/Messages/m1"));
    EXPECT_FALSE(exists("Notifications/n1"));
    EXPECT_TRUE(exists("Notifications/n1/Messages/m1"));
}

TEST_F(CrudFirestoreBatches, AFailedSubcollectionIsPrintedAndTheWalkGoesOn)
{
    put("Projects/p1", {{"name", "P"}});
    put("Projects/p1/Chats/c1", {{"v", 1}});
    put("Projects/p1/GitRefs/main", {{"v", 1}});
    // A fault gives the operation, the path it applies to, the error code, a delay and how many
    // times it strikes. Here only the listing of Chats fails, once.
    backend->injectFault({StoreOperation::Query, "Projects/p1/Chats", StoreErrorCode::Unavailable, 0ms, 1});
    // The result is still true: a sub-collection that cannot be listed costs a console line, not
    // the delete. The chat then outlives its project.
    ASSERT_TRUE(runTask(CRUDFirestore::deleteDocument("Projects", "p1")));
    EXPECT_EQ(linesStartingWith("CRUDFirestore._deleteDocumentRecursively(Chats): ").size(), 1);
    EXPECT_TRUE(exists("Projects/p1/Chats/c1"));
    EXPECT_FALSE(exists("Projects/p1/GitRefs/main"));
    EXPECT_FALSE(exists("Projects/p1"));

    put("Items/i1", {{"v", 1}});
    // This time the write that removes the document itself is refused, and that does turn the
    // result to false.
    backend->injectFault({StoreOperation::Write, "Items/", StoreErrorCode::PermissionDenied, 0ms, 1});
    EXPECT_FALSE(runTask(CRUDFirestore::deleteDocument("Items", "i1")));
    EXPECT_EQ(linesStartingWith("CRUDFirestore.deleteDocument: [document-store/permission-denied]").size(), 1);
}

TEST_F(CrudFirestoreBatches, DeleteByFieldRunsBatchesOf100)
{
    for (int i = 0; i < 230; ++i)
        put(QStringLiteral("Billing/commerce/TransactionHistory/r%1").arg(i), {{"userUid", "u1"}});
    put("Billing/commerce/TransactionHistory/other", {{"userUid", "u2"}});
    put("Billing/commerce/TransactionHistory/r5/Sub/s", {{"v", 1}});

    ASSERT_TRUE(runTask(CRUDFirestore::deleteDocumentsWhere("Billing/commerce/TransactionHistory", "userUid", "u1")));
    // The 230 matching documents go as 100 + 100 + 30. The exact list also rules out a further
    // batch after the short one.
    EXPECT_EQ(recording->batchSizes, (QList<int>{100, 100, 30}));
    EXPECT_FALSE(exists("Billing/commerce/TransactionHistory/r0"));
    EXPECT_TRUE(exists("Billing/commerce/TransactionHistory/other"));
    EXPECT_TRUE(exists("Billing/commerce/TransactionHistory/r5/Sub/s")); // sub-collections are not visited
    EXPECT_TRUE(runTask(CRUDFirestore::deleteCollectionDocuments("Billing/commerce/TransactionHistory")));
    EXPECT_FALSE(exists("Billing/commerce/TransactionHistory/other"));
}

TEST_F(CrudFirestoreBatches, CompareAndSetBySha)
{
    struct Row {
        const char* name;
        std::optional<QString> storedSha; // none: no document
        QString newSha;
        std::optional<QString> expected;
        FirestoreCasOutcome outcome;
    };
    // A missing document accepts whatever is expected, even X. With A stored, the expectation is
    // compared with the stored sha, not the new one: expecting B while writing B is a conflict.
    // Null and empty expectations conflict too, unless the new sha equals the stored one, so
    // repeating a write that already landed counts as saved.
    const Row rows[] = {
        {"missing document, any expectation", std::nullopt, "B", "X", FirestoreCasOutcome::saved},
        {"missing document, no expectation", std::nullopt, "B", std::nullopt, FirestoreCasOutcome::saved},
        {"expected matches", "A", "B", "A", FirestoreCasOutcome::saved},
        {"expected differs", "A", "B", "B", FirestoreCasOutcome::conflict},
        {"no expectation", "A", "B", std::nullopt, FirestoreCasOutcome::conflict},
        {"empty expectation", "A", "B", "", FirestoreCasOutcome::conflict},
        {"same state again", "A", "A", std::nullopt, FirestoreCasOutcome::saved},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A saved row leaves its document behind, so each row starts by removing it. The delete
        // must also succeed when nothing is there, as on the first row.
        ASSERT_TRUE(runTask(service->deleteDocument("Projects/p1/GitRefs/main")).ok());
        // The extra field tells a replacement from a merge: a merge would keep it and break the
        // equality check below.
        if (row.storedSha)
            put("Projects/p1/GitRefs/main", {{"sha", *row.storedSha}, {"old", true}});
        const auto outcome = runTask(CRUDFirestore::setDocumentIfShaMatches(
            "Projects/p1/GitRefs", {{"sha", row.newSha}}, "main", row.expected));
        EXPECT_EQ(outcome, row.outcome);
        const QVariantMap stored = runTask(service->getDocument("Projects/p1/GitRefs/main")).value().data;
        if (row.outcome == FirestoreCasOutcome::saved) {
            EXPECT_EQ(stored, (QVariantMap{{"sha", row.newSha}})); // a full set
        } else {
            // A row that expects a conflict must give a storedSha, because it is dereferenced
            // here.
            EXPECT_EQ(stored.value("sha"), QVariant(*row.storedSha));
        }
    }

    // The last row left sha A in place and A is expected, so only the fault can stop this save. It
    // must come back as failed, not as a conflict.
    backend->injectFault({StoreOperation::Transaction, {}, StoreErrorCode::Unavailable, 0ms, 1});
    EXPECT_EQ(runTask(CRUDFirestore::setDocumentIfShaMatches("Projects/p1/GitRefs", {{"sha", "C"}}, "main", "A")),
              FirestoreCasOutcome::failed);
    EXPECT_EQ(linesStartingWith("CRUDFirestore.setDocumentIfShaMatches: ").size(), 1);
}

TEST_F(CrudFirestoreBatches, CreateIfAbsentCreatesOnce)
{
    EXPECT_EQ(runTask(CRUDFirestore::createSubcollectionDocumentIfAbsent({{"rating", 5}}, "m1")),
              FirestoreCreateOutcome::created);
    EXPECT_EQ(runTask(CRUDFirestore::createSubcollectionDocumentIfAbsent({{"rating", 1}}, "m1")),
              FirestoreCreateOutcome::alreadyExists);
    // Still 5, so the second call left the first rating alone.
    EXPECT_EQ(runTask(CRUDFirestore::getSubcollectionDocument("m1"))->value("rating"), QVariant(qint64(5)));

    // Two conflicting attempts use up the transaction's two tries.
    backend->injectFault({StoreOperation::Transaction, "AI/agent/feedback/", StoreErrorCode::Aborted, 0ms, 2});
    EXPECT_EQ(runTask(CRUDFirestore::createSubcollectionDocumentIfAbsent({{"rating", 3}}, "m2")),
              FirestoreCreateOutcome::failed);
    EXPECT_FALSE(exists("AI/agent/feedback/m2"));
}

TEST_F(CrudFirestoreBatches, CommitDocumentSetsRetriesOnceAfterADeadline)
{
    const QList<FirestoreDocumentSet> sets{{"m1", {{"text", "a"}}}, {"m2", {{"text", "b"}}}};
    // An empty list succeeds without sending a batch.
    EXPECT_TRUE(runTask(CRUDFirestore::commitDocumentSets("Chats", {})));
    EXPECT_TRUE(recording->batchSizes.isEmpty());

    backend->injectFault({StoreOperation::Batch, {}, StoreErrorCode::DeadlineExceeded, 0ms, 1});
    auto once = startTask(CRUDFirestore::commitDocumentSets("Chats", sets));
    // The retry waits two seconds: at 1999 ms the task has no result yet, and one millisecond
    // later it has finished.
    clock.advance(1999ms);
    EXPECT_FALSE(once->has_value());
    clock.advance(1ms);
    ASSERT_TRUE(once->has_value());
    EXPECT_TRUE(**once);
    EXPECT_TRUE(exists("Chats/m2"));

    // Three faults outnumber the two tries, so the call gives up with one fault unused. It has to
    // be cleared below or it would hit the next commit.
    backend->injectFault({StoreOperation::Batch, {}, StoreErrorCode::DeadlineExceeded, 0ms, 3});
    auto twice = startTask(CRUDFirestore::commitDocumentSets("Chats", sets));
    clock.advance(2s);
    ASSERT_TRUE(twice->has_value());
    EXPECT_FALSE(**twice);
    EXPECT_EQ(recording->batchSizes.size(), 4); // two attempts each
    // One line for both calls: the first recovered on its retry and printed nothing under this
    // prefix.
    EXPECT_EQ(linesStartingWith("CRUDFirestore.commitDocumentSets: [document-store/deadline-exceeded]").size(), 1);

    backend->clearFaults();
    // The fault strikes once, so a second try would have succeeded; the false result shows there
    // was none.
    backend->injectFault({StoreOperation::Batch, {}, StoreErrorCode::Unavailable, 0ms, 1});
    EXPECT_FALSE(runTask(CRUDFirestore::commitDocumentSets("Chats", sets))); // no pause for other failures
}
