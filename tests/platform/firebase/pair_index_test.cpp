// Page queries walk pair indexes that the store makes, off the query, when a
// query shape first needs one, and keeps on every later write. Each page must still give what the
// same query without a limit gives (which reads the field index alone), after
// updates, removed fields, changed lists, deletions and another connection's
// writes; and a file of the schema before the pair indexes opens and answers.

#include "firebase/store/local_document_backend.h"
#include "firebase/store/query_sql.h"
#include "firebase/store/sqlite_db.h"
#include "store_fixture.h"

#include <QElapsedTimer>
#include <QThread>

#include <tuple>

using namespace store_test;

namespace {

const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);

QVariantMap itemNumber(int i)
{
    QVariantMap data{{"at", t0.addSecs(i / 2)}, {"status", QStringLiteral("s%1").arg(i % 3)},
                     {"members", QVariantList{QStringLiteral("u%1").arg(i % 4), "all"}},
                     {"flag", i % 5 == 0}};
    if (i % 9 == 4)
        data.remove("at");
    return data;
}

class PairIndexes : public StoreFixture {
protected:
    struct Shape {
        const char* name;
        Query query;
    };
    static std::vector<Shape> shapes()
    {
        return {
            {"equality, newest first", Query("Items").where("status", FilterOperator::Equal, "s1").orderBy("at", true)},
            {"array-contains, oldest first",
             Query("Items").where("members", FilterOperator::ArrayContains, "u2").orderBy("at")},
            {"common element and another filter", Query("Items")
                                                      .where("members", FilterOperator::ArrayContains, "all")
                                                      .where("status", FilterOperator::NotEqual, "s0")
                                                      .orderBy("at", true)},
            {"ordered alone", Query("Items").orderBy("at", true)},
            {"equality within a range of the ordering", Query("Items")
                                                             .where("status", FilterOperator::Equal, "s2")
                                                             .orderBy("at")
                                                             .startAt({t0.addSecs(2)})
                                                             .endAt({t0.addSecs(12)})},
            {"flag, then newest first",
             Query("Items").where("flag", FilterOperator::NotEqual, true).orderBy("flag").orderBy("at", true)},
        };
    }

    // Every shape walked in pages of 4 equals the shape read whole.
    void expectPagesMatch(DocumentStore& store, const char* step)
    {
        SCOPED_TRACE(step);
        for (const Shape& shape : shapes()) {
            SCOPED_TRACE(shape.name);
            const QStringList whole = ids(runTask(store.runQuery(shape.query)));
            QStringList walked;
            Query page = shape.query;
            page.limitTo(4);
            for (int guard = 0; guard <= whole.size(); ++guard) {
                auto result = runTask(store.runQuery(page));
                ASSERT_TRUE(result.ok()) << qPrintable(result.error().toString());
                if (result.value().documents.isEmpty())
                    break;
                walked += ids(result);
                page.startAfter(result.value().documents.last());
            }
            EXPECT_EQ(walked, whole);
        }
    }

    qint64 pairIndexCount()
    {
        auto db = store::SqliteDatabase::open(dir.filePath(QStringLiteral("documents.sqlite")));
        EXPECT_TRUE(db.ok());
        return db ? db.value()
                        ->queryInteger("SELECT count(*) FROM pair_indexes WHERE id NOT IN "
                                       "(SELECT pair FROM pair_index_builds)")
                        .value()
                  : -1;
    }
    // The indexes are made and filled on a worker: true once `count` of them
    // are whole.
    bool pairIndexesReach(qint64 count)
    {
        QElapsedTimer timer;
        timer.start();
        while (pairIndexCount() < count && timer.elapsed() < 20000)
            QThread::msleep(5);
        return pairIndexCount() == count;
    }
};

