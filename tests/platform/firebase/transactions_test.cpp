/*
 * Checks that batches and transactions of the document store land whole or not at all, that a
 * transaction is run again after a conflicting write, and that injected faults and version numbers
 * behave as told. The first group runs as a contract suite with parameters; the second works on
 * the local backend itself, since it needs fault injection, a clock it can move or the files on
 * disk. Both write through the fixture's service store and then read the document back, so a
 * result code alone is not taken as proof. Where a call must stay pending while the clock moves,
 * startTask is used in place of runTask.
 */
#include "store_fixture.h"
#include "support/start_task.h"

#include <QFile>
#include <QSet>

using namespace store_test;
using namespace std::chrono_literals;

using DocumentStoreWrites = StoreContract;
STORE_CONTRACT_SUITE(DocumentStoreWrites);
using LocalStoreFaults = StoreFixture;

TEST_P(DocumentStoreWrites, ABatchWritesAllOrNothing)
{
    // The update of a document that does not exist comes last, after a set and a remove that would
    // both succeed by themselves. The two reads at the end show that neither of them stayed.
    put("Things/keep", {{"v", 1}});
    WriteBatch failing;
    failing.set("Things/new", {{"v", 1}}).remove("Things/keep").update("Things/missing", {{"v", 2}});
    auto result = runTask(service->commitBatch(failing));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, StoreErrorCode::NotFound);
    EXPECT_FALSE(runTask(service->getDocument("Things/new")).value().exists);
    EXPECT_TRUE(runTask(service->getDocument("Things/keep")).value().exists);

    // One write the rules refuse stops the whole batch.
    WriteBatch mixed;
    // The batch is committed as u1 with that user's own document first. Finding Users/u1 absent
    // afterwards shows that the refusal of the batch also holds back the write before it.
    mixed.set("Users/u1", {{"city", "Oslo"}}).set("Users/u2", {{"city", "Rome"}});
    result = runTask(storeFor(ActingUser::user("u1"))->commitBatch(mixed));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, StoreErrorCode::PermissionDenied);
    EXPECT_FALSE(runTask(service->getDocument("Users/u1")).value().exists);

    // A batch with no operations is a success, so callers need no check for emptiness before they
    // commit.
    EXPECT_TRUE(runTask(service->commitBatch(WriteBatch())).ok());
}

TEST_P(DocumentStoreWrites, AThousandWritesInBatchesLoseAndRepeatNothing)
{
    QStringList expected;
    WriteBatch batch;
    for (int i = 0; i < 1000; ++i) {
        // 7919 shares no factor with 1000, so the ids run through d0000 to d0999 once each in a
        // scattered order: i = 1 gives d0919, i = 2 gives d0838. Ordering by id would therefore
        // not give the expected list.
        const QString id = QStringLiteral("d%1").arg((i * 7919) % 1000, 4, 10, QLatin1Char('0'));
        expected << id;
        batch.set("Bulk/" + id, {{"i", i}});
        // 1000 is a multiple of 250, so the fourth commit falls on i = 999 and nothing is left
        // over. With counts that don't divide evenly, the rest would need a commit after the loop.
        if (batch.operations().size() == 250) {
            ASSERT_TRUE(runTask(service->commitBatch(batch)).ok());
            batch = WriteBatch();
        }
    }
    // Comparing the whole ordered list catches a lost, a repeated and a misplaced document in one
    // check.
    EXPECT_EQ(ids(runTask(service->runQuery(Query("Bulk").orderBy("i")))), expected);
}

TEST_P(DocumentStoreWrites, ATransactionThatFailsWritesNothing)
{
    put("Counters/c", {{"v", 1}});
    // The body fails after it has handed over a set and a remove, so writes made through tx must
    // wait for a successful return before they reach the store.
    auto result = runTask(service->runTransaction([](Transaction& tx) -> QCoro::Task<StoreResult<QVariant>> {
        auto getTask = tx.get("Counters/c");
        auto current = co_await getTask;
        if (!current)
            co_return current.error();
        tx.set("Counters/c", QVariantMap{{"v", 99}});
        tx.remove("Counters/other");
        co_return StoreError{StoreErrorCode::InvalidArgument, QStringLiteral("refused by the caller")};
    }));
    ASSERT_FALSE(result.ok());
    // The error the body returns reaches the caller with its own code; it is not turned into a
    // conflict and not tried again.
    EXPECT_EQ(result.error().code, StoreErrorCode::InvalidArgument);
    EXPECT_EQ(read("Counters/c").value("v"), QVariant(qint64(1)));
}

