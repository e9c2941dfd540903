// The query shapes the application runs on large collections must search an
// index range; a plan that walks the collection grows with every document.
// SQLite's planner works from the SQL and the indexes (the store keeps no
// statistics; it only counts an element's holders to pick a page's start, and
// each start is checked here), so a small collection shows the plan a large
// one gets.

#include "firebase/store/query_sql.h"
#include "firebase/store/sqlite_db.h"
#include "store_fixture.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

using namespace store_test;

namespace {

class QueryPlans : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < 40; ++i)
            put(QStringLiteral("Projects/p%1").arg(i),
                {{"status", QStringLiteral("s%1").arg(i % 4)},
                 {"memberUids", QVariantList{QStringLiteral("u%1").arg(i % 5), QStringLiteral("u%1").arg((i + 1) % 5)}},
                 {"nameSortKey", QStringLiteral("project %1").arg(i, 3, 10, QLatin1Char('0'))},
                 {"updatedAt", t0.addSecs(i)}});
        auto db = store::SqliteDatabase::open(dir.filePath(QStringLiteral("documents.sqlite")));
        ASSERT_TRUE(db.ok());
        plans = std::move(db).value();
    }

    // The plan's lines, one per table access or sort.
    QStringList plan(const Query& query, bool leadFromElement = true)
    {
        auto sql = store::buildQuerySql(query, nullptr, leadFromElement);
        EXPECT_TRUE(sql.ok());
        if (!sql)
            return {};
        auto statement = plans->prepare("EXPLAIN QUERY PLAN " + sql.value().sql, sql.value().params);
        EXPECT_TRUE(statement.ok());
        QStringList lines;
        for (;;) {
            auto row = statement.value()->step();
            EXPECT_TRUE(row.ok());
            if (!row || !row.value())
                break;
            lines << statement.value()->text(3);
        }
        return lines;
    }

    std::unique_ptr<store::SqliteDatabase> plans;
};

TEST_F(QueryPlans, ApplicationShapesSearchAnIndexRange)
{
    const DocumentSnapshot page = runTask(service->getDocument("Projects/p3")).value();
    struct Shape {
        const char* name;
        Query query;
        // A bound the first index search must carry; empty where the
        // ordering is the whole range.
        QString range;
        // False where the element is held by too many documents to start from.
        bool leadFromElement = true;
    };
    const QString prefix = QStringLiteral("project 00");
    const QString prefixEnd = prefix + QChar(char16_t(0xF8FF));
    const Shape shapes[] = {
        {"equality and order", Query("Projects").where("status", FilterOperator::Equal, "s1").orderBy("updatedAt", true)
                                   .limitTo(20), {}},
        {"array-contains and order",
         Query("Projects").where("memberUids", FilterOperator::ArrayContains, "u1").orderBy("updatedAt", true)
             .limitTo(10), "element=? AND value_key=?"},
        {"array-contains of a common element and order",
         Query("Projects").where("memberUids", FilterOperator::ArrayContains, "u1").orderBy("updatedAt", true)
             .limitTo(10), "o0 USING COVERING INDEX document_fields_by_value (parent=? AND field=? AND element=?)",
         false},
        {"name-prefix range",
         Query("Projects").where("memberUids", FilterOperator::ArrayContains, "u1").orderBy("nameSortKey")
             .startAt({prefix}).endAt({prefixEnd}).limitTo(10),
         "value_key>? AND value_key<?"},
        {"name-prefix range, next page",
         Query("Projects").where("memberUids", FilterOperator::ArrayContains, "u1").orderBy("nameSortKey")
             .endAt({prefixEnd}).startAfter(page).limitTo(10),
         "value_key>? AND value_key<?"},
        {"equality and order, next page",
         Query("Projects").where("status", FilterOperator::Equal, "s1").orderBy("updatedAt", true).startAfter(page)
             .limitTo(20),
         "value_key<?"},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const QStringList lines = plan(shape.query, shape.leadFromElement);
        ASSERT_FALSE(lines.isEmpty());
        for (const QString& line : lines) {
            // A page query sorts its keys in a subquery of at most `limit` rows.
            if (line == QLatin1String("CO-ROUTINE page") || line == QLatin1String("MATERIALIZE page")
                || line == QLatin1String("SCAN page"))
                continue;
            EXPECT_FALSE(line.startsWith(QLatin1String("SCAN"))) << qPrintable(lines.join('\n'));
            if (!line.startsWith(QLatin1String("USE TEMP B-TREE"))) {
                EXPECT_TRUE(line.startsWith(QLatin1String("SEARCH"))) << qPrintable(lines.join('\n'));
            }
        }
        if (!shape.range.isEmpty()) {
            const auto first = std::find_if(lines.begin(), lines.end(),
                                            [](const QString& line) { return line.startsWith(QLatin1String("SEARCH")); });
            ASSERT_NE(first, lines.end());
            EXPECT_TRUE(first->contains(shape.range)) << qPrintable(lines.join('\n'));
        }
        // A walk tests its one-value filter on each row by a probe of that
        // value's own stretch of the value index, which stays in the page
        // cache, not of the primary key's rows, spread over the whole file.
        const auto firstSearch = std::find_if(lines.begin(), lines.end(),
                                              [](const QString& line) { return line.startsWith(QLatin1String("SEARCH")); });
        for (auto line = firstSearch; line != lines.end(); ++line) {
            if (line != firstSearch && line->startsWith(QLatin1String("SEARCH f0 "))) {
                EXPECT_TRUE(line->contains(QLatin1String(
                    "document_fields_by_value (parent=? AND field=? AND element=? AND value_key=? AND path=?)")))
                    << qPrintable(lines.join('\n'));
            }
        }
        // Walking the ordering reads the index rows in their order and stops at
        // the limit; only ties on the ordered value are sorted, and the page's
        // own rows once its documents are read.
        if (!shape.leadFromElement) {
            const qsizetype pageRead = lines.indexOf(QLatin1String("SCAN page"));
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (lines.at(i) == QLatin1String("USE TEMP B-TREE FOR ORDER BY")) {
                    EXPECT_TRUE(pageRead >= 0 && i > pageRead) << qPrintable(lines.join('\n'));
                }
            }
        }
        // A plan proves nothing for SQL that no longer matches.
        const auto result = runTask(service->runQuery(shape.query));
        ASSERT_TRUE(result.ok());
        EXPECT_FALSE(result.value().documents.isEmpty());
    }
}

} // namespace