TEST_F(PairIndexes, PagesFollowEveryKindOfWrite)
{
    for (int i = 0; i < 30; ++i)
        put(QStringLiteral("Items/i%1").arg(i, 2, 10, QLatin1Char('0')), itemNumber(i));
    expectPagesMatch(*service, "first pages, from the field index");
    ASSERT_TRUE(pairIndexesReach(qint64(shapes().size())));
    expectPagesMatch(*service, "first pages, from the pair indexes");

    // The ordered value moves, the filtered value changes, a list loses and
    // gains elements, a field goes and comes back.
    put("Items/i03", {{"at", t0.addSecs(-50)}, {"status", "s1"}, {"members", QVariantList{"u2", "all"}}});
    put("Items/i07", {{"status", "s1"}, {"members", QVariantList{"u9"}}, {"flag", false}});
    put("Items/i12", {{"at", t0.addSecs(500)}, {"members", QVariantList{"all", "u2", "u2"}}, {"flag", true}});
    ASSERT_TRUE(runTask(service->updateDocument("Items/i05", {{"at", t0.addSecs(1)}})).ok());
    ASSERT_TRUE(runTask(service->deleteDocument("Items/i08")).ok());
    ASSERT_TRUE(runTask(service->deleteDocument("Items/i09")).ok());
    put("Items/i40", itemNumber(41));
    WriteBatch batch;
    batch.set("Items/i41", itemNumber(11));
    batch.remove("Items/i10");
    batch.set("Items/i04", {{"at", t0}, {"status", "s1"}, {"flag", false}}, false);
    ASSERT_TRUE(runTask(service->commitBatch(batch)).ok());
    expectPagesMatch(*service, "after writes");

    // Another connection to the same file keeps the indexes too.
    auto other = LocalDocumentBackend::open(dir.filePath(QStringLiteral("documents.sqlite")), appStoreClock());
    ASSERT_TRUE(other.ok());
    auto otherService = other.value()->storeActingAs(ActingUser::service());
    ASSERT_TRUE(runTask(otherService->setDocument("Items/i01", {{"at", t0.addSecs(-9)}, {"status", "s1"},
                                                               {"members", QVariantList{"u2", "all"}}, {"flag", false}}))
                    .ok());
    ASSERT_TRUE(runTask(otherService->deleteDocument("Items/i02")).ok());
    expectPagesMatch(*service, "after the other connection's writes");
    EXPECT_EQ(pairIndexCount(), qint64(shapes().size()));
}

TEST_F(PairIndexes, AFileWithoutPairIndexesIsMigratedOnOpen)
{
    for (int i = 0; i < 20; ++i)
        put(QStringLiteral("Items/i%1").arg(i, 2, 10, QLatin1Char('0')), itemNumber(i));
    backend.reset();
    service.reset();
    // The file as the previous schema left it.
    const QString path = dir.filePath(QStringLiteral("documents.sqlite"));
    {
        auto db = store::SqliteDatabase::open(path);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db.value()
                        ->exec("DROP TABLE pair_rows; DROP TABLE pair_rows_descending; DROP TABLE pair_indexes;"
                               "PRAGMA user_version = 1;")
                        .ok());
    }
    auto reopened = LocalDocumentBackend::open(path, appStoreClock());
    ASSERT_TRUE(reopened.ok()) << qPrintable(reopened.error().toString());
    backend = reopened.value();
    service = backend->storeActingAs(ActingUser::service());
    EXPECT_EQ(read("Items/i03"), itemNumber(3));
    expectPagesMatch(*service, "migrated");
    ASSERT_TRUE(pairIndexesReach(qint64(shapes().size())));
    expectPagesMatch(*service, "migrated, from the pair indexes");
    auto db = store::SqliteDatabase::open(path);
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(db.value()->queryInteger("PRAGMA user_version").value(), 3);
}

// A file whose indexes were each filled in one transaction, before the
// fills kept their bounds, opens with its indexes whole.
TEST_F(PairIndexes, AFileOfWholeIndexesWithoutBoundsKeepsThem)
{
    for (int i = 0; i < 20; ++i)
        put(QStringLiteral("Items/i%1").arg(i, 2, 10, QLatin1Char('0')), itemNumber(i));
    expectPagesMatch(*service, "first pages, from the field index");
    ASSERT_TRUE(pairIndexesReach(qint64(shapes().size())));
    backend.reset();
    service.reset();
    const QString path = dir.filePath(QStringLiteral("documents.sqlite"));
    {
        auto db = store::SqliteDatabase::open(path);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db.value()->exec("DROP TABLE pair_index_builds; PRAGMA user_version = 2;").ok());
    }
    auto reopened = LocalDocumentBackend::open(path, appStoreClock());
    ASSERT_TRUE(reopened.ok()) << qPrintable(reopened.error().toString());
    backend = reopened.value();
    service = backend->storeActingAs(ActingUser::service());
    EXPECT_EQ(pairIndexCount(), qint64(shapes().size()));
    put("Items/i03", {{"at", t0.addSecs(-50)}, {"status", "s1"}, {"members", QVariantList{"u2", "all"}}});
    expectPagesMatch(*service, "opened, from the pair indexes");
}