TEST_P(DocumentStoreWrites, TransactionRetriesAfterAConflictingWrite)
{
    put("Counters/c", {{"v", 1}});
    int attempts = 0;
    // A second service store, so that the overtaking write happens outside the transaction under
    // test.
    auto other = storeFor(ActingUser::service());
    const QVariantMap overtaking{{"v", 10}};
    auto transaction = [&](Transaction& tx) -> QCoro::Task<StoreResult<QVariant>> {
        ++attempts;
        auto getTask = tx.get("Counters/c");
        auto current = co_await getTask;
        if (!current)
            co_return current.error();
        // Attempt 1 reads 1, is overtaken by the 10 and fails at its commit with a 2 in hand.
        // Attempt 2 reads 10 and commits 11. Without the check on attempts, the second run would
        // be overtaken too.
        if (attempts == 1) { // someone else writes between our read and our commit
            auto overtakingTask = other->setDocument("Counters/c", overtaking);
            (void)co_await overtakingTask;
        }
        const qint64 next = current.value().data.value("v").toLongLong() + 1;
        QVariantMap data;
        data.insert("v", next);
        tx.set("Counters/c", data);
        co_return QVariant(next);
    };
    auto result = runTask(service->runTransaction(transaction, TransactionOptions{2, 0ms}));
    ASSERT_TRUE(result.ok()) << qPrintable(result.error().toString());
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(result.value().toLongLong(), 11);
    EXPECT_EQ(read("Counters/c").value("v"), QVariant(qint64(11)));

    // With a single attempt the conflict ends the transaction with nothing written.
    attempts = 0;
    result = runTask(service->runTransaction(transaction, TransactionOptions{1, 0ms}));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, StoreErrorCode::Aborted);
    // The first transaction left 11, which this attempt read and meant to raise to 12. The 10
    // found here is the overtaking write, which stays.
    EXPECT_EQ(read("Counters/c").value("v"), QVariant(qint64(10)));
}

TEST_F(LocalStoreFaults, TransactionPastItsTimeLimitWritesNothing)
{
    // A fault without an error code only delays. The 16 s are one second more than the
    // transaction's limit of 15 s, and the final 1 lets the fault strike once.
    backend->injectFault({StoreOperation::Transaction, "Counters/", std::nullopt, 16s, 1});
    auto done = startTask(service->runTransaction(
        [](Transaction& tx) -> QCoro::Task<StoreResult<QVariant>> {
            auto getTask2 = tx.get("Counters/c");
            (void)co_await getTask2;
            tx.set("Counters/c", QVariantMap{{"v", 1}});
            co_return QVariant(true);
        },
        TransactionOptions{2, 15s}));
    // At 15 s the limit is reached but the delayed operation is still held, so there is no result
    // yet. The failure arrives when the delay ends at 16 s.
    clock.advance(15s);
    EXPECT_FALSE(done->has_value());
    clock.advance(1s);
    ASSERT_TRUE(done->has_value());
    ASSERT_FALSE((*done)->ok());
    EXPECT_EQ((*done)->error().code, StoreErrorCode::DeadlineExceeded);
    EXPECT_FALSE(runTask(service->getDocument("Counters/c")).value().exists);
}