// A page that walks a pair index reads its rows in the page's order: no sort
// at all, and the documents are read by path.
TEST_F(QueryPlans, PairIndexWalksSortNothing)
{
    const DocumentSnapshot page = runTask(service->getDocument("Projects/p3")).value();
    const QString prefix = QStringLiteral("project 00");
    const Query shapes[] = {
        Query("Projects").where("status", FilterOperator::Equal, "s1").orderBy("updatedAt", true).limitTo(20),
        Query("Projects").where("status", FilterOperator::Equal, "s1").orderBy("updatedAt", true).startAfter(page)
            .limitTo(20),
        Query("Projects").where("memberUids", FilterOperator::ArrayContains, "u1").orderBy("updatedAt", true)
            .limitTo(10),
        Query("Projects").where("memberUids", FilterOperator::ArrayContains, "u1").orderBy("nameSortKey")
            .startAt({prefix}).endAt({prefix + QChar(char16_t(0xF8FF))}).limitTo(10),
        Query("Projects").orderBy("updatedAt").startAfter(page).limitTo(5),
    };
    for (const Query& query : shapes) {
        ASSERT_TRUE(runTask(service->runQuery(query)).ok());
        const auto lead = store::planPairLead(query, false);
        ASSERT_TRUE(lead.ok() && lead.value());
        const store::PairIndexShape& shape = lead.value()->shape;
        // The query's index is made on a worker.
        qint64 id = -1;
        QElapsedTimer waited;
        waited.start();
        while (id < 0 && waited.elapsed() < 20000) {
            id = plans->queryInteger("SELECT id FROM pair_indexes WHERE parent = 'Projects' AND filter_field = ? "
                                     "AND element = ? AND order_field = ? AND descending = ?",
                                     {store::sqlText(shape.filterField), qint64(shape.element),
                                      store::sqlText(shape.orderField), qint64(shape.descending)},
                                     -1)
                     .value();
            if (id < 0)
                QThread::msleep(5);
        }
        ASSERT_GE(id, 0);
        const store::PairLead pair{id, *lead.value()};
        auto sql = store::buildQuerySql(query, nullptr, true, &pair);
        ASSERT_TRUE(sql.ok());
        auto statement = plans->prepare("EXPLAIN QUERY PLAN " + sql.value().sql, sql.value().params);
        ASSERT_TRUE(statement.ok());
        QStringList lines;
        while (statement.value()->step().value())
            lines << statement.value()->text(3);
        SCOPED_TRACE(qPrintable(lines.join('\n')));
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().startsWith(QLatin1String("SEARCH q USING PRIMARY KEY (pair=? AND filter_key=?")));
        EXPECT_TRUE(lines.last().startsWith(QLatin1String("SEARCH d USING PRIMARY KEY (path=?)")));
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains(QLatin1String("TEMP B-TREE")));
    }
}