// An index is filled a run of documents at a time; a store that closes
// midway leaves it holding the documents up to its bound. Pages read then
// (from the part filled, and past its bound from the field index, a page
// across the bound from both) and writes that move documents across the bound
// keep every page right, and the next queries fill the index on to whole.
TEST_F(PairIndexes, AHalfFilledIndexAnswersRightAndIsFilledOn)
{
    for (int i = 0; i < 30; ++i)
        put(QStringLiteral("Items/i%1").arg(i, 2, 10, QLatin1Char('0')), itemNumber(i));
    expectPagesMatch(*service, "first pages, from the field index");
    ASSERT_TRUE(pairIndexesReach(qint64(shapes().size())));
    backend.reset();
    service.reset();

    // Each index cut back to its first seven ordered values, as a run
    // left it.
    const QString path = dir.filePath(QStringLiteral("documents.sqlite"));
    {
        auto db = store::SqliteDatabase::open(path);
        ASSERT_TRUE(db.ok());
        std::vector<std::tuple<qint64, QString, bool>> indexes;
        auto listed = db.value()->prepare("SELECT id, order_field, descending FROM pair_indexes");
        ASSERT_TRUE(listed.ok());
        store::SqliteStatement& rows = *listed.value();
        ASSERT_TRUE(rows.eachRow([&] { indexes.emplace_back(rows.integer(0), rows.text(1), rows.integer(2) != 0); }).ok());
        for (const auto& [id, field, descending] : indexes) {
            auto bound = db.value()->prepare(std::string("SELECT value_key FROM document_fields WHERE parent = 'Items' "
                                                         "AND field = ? AND element = 0 ORDER BY value_key ")
                                                 + (descending ? "DESC" : "ASC") + " LIMIT 1 OFFSET 6",
                                             {store::sqlText(field)});
            ASSERT_TRUE(bound.ok() && bound.value()->step().value());
            const QByteArray key = bound.value()->blob(0);
            (void)bound.value()->reset({});
            const std::string cut = descending ? "DELETE FROM pair_rows_descending WHERE pair = ? AND order_key < ?"
                                               : "DELETE FROM pair_rows WHERE pair = ? AND order_key > ?";
            ASSERT_TRUE(db.value()->prepare(cut, {id, key}).value()->run().ok());
            ASSERT_TRUE(
                db.value()->prepare("INSERT INTO pair_index_builds(pair, bound) VALUES(?, ?)", {id, key}).value()->run().ok());
        }
    }
    ASSERT_EQ(pairIndexCount(), 0);
    auto reopened = LocalDocumentBackend::open(path, appStoreClock());
    ASSERT_TRUE(reopened.ok()) << qPrintable(reopened.error().toString());
    backend = reopened.value();
    service = backend->storeActingAs(ActingUser::service());

    // Before any query fills on: documents move into the filled part and out
    // of it, come and go.
    put("Items/i28", {{"at", t0.addSecs(-50)}, {"status", "s1"}, {"members", QVariantList{"u2", "all"}}});
    put("Items/i01", {{"at", t0.addSecs(500)}, {"status", "s1"}, {"members", QVariantList{"u2", "all"}}});
    put("Items/i02", {{"status", "s1"}, {"members", QVariantList{"u9"}}, {"flag", false}});
    ASSERT_TRUE(runTask(service->deleteDocument("Items/i27")).ok());
    ASSERT_TRUE(runTask(service->deleteDocument("Items/i00")).ok());
    put("Items/i50", {{"at", t0.addSecs(-9)}, {"status", "s1"}, {"members", QVariantList{"u2", "all"}}, {"flag", false}});
    put("Items/i51", {{"at", t0.addSecs(900)}, {"status", "s1"}, {"members", QVariantList{"u2", "all"}}, {"flag", false}});
    // Another connection's write lock keeps the fill from going on meanwhile.
    {
        auto writer = store::SqliteDatabase::open(path);
        ASSERT_TRUE(writer.ok());
        ASSERT_TRUE(writer.value()->exec("BEGIN IMMEDIATE").ok());
        expectPagesMatch(*service, "half filled");
        EXPECT_EQ(pairIndexCount(), 0);
        ASSERT_TRUE(writer.value()->exec("COMMIT").ok());
    }
    ASSERT_TRUE(pairIndexesReach(qint64(shapes().size())));
    expectPagesMatch(*service, "filled on");
}

