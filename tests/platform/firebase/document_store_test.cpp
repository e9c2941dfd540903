/*
 * Writes documents into a store and checks what single reads and queries give back, from the kinds
 * of values to cursors, pages and refusals. The TEST_P cases run through StoreContract, while the
 * TEST_F cases deal with the embedded SQLite store, and some of them open its file a second time.
 * runTask turns a store call into its result, and ids turns a query result into document ids or a
 * single error text, so matches and refusals are compared in the same way. Several cases take
 * their expected order from the store's own unlimited or fresh read, so their writes have to be
 * finished before that read.
 */
#include "firebase/store/query_sql.h"
#include "firebase/store/sqlite_db.h"
#include "store_fixture.h"

#include <QFile>
#include <QPoint>
#include <QTimeZone>

#include <limits>

using namespace store_test;
using namespace std::chrono_literals;

namespace {

// Wraps a one-field map in the given number of further maps, so the result holds levels + 1 maps:
// nested(2) gives {"n": {"n": {"leaf": 1}}}. The document itself counts as the outermost of them.
QVariantMap nested(int levels)
{
    QVariantMap map{{QStringLiteral("leaf"), 1}};
    for (int i = 0; i < levels; ++i)
        map = QVariantMap{{QStringLiteral("n"), map}};
    return map;
}

} // namespace

using DocumentStoreValues = StoreContract;
// The alias above gives these cases a suite name of their own while they keep the fixture's set-up
// unchanged, so each one starts without the documents that DocumentStoreQueries puts in.
STORE_CONTRACT_SUITE(DocumentStoreValues);

// A read gives the store's own kinds, not the ones written: an int comes back as LongLong, a
// QStringList as a QVariantList, both null forms as an invalid QVariant, and a time in a named
// zone as UTC.
TEST_P(DocumentStoreValues, ValuesComeBackWithTheirKinds)
{
    // Berlin is one hour ahead of UTC on this date, so the stored instant is 09:30:00.125 UTC. The
    // 125 ms would show a store that keeps whole seconds.
    const QDateTime berlin(QDate(2026, 3, 1), QTime(10, 30, 0, 125), QTimeZone("Europe/Berlin"));
    // The text and the bytes hold a zero, so their lengths are passed explicitly; without them the
    // C string would end there. The 8 bytes of the text become 6 UTF-16 units: three letters or
    // spaces, the zero, and a surrogate pair.
    const QVariantMap written{
        {"none", QVariant()},
        {"nullptr", QVariant::fromValue(nullptr)},
        {"flag", true},
        {"count", 42},
        {"big", qint64(1) << 60},
        {"ratio", 0.5},
        {"text", QString::fromUtf8("a\0b \xF0\x9F\x98\x80", 8)},
        {"bytes", QByteArray("\x00\xff\x01", 3)},
        {"at", berlin},
        {"tags", QStringList{"x", "y"}},
        {"map", QVariantMap{{"inner", QVariantList{1, "two", QVariantMap{{"deep", false}}}}}},
    };
    put("Things/t1", written);
    const QVariantMap back = read("Things/t1");

    EXPECT_FALSE(back.value("none").isValid());
    EXPECT_FALSE(back.value("nullptr").isValid());
    // value() gives an invalid QVariant for a missing key too, so the check above would also pass
    // if the field had been dropped. This one shows that the null is stored as a field.
    EXPECT_TRUE(back.contains("nullptr"));
    EXPECT_EQ(back.value("flag").typeId(), QMetaType::Bool);
    EXPECT_EQ(back.value("count").typeId(), QMetaType::LongLong);
    EXPECT_EQ(back.value("count").toLongLong(), 42);
    EXPECT_EQ(back.value("big").toLongLong(), qint64(1) << 60);
    EXPECT_EQ(back.value("ratio").typeId(), QMetaType::Double);
    EXPECT_EQ(back.value("text").toString(), written.value("text").toString());
    EXPECT_EQ(back.value("bytes").toByteArray(), QByteArray("\x00\xff\x01", 3));
    // QDateTime compares instants, so the Berlin time equals its UTC form; the zone needs the
    // separate check on the next line.
    EXPECT_EQ(back.value("at").toDateTime(), berlin);
    EXPECT_EQ(back.value("at").toDateTime().timeSpec(), Qt::UTC);
    EXPECT_EQ(back.value("tags").typeId(), QMetaType::QVariantList);
    EXPECT_EQ(back.value("tags").toList(), (QVariantList{"x", "y"}));
    // A key lost on the way down would end in an invalid QVariant, which is not equal to false, so
    // the value also proves the path to it.
    EXPECT_EQ(back.value("map").toMap().value("inner").toList().at(2).toMap().value("deep"), QVariant(false));
}