TEST_F(LocalStoreFaults, InjectedFaultsMatchOperationAndPathAndRunOut)
{
    put("Things/t1", {{"v", 1}});
    // The two calls that follow differ from the fault in operation or in path. They must pass
    // without using up its single strike, which is left for the read of Things/t1.
    backend->injectFault({StoreOperation::Get, "Things/", StoreErrorCode::Unavailable, 0ms, 1});
    EXPECT_TRUE(runTask(service->runQuery(Query("Things"))).ok()); // another operation
    EXPECT_TRUE(runTask(service->getDocument("Other/t1")).ok());   // another path
    auto failed = runTask(service->getDocument("Things/t1"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, StoreErrorCode::Unavailable);
    EXPECT_TRUE(runTask(service->getDocument("Things/t1")).ok()); // used up

    // An empty path matches the write to Things/t1, and without an error code the write is held
    // for 500 ms and then goes through.
    backend->injectFault({StoreOperation::Write, {}, std::nullopt, 500ms, 1});
    auto written = startTask(service->setDocument("Things/t1", {{"v", 2}}));
    clock.advance(499ms);
    EXPECT_FALSE(written->has_value());
    // The delay comes before the write takes effect, so the old value is still read after 499 ms.
    // The read itself is not held, as the fault names writes.
    EXPECT_EQ(read("Things/t1").value("v"), QVariant(qint64(1)));
    clock.advance(1ms);
    ASSERT_TRUE(written->has_value());
    EXPECT_TRUE((*written)->ok());
    EXPECT_EQ(read("Things/t1").value("v"), QVariant(qint64(2)));
}

TEST_F(LocalStoreFaults, ATransactionThatOnlyReadsLeavesTheFilesAsTheyWere)
{
    put("Counters/c", {{"v", 1}});
    // SQLite in write-ahead mode puts a commit into the -wal file first, so the main file alone
    // could look unchanged after a write. A file that cannot be opened adds no bytes.
    const auto files = [this] {
        QByteArray bytes;
        for (const char* suffix : {"", "-wal"}) {
            QFile file(dir.filePath(QStringLiteral("documents.sqlite") + QLatin1String(suffix)));
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
        return bytes;
    };
    const QByteArray before = files();
    auto reading = [](Transaction& tx) -> QCoro::Task<StoreResult<QVariant>> {
        auto getTask = tx.get("Counters/c");
        auto current = co_await getTask;
        if (!current)
            co_return current.error();
        co_return current.value().data.value("v");
    };
    auto result = runTask(service->runTransaction(reading));
    ASSERT_TRUE(result.ok()) << qPrintable(result.error().toString());
    EXPECT_EQ(result.value().toLongLong(), 1);
    EXPECT_EQ(files(), before) << "nothing was written for a transaction without writes";

    // One that writes does reach the files.
    auto writing = [](Transaction& tx) -> QCoro::Task<StoreResult<QVariant>> {
        tx.set("Counters/c", QVariantMap{{"v", 2}});
        co_return QVariant(true);
    };
    ASSERT_TRUE(runTask(service->runTransaction(writing)).ok());
    // This gives the equality above its worth: a real commit does show up in the bytes that
    // files() compares.
    EXPECT_NE(files(), before);
    EXPECT_EQ(read("Counters/c").value("v"), QVariant(qint64(2)));
}

// Stores of one file take their versions from the file's counter a block at a
// time: a document written through two of them in turn, past the end of one
// store's block, and through a store opened after another closed, never gets
// a version it had before; a transaction still meets the other store's write
// as a conflict.
TEST_F(LocalStoreFaults, VersionsNeverRepeatAcrossTheStoresOfOneFile)
{
    const QString file = dir.filePath(QStringLiteral("documents.sqlite"));
    auto opened = LocalDocumentBackend::open(file, appStoreClock());
    ASSERT_TRUE(opened.ok()) << qPrintable(opened.error().toString());
    std::shared_ptr<LocalDocumentBackend> otherBackend = opened.value();
    auto other = otherBackend->storeActingAs(ActingUser::service());
    QSet<qint64> seen;
    // The version is read back through the first store whichever store wrote, so the numbers are
    // compared from one point of view. A failed ASSERT leaves this lambda, not the test.
    const auto writeThrough = [&](const std::shared_ptr<DocumentStore>& store, int value) {
        ASSERT_TRUE(runTask(store->setDocument("Counters/c", {{"v", value}})).ok());
        const DocumentSnapshot written = runTask(service->getDocument("Counters/c")).value();
        EXPECT_EQ(written.data.value("v"), QVariant(qint64(value)));
        EXPECT_FALSE(seen.contains(written.version)) << "version " << written.version << " came again";
        seen.insert(written.version);
    };
    writeThrough(service, 0);
    writeThrough(other, 1);
    // Of the 1100 writes, the 11 at i = 0, 100, up to 1000 go through the other store and 1089
    // through the first.
    for (int i = 0; i < 1100; ++i) // past the end of the first store's block
        writeThrough(i % 100 == 0 ? other : service, i);

    otherBackend.reset();
    other.reset();
    opened = LocalDocumentBackend::open(file, appStoreClock());
    ASSERT_TRUE(opened.ok()) << qPrintable(opened.error().toString());
    otherBackend = opened.value();
    other = otherBackend->storeActingAs(ActingUser::service());
    writeThrough(other, 2);
    writeThrough(service, 3);

    // Here the overtaking write comes from another backend object on the same file. Attempt 1
    // reads the 3 written last and is overtaken by 10; attempt 2 reads 10 and commits 11.
    int attempts = 0;
    auto result = runTask(service->runTransaction(
        [&](Transaction& tx) -> QCoro::Task<StoreResult<QVariant>> {
            ++attempts;
            auto getTask = tx.get("Counters/c");
            auto current = co_await getTask;
            if (!current)
                co_return current.error();
            if (attempts == 1) {
                auto overtakingTask = other->setDocument("Counters/c", {{"v", 10}});
                (void)co_await overtakingTask;
            }
            tx.set("Counters/c", QVariantMap{{"v", current.value().data.value("v").toLongLong() + 1}});
            co_return QVariant(true);
        },
        TransactionOptions{2, 0ms}));
    ASSERT_TRUE(result.ok()) << qPrintable(result.error().toString());
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(read("Counters/c").value("v"), QVariant(qint64(11)));
}