// While a collection's index fills off the queries, pages of ranges of a
// name (within the bound, across it and past it) and other pages answer as
// the same query read whole does, with writes between them that move
// documents across the ordering and the bound, change their lists, and
// delete them; and once the index is whole.
TEST_F(PairIndexes, PagesDuringAFillWithWritesMatchTheWholeRead)
{
    constexpr int count = 20000;
    const auto named = [](int i, int name) {
        return QVariantMap{{"name", QStringLiteral("n%1").arg(name, 5, 10, QLatin1Char('0'))},
                           {"members", QVariantList{QStringLiteral("u%1").arg(i % 7), QStringLiteral("u%1").arg(i % 3)}},
                           {"at", t0.addSecs(i)}};
    };
    // Each document's name and the number its members come from.
    std::vector<int> names(count);
    std::vector<int> seeds(count);
    WriteBatch batch;
    for (int i = 0; i < count; ++i) {
        names[std::size_t(i)] = seeds[std::size_t(i)] = i;
        batch.set(QStringLiteral("Named/d%1").arg(i), named(i, i));
        if (batch.operations().size() == 500) {
            ASSERT_TRUE(runTask(service->commitBatch(batch)).ok());
            batch = WriteBatch();
        }
    }
    const auto prefixPage = [](int member, int prefix) {
        const QString start = QStringLiteral("n%1").arg(prefix, 4, 10, QLatin1Char('0'));
        return Query("Named")
            .where("members", FilterOperator::ArrayContains, QStringLiteral("u%1").arg(member))
            .orderBy("name")
            .startAt({start})
            .endAt({start + QChar(char16_t(0xF8FF))})
            .limitTo(4);
    };
    const auto expectPage = [&](const Query& page, int step) {
        Query whole = page;
        whole.limit.reset();
        const QStringList expected = ids(runTask(service->runQuery(whole))).mid(0, *page.limit);
        auto result = runTask(service->runQuery(page));
        ASSERT_TRUE(result.ok()) << qPrintable(result.error().toString());
        EXPECT_EQ(ids(result), expected) << "step " << step;
    };
    expectPage(Query("Named").where("members", FilterOperator::ArrayContains, "u1").orderBy("at", true).limitTo(5), -1);
    bool wasWhole = false;
    for (int step = 0; step < 20000 && !wasWhole; ++step) {
        wasWhole = pairIndexCount() == 2;
        const int prefix = (step * 37) % (count / 10);
        expectPage(prefixPage(step % 7, prefix), step);
        // A document moves to another range, changes its lists, or goes;
        // the pages of the range it leaves and of the one it comes to follow.
        const int moved = (step * 101) % count;
        const QString path = QStringLiteral("Named/d%1").arg(moved);
        const int left = names[std::size_t(moved)] / 10;
        const int leftMember = seeds[std::size_t(moved)] % 7;
        if (step % 5 == 4) {
            ASSERT_TRUE(runTask(service->deleteDocument(path)).ok());
        } else {
            seeds[std::size_t(moved)] = moved + step;
            names[std::size_t(moved)] = (prefix * 10 + step) % count;
            put(path, named(seeds[std::size_t(moved)], names[std::size_t(moved)]));
            expectPage(prefixPage(seeds[std::size_t(moved)] % 7, names[std::size_t(moved)] / 10), step);
        }
        expectPage(prefixPage(leftMember, left), step);
        if (step % 50 == 0)
            QThread::msleep(2);
    }
    EXPECT_TRUE(wasWhole);
    expectPage(Query("Named").where("members", FilterOperator::ArrayContains, "u1").orderBy("at", true).limitTo(5), -1);
    for (int prefix = 0; prefix < count / 10; prefix += 97)
        expectPage(prefixPage(prefix % 7, prefix), -1);
}

// The first query of a shape answers from the field index at once; its index
// is made and its first run filled off the query, and the next pages near the
// start of the ordering walk it; the rest is filled after.
TEST_F(PairIndexes, TheFirstRunOfAShapeIsFilledOffItsFirstQuery)
{
    WriteBatch batch;
    for (int i = 0; i < store::firstPairIndexRun + 40; ++i)
        batch.set(QStringLiteral("Items/i%1").arg(i, 3, 10, QLatin1Char('0')), itemNumber(i));
    ASSERT_TRUE(runTask(service->commitBatch(batch)).ok());
    const Query query = Query("Items").where("status", FilterOperator::Equal, "s1").orderBy("at", true);
    const QStringList whole = ids(runTask(service->runQuery(query)));
    Query page = query;
    page.limitTo(5);
    EXPECT_EQ(ids(runTask(service->runQuery(page))), whole.mid(0, 5));
    auto db = store::SqliteDatabase::open(dir.filePath(QStringLiteral("documents.sqlite")));
    ASSERT_TRUE(db.ok());
    const auto firstRunFilled = [&] {
        return db.value()->queryInteger("SELECT count(*) FROM pair_indexes").value() == 1
               && db.value()->queryInteger("SELECT count(*) FROM pair_index_builds WHERE bound IS NULL").value() == 0;
    };
    QElapsedTimer timer;
    timer.start();
    while (!firstRunFilled() && timer.elapsed() < 20000)
        QThread::msleep(2);
    EXPECT_EQ(db.value()->queryInteger("SELECT count(*) FROM pair_indexes").value(), 1);
    EXPECT_EQ(db.value()->queryInteger("SELECT count(*) FROM pair_index_builds WHERE bound IS NULL").value(), 0);
    EXPECT_GE(db.value()->queryInteger("SELECT count(*) FROM pair_rows_descending").value(), 5);
    EXPECT_EQ(ids(runTask(service->runQuery(page))), whole.mid(0, 5));
    EXPECT_TRUE(pairIndexesReach(1));
}