TEST_P(DocumentStoreValues, WriteValuesResolveAgainstTheStoredDocument)
{
    put("Things/t1", {{"n", 5}, {"r", 1.5}, {"list", QVariantList{1, "a", 2}}, {"keep", "k"},
                      {"profile", QVariantMap{{"city", "Oslo"}, {"job", "dev"}}}});
    // Each write value works on what is stored: 5 + 3 gives 8, 1.5 + 1 gives 2.5, and the missing
    // "fresh" counts as zero. The dotted key "profile.city" reaches into the map and changes that
    // one field.
    auto updated = runTask(service->updateDocument(
        "Things/t1", {{"n", FieldValue::increment(qint64(3))},
                      {"r", FieldValue::increment(qint64(1))},
                      {"fresh", FieldValue::increment(2.5)},
                      {"list", FieldValue::arrayUnion({1.0, "b", "b"})},
                      {"keep", FieldValue::deleteField()},
                      {"profile.city", "Bergen"},
                      {"at", FieldValue::serverTimestamp()}}));
    ASSERT_TRUE(updated.ok()) << qPrintable(updated.error().toString());
    QVariantMap doc = read("Things/t1");
    EXPECT_EQ(doc.value("n"), QVariant(qint64(8)));
    EXPECT_EQ(doc.value("r").toDouble(), 2.5);
    EXPECT_EQ(doc.value("fresh").toDouble(), 2.5);
    // 1.0 equals the stored 1, "b" is added once.
    EXPECT_EQ(doc.value("list").toList(), (QVariantList{qint64(1), "a", qint64(2), "b"}));
    EXPECT_FALSE(doc.contains("keep"));
    // "job" is still there because the update named "profile.city" and not "profile".
    EXPECT_EQ(doc.value("profile").toMap(), (QVariantMap{{"city", "Bergen"}, {"job", "dev"}}));
    // The server timestamp comes from the fixture's clock, which is why it can be compared
    // exactly.
    EXPECT_EQ(doc.value("at").toDateTime(), clock.nowUtc());

    // A merging set merges nested maps; list removal drops every equal element.
    auto merged = runTask(service->setDocument(
        "Things/t1", {{"profile", QVariantMap{{"job", "lead"}}}, {"list", FieldValue::arrayRemove({qint64(1), "a"})}},
        true));
    ASSERT_TRUE(merged.ok());
    doc = read("Things/t1");
    // "Bergen" is left from the update before and "lead" comes from the merge, which did not
    // mention the city.
    EXPECT_EQ(doc.value("profile").toMap(), (QVariantMap{{"city", "Bergen"}, {"job", "lead"}}));
    // The list was 1, "a", 2, "b" after the union; taking out 1 and "a" leaves the rest in their
    // old order.
    EXPECT_EQ(doc.value("list").toList(), (QVariantList{qint64(2), "b"}));

    // A map written by an update replaces the field, write values inside it resolved.
    auto replaced = runTask(service->updateDocument(
        "Things/t1", {{"profile", QVariantMap{{"seen", FieldValue::serverTimestamp()}, {"n", 1}}}}));
    ASSERT_TRUE(replaced.ok()) << qPrintable(replaced.error().toString());
    // City and job are gone: in an update the plain key "profile" replaces the whole map, whereas
    // the merging set above went into it.
    EXPECT_EQ(read("Things/t1").value("profile").toMap(), (QVariantMap{{"seen", clock.nowUtc()}, {"n", qint64(1)}}));

    // A full set replaces the document.
    put("Things/t1", {{"only", 1}});
    EXPECT_EQ(read("Things/t1"), (QVariantMap{{"only", qint64(1)}}));
}

// Every row has to fail with its own code and leave "Things/t1" as it was, so one starting
// document serves the whole table.
TEST_P(DocumentStoreValues, BadInputIsRefusedAndLeavesTheDocumentAlone)
{
    put("Things/t1", {{"a", 1}});
    struct Row {
        const char* name;
        // A callable and not a task, so that a write is made when its row's turn comes and not
        // while the table is being built.
        std::function<QCoro::Task<StoreResult<void>>()> write;
        StoreErrorCode code;
    };
    // The overlapping paths clash because "a" would become a number and "a.b" needs it to be a
    // map. nested(25) makes 26 maps, counting the document. The update of "Things/none" is well
    // formed and is refused for want of a document, hence NotFound.
    const Row rows[] = {
        {"odd document path", [&] { return service->setDocument("Things", {{"a", 2}}); }, StoreErrorCode::InvalidArgument},
        {"empty segment", [&] { return service->setDocument("Things//t1", {{"a", 2}}); }, StoreErrorCode::InvalidArgument},
        {"dot-dot segment", [&] { return service->setDocument("Things/..", {{"a", 2}}); }, StoreErrorCode::InvalidArgument},
        {"unsupported type", [&] { return service->setDocument("Things/t1", {{"a", QPoint(1, 2)}}); },
         StoreErrorCode::InvalidArgument},
        {"delete in a full set", [&] { return service->setDocument("Things/t1", {{"a", FieldValue::deleteField()}}); },
         StoreErrorCode::InvalidArgument},
        {"write value in a list",
         [&] { return service->setDocument("Things/t1", {{"a", QVariantList{FieldValue::serverTimestamp()}}}); },
         StoreErrorCode::InvalidArgument},
        {"overlapping field paths", [&] { return service->updateDocument("Things/t1", {{"a", 1}, {"a.b", 2}}); },
         StoreErrorCode::InvalidArgument},
        {"malformed field path", [&] { return service->updateDocument("Things/t1", {{"a..b", 1}}); },
         StoreErrorCode::InvalidArgument},
        {"too deep", [&] { return service->setDocument("Things/t1", nested(25)); }, StoreErrorCode::InvalidArgument},
        {"empty field name", [&] { return service->setDocument("Things/t1", {{"", 1}}); },
         StoreErrorCode::InvalidArgument},
        {"update of a missing document", [&] { return service->updateDocument("Things/none", {{"a", 1}}); },
         StoreErrorCode::NotFound},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = runTask(row.write());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, row.code);
        // Read after each row, so that a partly applied write is reported under the row that
        // caused it.
        EXPECT_EQ(read("Things/t1"), (QVariantMap{{"a", qint64(1)}}));
    }
    // The refused update must not have created the document either. Reading a missing document
    // succeeds and says exists = false, so value() can be taken.
    EXPECT_FALSE(runTask(service->getDocument("Things/none")).value().exists);
}

TEST_F(StoreFixture, AFileThatIsNoStoreIsUnavailable)
{
    const QString path = dir.filePath("not-a-store.sqlite");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content has to be there and be wrong: SQLite takes an empty file for a new database, but
    // these bytes do not start with its header text.
    file.write(QByteArray(4096, 'x'));
    // Closing flushes the bytes to disk before the store opens the same path.
    file.close();
    auto opened = LocalDocumentBackend::open(path, appStoreClock());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().code, StoreErrorCode::Unavailable);
    EXPECT_EQ(file.size(), 4096); // left as it was
}