// Before any run of its index is filled (another connection holds the
// file's write lock, so not even the index is made), every shape's pages,
// the first query of each among them, answer from the field index as the
// same query read whole does; and so they do once the indexes are whole.
TEST_F(PairIndexes, PagesBeforeAnyRunIsFilledMatchTheWholeRead)
{
    for (int i = 0; i < 30; ++i)
        put(QStringLiteral("Items/i%1").arg(i, 2, 10, QLatin1Char('0')), itemNumber(i));
    auto writer = store::SqliteDatabase::open(dir.filePath(QStringLiteral("documents.sqlite")));
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE(writer.value()->exec("BEGIN IMMEDIATE").ok());
    expectPagesMatch(*service, "no index made yet");
    EXPECT_EQ(writer.value()->queryInteger("SELECT count(*) FROM pair_indexes").value(), 0);
    ASSERT_TRUE(writer.value()->exec("COMMIT").ok());
    ASSERT_TRUE(pairIndexesReach(qint64(shapes().size())));
    expectPagesMatch(*service, "whole");
}

// Each pair index costs its collection's writes, so a collection holds a
// bounded number; further shapes still answer, from the field index.
TEST_F(PairIndexes, ACollectionHoldsABoundedNumber)
{
    for (int i = 0; i < 12; ++i) {
        QVariantMap data;
        for (int f = 0; f < 6; ++f)
            data.insert(QStringLiteral("f%1").arg(f), (i * (f + 3)) % 7);
        put(QStringLiteral("Wide/w%1").arg(i, 2, 10, QLatin1Char('0')), data);
    }
    int shapesRun = 0;
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 6; ++b) {
            if (a == b)
                continue;
            Query query = Query("Wide").where(QStringLiteral("f%1").arg(a), FilterOperator::Equal, 2)
                              .orderBy(QStringLiteral("f%1").arg(b), (a + b) % 2 == 1);
            const QStringList whole = ids(runTask(service->runQuery(query)));
            query.limitTo(2);
            EXPECT_EQ(ids(runTask(service->runQuery(query))), whole.mid(0, 2)) << a << " " << b;
            // Made one at a time, so that the bound is met exactly.
            pairIndexesReach(std::min<qint64>(shapesRun + 1, store::maxPairIndexesPerCollection));
            EXPECT_EQ(ids(runTask(service->runQuery(query))), whole.mid(0, 2)) << a << " " << b;
            ++shapesRun;
        }
    }
    EXPECT_GT(shapesRun, store::maxPairIndexesPerCollection);
    EXPECT_EQ(pairIndexCount(), store::maxPairIndexesPerCollection);
}

// A query of a new shape answers at once from the field index, also while
// another connection holds the file's write lock; its pair index is made off
// the query once the lock is free, with no further query.
TEST_F(PairIndexes, AQueryDoesNotWaitForAnotherWriterToMakeItsIndex)
{
    for (int i = 0; i < 20; ++i)
        put(QStringLiteral("Items/i%1").arg(i, 2, 10, QLatin1Char('0')), itemNumber(i));
    const Query query = Query("Items").where("status", FilterOperator::Equal, "s1").orderBy("at", true);
    const QStringList whole = ids(runTask(service->runQuery(query)));
    Query page = query;
    page.limitTo(3);

    auto writer = store::SqliteDatabase::open(dir.filePath(QStringLiteral("documents.sqlite")));
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE(writer.value()->exec("BEGIN IMMEDIATE").ok());
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ids(runTask(service->runQuery(page))), whole.mid(0, 3));
    EXPECT_LT(timer.elapsed(), store::SqliteDatabase::busyTimeoutMs / 2);
    EXPECT_EQ(pairIndexCount(), 0);
    ASSERT_TRUE(writer.value()->exec("COMMIT").ok());

    EXPECT_TRUE(pairIndexesReach(1));
    EXPECT_EQ(ids(runTask(service->runQuery(page))), whole.mid(0, 3));
}

} // namespace