// A new file gets its schema in WAL mode and keeps every later write synced
// (NORMAL); an existing file is opened the same way and its data stays.
TEST_F(StoreFixture, ANewFileIsInWalModeAndSyncsItsWrites)
{
    const QString path = dir.filePath("fresh.sqlite");
    // IF NOT EXISTS lets the script meet a file that already has the table. The user_version it
    // sets is the 3 that ensureSchema is given and that is read back below, so change them
    // together.
    const char* schema = "CREATE TABLE IF NOT EXISTS notes(id INTEGER PRIMARY KEY, text TEXT); PRAGMA user_version = 3;";
    // The database object ends with each round, so the second round opens the file that the first
    // one left behind.
    for (const char* round : {"created", "reopened"}) {
        SCOPED_TRACE(round);
        auto db = store::SqliteDatabase::open(path);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db.value()->ensureSchema(schema, 3).ok());
        // SQLite keeps this setting per connection and not in the file, so it has to hold again
        // after reopening; 1 is its number for NORMAL.
        EXPECT_EQ(db.value()->queryInteger("PRAGMA synchronous").value(), 1) << "NORMAL";
        EXPECT_EQ(db.value()->queryInteger("PRAGMA user_version").value(), 3);
        ASSERT_TRUE(db.value()->exec("INSERT INTO notes(text) VALUES ('kept')").ok());
        // The second round finds its own row and the one from the first, so a count of 2 shows
        // that reopening kept the data.
        EXPECT_EQ(db.value()->queryInteger("SELECT count(*) FROM notes").value(), QString(round) == "created" ? 1 : 2);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first 20 bytes hold the format text and the two version bytes. The text is 15 characters
    // long, and the 16th byte is the zero that ends the literal. At offsets 18 and 19 SQLite
    // stores the write and read versions, where 2 means WAL and 1 the older journal modes.
    const QByteArray header = file.read(20);
    EXPECT_EQ(header.left(16), QByteArray("SQLite format 3", 16));
    EXPECT_EQ(header.at(18), 2) << "WAL";
    EXPECT_EQ(header.at(19), 2) << "WAL";
}

// Puts the same small set of documents in place before each query case. Their "n" fields are a
// number, a double, a text and a null on purpose, with a tie between "a" and "e", and some
// documents lack "tags", "at" or "p". Changing one of them changes the expected ids in several
// cases below.
class DocumentStoreQueries : public StoreContract {
protected:
    void SetUp() override
    {
        // The base goes first, because the puts below need the store that the fixture provides.
        StoreContract::SetUp();
        const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        // "dotted.key" is one field name with a dot in it, not a path, so a query has to quote it
        // to reach it.
        put("Items/a", {{"n", 1}, {"s", "apple"}, {"tags", QVariantList{"red", "fruit"}}, {"at", t0},
                        {"p", QVariantMap{{"city", "Oslo"}}}, {"dotted.key", "x"}});
        put("Items/b", {{"n", 2.0}, {"s", "banana"}, {"tags", QVariantList{"yellow", "fruit"}}, {"at", t0.addDays(1)},
                        {"p", QVariantMap{{"city", "Bergen"}}}});
        // "3" is a text here, so comparisons with numbers must pass over it although it looks like
        // one.
        put("Items/c", {{"n", "3"}, {"s", "cherry"}, {"tags", QVariantList{"red"}}, {"p", QVariantMap{{"city", "Oslo"}}}});
        put("Items/d", {{"n", QVariant()}, {"s", "date"}});
        put("Items/e", {{"s", "elder"}, {"n", 1.0}});
        // This document and the next hold the same "n" as "Items/a" but live in another collection
        // and in a subcollection. A query on "Items" that looked beyond its own collection would
        // return them.
        put("Other/x", {{"n", 1}});
        put("Items/a/Sub/s1", {{"n", 1}});
    }
};

STORE_CONTRACT_SUITE(DocumentStoreQueries);

TEST_P(DocumentStoreQueries, FiltersMatchAsTheStoreComparesValues)
{
    struct Row {
        const char* name;
        Query query;
        QStringList expected;
    };
    // Range filters stay within the kind of their value: "n" >= 1.5 finds 2.0 but not the text
    // "3", and "n" <= 2 leaves out the null. "!=" does cross kinds, so 1 is unequal to the text in
    // "c". Document "a" holds both "red" and "fruit" and must still come once. The timestamp row
    // asks from noon, which leaves out "a" at midnight of that day.
    const Row rows[] = {
        {"== treats 1 and 1.0 alike", Query("Items").where("n", FilterOperator::Equal, 1), {"a", "e"}},
        {"== null", Query("Items").where("n", FilterOperator::Equal, QVariant()), {"d"}},
        {"!= skips null and missing", Query("Items").where("n", FilterOperator::NotEqual, 1), {"b", "c"}},
        {">= keeps to numbers", Query("Items").where("n", FilterOperator::GreaterOrEqual, 1.5), {"b"}},
        {"<= keeps to numbers", Query("Items").where("n", FilterOperator::LessOrEqual, 2), {"a", "b", "e"}},
        {">= on texts", Query("Items").where("s", FilterOperator::GreaterOrEqual, "c"), {"c", "d", "e"}},
        {"in", Query("Items").where("s", FilterOperator::In, QVariantList{"apple", "date", "fig"}), {"a", "d"}},
        {"array-contains", Query("Items").where("tags", FilterOperator::ArrayContains, "red"), {"a", "c"}},
        {"array-contains-any, each document once",
         Query("Items").where("tags", FilterOperator::ArrayContainsAny, QVariantList{"red", "fruit"}), {"a", "b", "c"}},
        {"document id in", Query("Items").whereDocumentIdIn({"e", "b", "zz"}), {"b", "e"}},
        {"nested field path", Query("Items").where("p.city", FilterOperator::Equal, "Oslo"), {"a", "c"}},
        {"quoted field path", Query("Items").where("`dotted.key`", FilterOperator::Equal, "x"), {"a"}},
        {"two filters", Query("Items").where("tags", FilterOperator::ArrayContains, "red").where("p.city",
                        FilterOperator::Equal, "Oslo").where("n", FilterOperator::Equal, 1), {"a"}},
        {"timestamps", Query("Items").where("at", FilterOperator::GreaterOrEqual,
                       QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC)), {"b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The queries give no ordering, so the lists are expected in id order; a failed query
        // gives an error text and so differs from each of them.
        EXPECT_EQ(ids(runTask(service->runQuery(row.query))), row.expected);
    }
}

// The embedded store keeps the plan of each query it has read and takes it
// again for the same query. Queries that differ in one detail only (the
// value's kind, its sign, a null or empty text, the time's zone, the field,
// the operator, the order's direction, the limit, the collection), read in
// turn on one store, each give what a store that never planned it gives.
TEST_F(StoreFixture, AQueryReadAgainGivesWhatItsFirstReadGives)
{
    const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    // Neighbours that are easily taken for each other: 1 as int, 64-bit integer, double and text,
    // the two zeros, null and empty texts, two kinds of null, and one instant in UTC and at
    // +01:00.
    const QVariant values[] = {1,   qlonglong(1), 1.0, 0.0, -0.0, true, "1", QString(), QString(QLatin1String("")),
                               QVariant(), QVariant::fromValue(nullptr), t0, t0.toOffsetFromUtc(3600)};
    int i = 0;
    for (const QVariant& value : values) {
        // "w" holds the same value as a list element for the array filter, and "rank" differs for
        // each document, so limited queries have one definite order.
        put(QStringLiteral("Items/v%1").arg(i), {{"v", value}, {"w", QVariantList{value}}, {"rank", i}});
        // A second collection that also ends in "Items", below each document, so that a plan kept
        // for one path and used for the other would give different ids.
        put(QStringLiteral("Items/v%1/Items/x").arg(i), {{"v", value}, {"rank", i}});
        ++i;
    }
    std::vector<Query> queries;
    // Seven queries for each of the 13 values, and the three after the loop, make 94.
    for (const QVariant& value : values) {
        queries.push_back(Query("Items").where("v", FilterOperator::Equal, value));
        queries.push_back(Query("Items").where("v", FilterOperator::Equal, value).orderBy("rank", true).limitTo(2));
        queries.push_back(Query("Items").where("v", FilterOperator::Equal, value).orderBy("rank").limitTo(3));
        queries.push_back(Query("Items").where("w", FilterOperator::ArrayContains, value).orderBy("rank").limitTo(2));
        queries.push_back(Query("Items").where("v", FilterOperator::NotEqual, value).orderBy("rank").limitTo(4));
        queries.push_back(Query("Items").where("v", FilterOperator::GreaterOrEqual, value));
        queries.push_back(Query("Items/v0/Items").where("v", FilterOperator::Equal, value).orderBy("rank").limitTo(2));
    }
    // A malformed field path: its outcome, an error text included, has to be the same on later
    // reads too.
    queries.push_back(Query("Items").where("a..b", FilterOperator::Equal, 1).orderBy("rank").limitTo(2));
    queries.push_back(Query("Items").orderBy("rank", true).limitTo(5));
    queries.push_back(Query("Items").orderBy("rank").limitTo(5));
    std::vector<QStringList> expected;
    // A new backend for each query has no earlier reads of its own to draw on. It opens the same
    // file as the service, and nothing is written from here on, so its answers stay valid through
    // the rounds.
    for (const Query& query : queries) {
        auto fresh = LocalDocumentBackend::open(dir.filePath(QStringLiteral("documents.sqlite")), appStoreClock());
        ASSERT_TRUE(fresh.ok());
        expected.push_back(ids(runTask(fresh.value()->storeActingAs(ActingUser::service())->runQuery(query))));
    }
    for (int round = 0; round < 3; ++round) {
        // Turning round changes which query comes before which. The second pass starts with index
        // 93, the one the first pass ended on, so that query is also read twice in a row.
        for (std::size_t q = 0; q < queries.size(); ++q) {
            // Forwards, backwards, then forwards again.
            const std::size_t at = round == 1 ? queries.size() - 1 - q : q;
            SCOPED_TRACE(at);
            EXPECT_EQ(ids(runTask(service->runQuery(queries[at]))), expected[at]);
        }
    }
}

// The embedded store keeps the documents its pages read, decoded, for the
// next reads of the same documents. After each kind of change (new fields,
// the same fields written again later, another connection's write, a
// document deleted and made again, a caller changing a map it was given),
// a page read again gives each document as it is stored now: what reading
// it alone gives.
TEST_F(StoreFixture, APageReadAgainGivesEachDocumentAsItIsStoredNow)
{
    const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    // Six documents for a page of five: "i5" waits outside until "i4" is deleted in the last step
    // and then takes its place, so the page stays full throughout.
    for (int i = 0; i < 6; ++i)
        put(QStringLiteral("Items/i%1").arg(i), {{"rank", i}, {"name", QStringLiteral("item %1").arg(i)},
                                                 {"tags", QVariantList{"all", QStringLiteral("t%1").arg(i % 2)}},
                                                 {"at", t0.addSecs(i)}});
    // A second backend on the same file, whose writes do not go through the service that reads the
    // pages.
    auto other = LocalDocumentBackend::open(dir.filePath(QStringLiteral("documents.sqlite")), appStoreClock());
    ASSERT_TRUE(other.ok());
    auto otherService = other.value()->storeActingAs(ActingUser::service());
    const Query page = Query("Items").where("tags", FilterOperator::ArrayContains, "all").orderBy("rank").limitTo(5);
    // Holds the snapshot of the latest page read, so that a step can change maps the store has
    // handed out.
    std::optional<QuerySnapshot> given;
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The steps run in this order and build on each other: the first fills "given", which the
    // caller step needs, and each later one starts from the documents the earlier ones left.
    const Step steps[] = {
        {"first read", [] {}},
        {"a document holds other fields",
         [&] { put("Items/i1", {{"rank", 1}, {"name", "renamed"}, {"tags", QVariantList{"all"}}, {"extra", true}}); }},
        {"a document written again as it was, later",
         [&] {
             // The fields written next equal the stored ones, so the later time is what sets the
             // new state apart. A page that judged by the fields alone could go on giving the old
             // update time.
             clock.advance(std::chrono::milliseconds(1500));
             put("Items/i2", {{"rank", 2}, {"name", "item 2"}, {"tags", QVariantList{"all", "t0"}}, {"at", t0.addSecs(2)}});
         }},
        {"another connection's write",
         [&] {
             ASSERT_TRUE(runTask(otherService->updateDocument("Items/i3", {{"name", "from the other"}})).ok());
         }},
        {"a document deleted and made again",
         [&] {
             ASSERT_TRUE(runTask(service->deleteDocument("Items/i0")).ok());
             // The same path comes back without "name" and with a null "at"; rank 0 puts it at the
             // head of the page again.
             put("Items/i0", {{"rank", 0}, {"tags", QVariantList{"all"}}, {"at", QVariant()}});
         }},
        {"a caller changed the maps it was given",
         [&] {
             ASSERT_TRUE(given && !given->documents.isEmpty());
             // QVariantMap shares its data until it is changed, so these edits have to stay in the
             // caller's copy; the next page must show the stored name and rank.
             for (DocumentSnapshot& document : given->documents) {
                 document.data.insert("name", "changed by the caller");
                 document.data.remove("rank");
             }
         }},
        {"a document leaves the page", [&] { ASSERT_TRUE(runTask(service->deleteDocument("Items/i4")).ok()); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        auto result = runTask(service->runQuery(page));
        ASSERT_TRUE(result.ok()) << qPrintable(result.error().toString());
        ASSERT_EQ(result.value().documents.size(), 5);
        for (const DocumentSnapshot& document : result.value().documents) {
            SCOPED_TRACE(qPrintable(document.path));
            // The single read is the yardstick, made after the change and after the page, with no
            // write in between.
            auto alone = runTask(service->getDocument(document.path));
            ASSERT_TRUE(alone.ok());
            EXPECT_EQ(document.id, alone.value().id);
            EXPECT_TRUE(document.exists);
            EXPECT_EQ(document.data, alone.value().data);
            // Version and update time are compared as well, since a rewrite with equal fields
            // would not show in the data.
            EXPECT_EQ(document.version, alone.value().version);
            EXPECT_EQ(document.updateTime, alone.value().updateTime);
        }
        // Moved out after the loop, because the loop still reads the documents from result.
        given = std::move(result).value();
    }
}

// Asks for old and new values alike, so an entry left over from before the write shows as an extra
// id and a lacking one as a missing id.
TEST_P(DocumentStoreQueries, ARewrittenDocumentIsFoundByWhatItHoldsNow)
{
    // "a" loses some fields, changes others and keeps "p"; "b" changes one field.
    put("Items/a", {{"n", 2}, {"tags", QVariantList{"fruit", "green"}}, {"p", QVariantMap{{"city", "Oslo"}}}});
    ASSERT_TRUE(runTask(service->updateDocument("Items/b", {{"s", "blueberry"}})).ok());
    struct Row {
        const char* name;
        Query query;
        QStringList expected;
    };
    // "a" went from 1 to 2 and so joins "b", whose 2.0 counts as equal, while "e" alone still
    // answers to 1. The put was a full set, so "s", "at" and "dotted.key" are gone from "a", which
    // leaves "b" as the one document with an "at" to order by.
    const Row rows[] = {
        {"an old value", Query("Items").where("n", FilterOperator::Equal, 1), {"e"}},
        {"a new value", Query("Items").where("n", FilterOperator::Equal, 2), {"a", "b"}},
        {"a dropped field", Query("Items").where("s", FilterOperator::Equal, "apple"), {}},
        {"an updated field, old", Query("Items").where("s", FilterOperator::Equal, "banana"), {}},
        {"an updated field, new", Query("Items").where("s", FilterOperator::Equal, "blueberry"), {"b"}},
        {"a dropped element", Query("Items").where("tags", FilterOperator::ArrayContains, "red"), {"c"}},
        {"a kept element", Query("Items").where("tags", FilterOperator::ArrayContains, "fruit"), {"a", "b"}},
        {"an added element", Query("Items").where("tags", FilterOperator::ArrayContains, "green"), {"a"}},
        {"a kept nested field", Query("Items").where("p.city", FilterOperator::Equal, "Oslo"), {"a", "c"}},
        {"a dropped quoted field", Query("Items").where("`dotted.key`", FilterOperator::Equal, "x"), {}},
        {"an order on a dropped field", Query("Items").orderBy("at"), {"b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ids(runTask(service->runQuery(row.query))), row.expected);
    }
}

// A write that carries a long list along unchanged (a merging set of the
// whole document, as a client sends it) leaves it found by its elements, and
// the next write that changes the list is found by what it holds then.
TEST_P(DocumentStoreQueries, AListAWriteCarriesAlongIsFoundAndItsNextChangeIsSeen)
{
    QVariantList tags;
    for (int i = 0; i < 300; ++i)
        tags.append(QStringLiteral("t%1").arg(i));
    // The same 300 elements sit once at the top level and once inside "p", so both a plain and a
    // nested list are carried along.
    const QVariantMap oslo{{"city", "Oslo"}, {"tags", tags}};
    put("Long/z", {{"n", 1}, {"tags", tags}, {"p", oslo}});
    const auto found = [this](const Query& query) { return ids(runTask(service->runQuery(query))); };
    const QStringList z{"z"};

    // Only "n" differs from what is stored; both lists are sent again unchanged.
    ASSERT_TRUE(runTask(service->setDocument("Long/z", {{"n", 2}, {"tags", tags}, {"p", oslo}}, true)).ok());
    // An element from the middle here and the last one of the nested list below, so that a list
    // found only by its first part would fail.
    EXPECT_EQ(found(Query("Long").where("tags", FilterOperator::ArrayContains, "t150")), z);
    EXPECT_EQ(found(Query("Long").where("p.tags", FilterOperator::ArrayContains, "t299")), z);
    EXPECT_EQ(found(Query("Long").where("n", FilterOperator::Equal, 2)), z);
    EXPECT_EQ(found(Query("Long").where("n", FilterOperator::Equal, 1)), QStringList());

    // Keeps t0 to t99 and adds "new": t150 has to vanish from the results while t0 stays.
    QVariantList fewer = tags.mid(0, 100);
    fewer.append(QStringLiteral("new"));
    // The city changes beside an unchanged long list, so "p" as a whole differs although "p.tags"
    // does not.
    const QVariantMap bergen{{"city", "Bergen"}, {"tags", tags}};
    ASSERT_TRUE(runTask(service->setDocument("Long/z", {{"tags", fewer}, {"p", bergen}}, true)).ok());
    EXPECT_EQ(found(Query("Long").where("tags", FilterOperator::ArrayContains, "t150")), QStringList());
    EXPECT_EQ(found(Query("Long").where("tags", FilterOperator::ArrayContains, "new")), z);
    EXPECT_EQ(found(Query("Long").where("tags", FilterOperator::ArrayContains, "t0")), z);
    EXPECT_EQ(found(Query("Long").where("p.city", FilterOperator::Equal, "Oslo")), QStringList());
    EXPECT_EQ(found(Query("Long").where("p.tags", FilterOperator::ArrayContains, "t299")), z);
    // The second write did not name "n", and a merging set leaves such fields as they were.
    EXPECT_EQ(found(Query("Long").where("n", FilterOperator::Equal, 2)), z);
}

TEST_P(DocumentStoreQueries, OrderingsCursorsAndLimits)
{
    // Documents without the ordered field drop out; ties order by id.
    EXPECT_EQ(ids(runTask(service->runQuery(Query("Items").orderBy("n")))), (QStringList{"d", "a", "e", "b", "c"}));
    // "c", "d" and "e" have no "at" and drop out.
    EXPECT_EQ(ids(runTask(service->runQuery(Query("Items").orderBy("at", true)))), (QStringList{"b", "a"}));
    // Bergen comes before Oslo, and within Oslo the descending "s" puts cherry before apple. "d"
    // and "e" have no "p" at all.
    EXPECT_EQ(ids(runTask(service->runQuery(Query("Items").orderBy("p.city").orderBy("s", true)))),
              (QStringList{"b", "c", "a"}));

    // Paging with a document cursor walks every document once.
    QStringList walked;
    // The pages are c b, then a e, then d, then an empty one that ends the loop, so four of the
    // five allowed rounds are used. "a" stays before "e" although "n" descends: the id breaks ties
    // upwards.
    Query page = Query("Items").orderBy("n", true).limitTo(2);
    for (int guard = 0; guard < 5; ++guard) {
        auto result = runTask(service->runQuery(page));
        ASSERT_TRUE(result.ok());
        if (result.value().documents.isEmpty())
            break;
        walked += ids(result);
        page.startAfter(result.value().documents.last());
    }
    EXPECT_EQ(walked, (QStringList{"c", "b", "a", "e", "d"}));

    // Both ends belong to the range, so banana and date are included.
    EXPECT_EQ(ids(runTask(service->runQuery(Query("Items").orderBy("s").startAt({"banana"}).endAt({"date"})))),
              (QStringList{"b", "c", "d"}));
    EXPECT_EQ(ids(runTask(service->runQuery(Query("Items").limitTo(2)))), (QStringList{"a", "b"}));

    Query missingField = Query("Items").orderBy("at");
    // "c" has no "at" and therefore no position in this order, so the query is refused instead of
    // starting at a guessed place.
    missingField.startAfter(runTask(service->getDocument("Items/c")).value());
    EXPECT_EQ(ids(runTask(service->runQuery(missingField))), QStringList{"error: invalid-argument"});
}

TEST_P(DocumentStoreQueries, DocumentCursorsCutTheOrderAtTheirPosition)
{
    // Ties on "n" (a and e) make the id decide, so each cursor compares two keys.
    for (const bool descending : {false, true}) {
        // The uncut order serves as reference, and each expected list is a slice of it. Ascending
        // it is d a e b c, so with the cursor on "a", start after gives e b c and end before gives
        // d.
        const QStringList order = ids(runTask(service->runQuery(Query("Items").orderBy("n", descending))));
        // A failed query would give a single error text here, and the loop would then read a
        // document by that name.
        ASSERT_EQ(order.size(), 5);
        for (qsizetype at = 0; at < order.size(); ++at) {
            const DocumentSnapshot cursor = runTask(service->getDocument("Items/" + order.at(at))).value();
            struct Cut {
                const char* name;
                bool isStart;
                bool inclusive;
                QStringList expected;
            };
            const Cut cuts[] = {
                {"start at", true, true, order.mid(at)},
                {"start after", true, false, order.mid(at + 1)},
                {"end at", false, true, order.mid(0, at + 1)},
                {"end before", false, false, order.mid(0, at)},
            };
            for (const Cut& cut : cuts) {
                SCOPED_TRACE(QStringLiteral("%1 %2, %3").arg(cut.name, order.at(at), descending ? "descending" : "ascending")
                                 .toStdString());
                // The empty first member leaves out cursor values, so the position comes from the
                // document, which carries both "n" and the id that separates "a" from "e".
                Query query = Query("Items").orderBy("n", descending);
                (cut.isStart ? query.start : query.end) = QueryCursor{{}, cursor, cut.inclusive};
                EXPECT_EQ(ids(runTask(service->runQuery(query))), cut.expected);
            }
        }
    }
}

TEST_P(DocumentStoreValues, PagedQueriesMatchOneQuery)
{
    // A flag with few values leading the order (run one group per value), a
    // time with ties and a list (a page query starts from its elements), some
    // documents lacking each field.
    const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    // Values of three kinds lead the order, so a walk from one group to the next also crosses from
    // one kind to another.
    const QVariant flags[] = {false, true, QStringLiteral("x"), 7};
    for (int i = 0; i < 60; ++i) {
        // Three documents share each second, which makes ties on "at", and "unique" differs for
        // each document.
        QVariantMap data{{"at", t0.addSecs(i / 3)}, {"unique", i}, {"half", i % 2}};
        if (i % 7 != 3)
            data.insert("tags", i % 3 == 0 ? QVariantList{"a", "b"} : i % 3 == 1 ? QVariantList{"b"} : QVariantList{"c", "a"});
        if (i % 11 != 5)
            data.insert("flag", flags[i % 4]);
        if (i % 13 == 7)
            data.remove("at");
        // 37 and 60 have no common factor, so the 60 ids are all different but out of step with
        // the writing order: m00, m37, m14 and so on. Two digits make the text order the number
        // order.
        put(QStringLiteral("Messages/m%1").arg((i * 37) % 60, 2, 10, QLatin1Char('0')), data);
    }
    struct Shape {
        const char* name;
        Query query;
    };
    const Shape shapes[] = {
        {"flag, newest first", Query("Messages").orderBy("flag").orderBy("at", true)},
        {"flag descending, oldest first", Query("Messages").orderBy("flag", true).orderBy("at")},
        {"not-equal filter on the flag", Query("Messages").where("flag", FilterOperator::NotEqual, true)
                                             .orderBy("flag").orderBy("at", true)},
        {"many leading values", Query("Messages").orderBy("unique", true).orderBy("at")},
        {"equality filter, newest first", Query("Messages").where("half", FilterOperator::Equal, 0).orderBy("at", true)},
        {"range on the ordered field", Query("Messages").where("at", FilterOperator::GreaterOrEqual, t0.addSecs(3))
                                           .orderBy("at", true)},
        {"array-contains, newest first", Query("Messages").where("tags", FilterOperator::ArrayContains, "a")
                                             .orderBy("at", true)},
        {"array-contains with more filters", Query("Messages").where("flag", FilterOperator::NotEqual, 7)
                                                 .where("tags", FilterOperator::ArrayContains, "b")
                                                 .where("tags", FilterOperator::ArrayContainsAny, QVariantList{"a", "b"})
                                                 .orderBy("at")},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // Without a limit the query gives the whole result at once, which the pages below have to
        // reproduce.
        const QStringList whole = ids(runTask(service->runQuery(shape.query)));
        // Guards against shapes that match next to nothing, for which the paging would prove
        // little, and makes sure the indexes taken from the list further down exist.
        ASSERT_GT(whole.size(), 20);
        for (const int pageSize : {1, 7, 50}) {
            QStringList walked;
            Query page = shape.query;
            page.limitTo(pageSize);
            // One round more than there are documents: pages of 1 need that many reads and then an
            // empty one to stop. A cursor that does not move on therefore ends in a wrong list and
            // not in an endless loop.
            for (int guard = 0; guard <= whole.size(); ++guard) {
                auto result = runTask(service->runQuery(page));
                ASSERT_TRUE(result.ok());
                EXPECT_LE(result.value().documents.size(), pageSize);
                if (result.value().documents.isEmpty())
                    break;
                walked += ids(result);
                page.startAfter(result.value().documents.last());
            }
            EXPECT_EQ(walked, whole) << "pages of " << pageSize;
        }
        // Cursors on the leading value alone and on a document, inclusive.
        for (qsizetype at : {qsizetype(0), whole.size() / 2, whole.size() - 1}) {
            const DocumentSnapshot cursor = runTask(service->getDocument("Messages/" + whole.at(at))).value();
            Query from = shape.query;
            // The limit is as large as the whole result, so this is still a page query but cuts
            // nothing off.
            from.limitTo(int(whole.size()));
            from.start = QueryCursor{{}, cursor, true};
            EXPECT_EQ(ids(runTask(service->runQuery(from))), whole.mid(at));
            Query byValue = shape.query;
            byValue.limitTo(3);
            // With the leading value alone the start is the first document holding it, which may
            // lie well before the cursor document. The expected ids therefore come from the same
            // query without a limit, cut to three.
            byValue.startAt({cursor.data.value(shape.query.orderings.first().field)});
            Query byValueWhole = shape.query;
            byValueWhole.startAt({cursor.data.value(shape.query.orderings.first().field)});
            EXPECT_EQ(ids(runTask(service->runQuery(byValue))), ids(runTask(service->runQuery(byValueWhole))).mid(0, 3));
        }
    }
}

// An element nearly every document holds (the signed-in user's id in each
// project) is too common to start a page from; the page walks the ordering,
// with the same results.
TEST_F(StoreFixture, PagesOfACommonElementMatchOneQuery)
{
    const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    // About one document in fifty gets no "members", and the 100 extra have to outnumber those,
    // which holds while the limit is below about 4800. The count must also not be a multiple of
    // 37, or the ids built below would repeat.
    const int count = store::maxElementLeadRows + 100;
    WriteBatch batch;
    for (int i = 0; i < count; ++i) {
        QVariantMap data{{"at", t0.addSecs(i / 4)}};
        if (i % 50 != 7)
            data.insert("members", QVariantList{"me", QStringLiteral("u%1").arg(i % 3)});
        batch.set(QStringLiteral("Projects/p%1").arg((i * 37) % count, 4, 10, QLatin1Char('0')), data);
        // Commits at 400 operations and once more at the last document, which would otherwise
        // leave a partly filled batch unwritten. The batch is then replaced so that nothing is
        // sent twice.
        if (batch.operations().size() == 400 || i + 1 == count) {
            ASSERT_TRUE(runTask(service->commitBatch(batch)).ok());
            batch = WriteBatch();
        }
    }
    const Query query = Query("Projects").where("members", FilterOperator::ArrayContains, "me").orderBy("at", true);
    Query probe = query;
    probe.limitTo(10);
    // Builds the store's own counting statement for a limited query, to be run directly on the
    // database file.
    const auto countSql = store::buildElementCountSql(probe);
    ASSERT_TRUE(countSql.ok() && countSql.value());
    auto db = store::SqliteDatabase::open(dir.filePath(QStringLiteral("documents.sqlite")));
    ASSERT_TRUE(db.ok());
    // More documents than this match, so the count stops at the limit. Reaching it shows that the
    // data is common enough for the case this test is about.
    EXPECT_EQ(db.value()->queryInteger(countSql.value()->sql, countSql.value()->params).value(),
              store::maxElementLeadRows);

    const QStringList whole = ids(runTask(service->runQuery(query)));
    ASSERT_GT(whole.size(), store::maxElementLeadRows);
    QStringList walked;
    Query page = query;
    // Four documents share each second and 97 is not a multiple of four, so page ends fall inside
    // ties, where the cursor has to go by id.
    page.limitTo(97);
    for (int guard = 0; guard <= whole.size(); ++guard) {
        auto result = runTask(service->runQuery(page));
        ASSERT_TRUE(result.ok());
        if (result.value().documents.isEmpty())
            break;
        walked += ids(result);
        page.startAfter(result.value().documents.last());
    }
    EXPECT_EQ(walked, whole);
}

// The usual prefix search: from the prefix to the prefix followed by U+F8FF, both ends included.
// It finds "ab" itself and what sorts up to that character, not every text that starts with "ab".
TEST_P(DocumentStoreQueries, PrefixRangeEndsAtF8ff)
{
    const QString prefix = "ab";
    const QChar end(char16_t(0xF8FF));
    put("Names/1", {{"k", "ab"}});
    put("Names/2", {{"k", "abc"}});
    put("Names/3", {{"k", QString("ab") + QChar(char16_t(0xF8FE))}});
    put("Names/4", {{"k", QString("ab") + QChar(char16_t(0xFF21))}}); // above U+F8FF
    // Its UTF-16 form starts with 0xD83D, which is below 0xF8FF, so comparing 16-bit units would
    // let it in. It is expected to stay out, as it does when whole code points are compared.
    put("Names/5", {{"k", QString::fromUtf8("ab\xF0\x9F\x98\x80")}});   // a code point above U+FFFF
    put("Names/6", {{"k", "xab"}});
    put("Names/7", {{"k", "aa"}});
    const auto result =
        runTask(service->runQuery(Query("Names").orderBy("k").startAt({prefix}).endAt({prefix + end})));
    EXPECT_EQ(ids(result), (QStringList{"1", "2", "3"}));
}

TEST_P(DocumentStoreQueries, LargeIntegersStayExact)
{
    // 2^53 + 1 is the first whole number a double cannot hold; it rounds to 2^53, the value of
    // "b". Compared as doubles, "a" and "b" would be equal and the filter below would find both.
    const qint64 big = (qint64(1) << 53) + 1;
    put("Big/a", {{"v", big}});
    put("Big/b", {{"v", big - 1}});
    put("Big/c", {{"v", std::numeric_limits<qint64>::max()}});
    EXPECT_EQ(ids(runTask(service->runQuery(Query("Big").where("v", FilterOperator::Equal, big)))), QStringList{"a"});
    EXPECT_EQ(ids(runTask(service->runQuery(Query("Big").orderBy("v", true)))), (QStringList{"c", "a", "b"}));
}

TEST_P(DocumentStoreQueries, PathsAndFieldNamesAreDataNotSql)
{
    // The quote would end a text literal if the name were pasted into a statement; the double
    // quote in the field name below does the same for a quoted name. Both have to be matched as
    // plain characters.
    const QString collection = "x'); DROP TABLE documents; --";
    const QString field = "f\" OR 1=1 --";
    put(collection + "/d1", {{field, "v"}, {"n", 1}});
    put(collection + "/d2", {{field, "w"}});
    Query query(collection);
    // Backticks make the whole name one field, with its spaces and punctuation.
    query.where("`" + field + "`", FilterOperator::Equal, "v");
    EXPECT_EQ(ids(runTask(service->runQuery(query))), QStringList{"d1"});
    // Everything else is still there.
    EXPECT_EQ(ids(runTask(service->runQuery(Query("Items").where("s", FilterOperator::Equal, "apple")))),
              QStringList{"a"});

    // Refused queries: a document path as collection, too many "in" values.
    QVariantList many;
    for (int i = 0; i < 31; ++i)
        many << i;
    // An even number of path segments names a document, so it is refused as a collection, while
    // the three segments of "Items/a/Sub" further down are accepted.
    EXPECT_EQ(ids(runTask(service->runQuery(Query("Items/a")))), QStringList{"error: invalid-argument"});
    EXPECT_EQ(ids(runTask(service->runQuery(Query("Items").where("n", FilterOperator::In, many)))),
              QStringList{"error: invalid-argument"});
    EXPECT_EQ(ids(runTask(service->runQuery(Query("Items/a/Sub")))), QStringList{"s1"});
}

TEST_P(DocumentStoreValues, DocumentsOverTheCloudLimitsAreRefusedAsThere)
{
    // Counts differently from the function of the same name at the top, which it hides: here
    // levels is the number of maps with the document included. nested(1) is {"top": "leaf"}, and
    // nested(20) has 19 maps inside the document.
    const auto nested = [](int levels) {
        QVariant value = QStringLiteral("leaf");
        for (int i = 1; i < levels; ++i)
            value = QVariantMap{{"n", value}};
        return QVariantMap{{"top", value}};
    };
    struct Case {
        const char* name;
        QVariantMap document;
        bool stored;
    };
    // Pairs on either side of a limit. nested(20) is stored by itself, and one list around it is
    // enough for a refusal. The shorter text keeps 64 characters back, which leaves room for the
    // field name within 1 MiB.
    const std::vector<Case> cases = {
        {"20 levels", nested(20), true},
        {"21 levels", nested(21), false},
        {"a list at the 21st level", QVariantMap{{"top", QVariantList{nested(20)}}}, false},
        {"just under 1 MiB", {{"text", QString(1024 * 1024 - 64, QLatin1Char('a'))}}, true},
        {"over 1 MiB", {{"text", QString(1024 * 1024 + 1, QLatin1Char('a'))}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = runTask(service->setDocument("Limits/doc", c.document));
        EXPECT_EQ(written.ok(), c.stored);
        if (!written.ok()) {
            EXPECT_EQ(written.error().code, StoreErrorCode::InvalidArgument);
        }
        // A refused document is not stored.
        EXPECT_EQ(runTask(service->getDocument("Limits/doc")).value().exists, c.stored);
        // Clears the path for the next case, whose check for absence would otherwise find the
        // document stored here. After a refusal there is nothing to delete, and the call has to
        // succeed all the same.
        ASSERT_TRUE(runTask(service->deleteDocument("Limits/doc")).ok());
    }
}
