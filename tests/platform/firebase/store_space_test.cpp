// The space the embedded document store takes on disk: a new store packs
// documents of about 1 KiB into shared pages and gives the pages deletes free
// back to the file system; a store file made before keeps its settings and
// keeps working.

#include "firebase/store/local_document_backend.h"
#include "firebase/store/sqlite_db.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "infra/clock/app_store_clock.h"

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/write_batch.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using namespace orvane::platform::firebase;

constexpr int spaceProbeDocuments = 400;

// Writes (or, with `remove`, deletes) the probe's documents of 1 KiB each.
void writeProbeDocuments(const QString& file, bool remove)
{
    auto opened = LocalDocumentBackend::open(file, appStoreClock());
    ASSERT_TRUE(opened.ok()) << qPrintable(opened.error().toString());
    auto service = opened.value()->storeActingAs(ActingUser::service());
    for (int start = 0; start < spaceProbeDocuments; start += 100) {
        WriteBatch batch;
        for (int i = start; i < start + 100; ++i) {
            const QString path = QStringLiteral("Notes/n%1").arg(i);
            if (remove)
                batch.remove(path);
            else
                batch.set(path, {{"title", QStringLiteral("note %1").arg(i)}, {"body", QString(1024, QChar(u'a' + i % 26))}});
        }
        ASSERT_TRUE(runTask(service->commitBatch(batch)).ok());
    }
}

struct StoreFileSettings {
    qint64 pageSize = 0;
    qint64 autoVacuum = 0;
};

StoreFileSettings settingsOf(const QString& file)
{
    auto db = store::SqliteDatabase::openExisting(file);
    if (!db)
        return {};
    return {db.value()->queryInteger("PRAGMA page_size").value(), db.value()->queryInteger("PRAGMA auto_vacuum").value()};
}

// The file's size once its WAL is folded into it.
qint64 storeBytes(const QString& file)
{
    if (auto db = store::SqliteDatabase::openExisting(file))
        (void)db.value()->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size();
}

} // namespace

TEST(StoreSpace, ANewStorePacksSmallDocumentsAndShrinksAfterDeletes)
{
    FakeClock clock;
    FakeClockScope clockScope{clock};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("documents.sqlite"));
    ASSERT_NO_FATAL_FAILURE(writeProbeDocuments(file, false));
    const StoreFileSettings settings = settingsOf(file);
    EXPECT_EQ(settings.pageSize, store::SqliteDatabase::newFilePageSize);
    EXPECT_EQ(settings.autoVacuum, 2) << "INCREMENTAL";
    const qint64 full = storeBytes(file);
    // Each document (about 2 KiB encoded) and its two field index rows fill
    // shared pages; on 4 KiB pages every one of them took overflow pages of
    // its own, about 14 KiB a document.
    EXPECT_LT(full / spaceProbeDocuments, 7000) << full;

    ASSERT_NO_FATAL_FAILURE(writeProbeDocuments(file, true));
    EXPECT_LT(storeBytes(file), full / 2) << "after deleting every document";
}

TEST(StoreSpace, AStoreFileMadeBeforeKeepsItsPagesAndWorks)
{
    FakeClock clock;
    FakeClockScope clockScope{clock};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("documents.sqlite"));
    {
        // A file as stores were made before: 4 KiB pages, no vacuum mode.
        auto db = store::SqliteDatabase::open(file);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db.value()->exec("PRAGMA page_size=4096; PRAGMA journal_mode=WAL; CREATE TABLE older(x)").ok());
    }
    ASSERT_NO_FATAL_FAILURE(writeProbeDocuments(file, false));
    ASSERT_NO_FATAL_FAILURE(writeProbeDocuments(file, true));
    const StoreFileSettings settings = settingsOf(file);
    EXPECT_EQ(settings.pageSize, 4096);
    EXPECT_EQ(settings.autoVacuum, 0);

    auto opened = LocalDocumentBackend::open(file, appStoreClock());
    ASSERT_TRUE(opened.ok());
    auto service = opened.value()->storeActingAs(ActingUser::service());
    ASSERT_TRUE(runTask(service->setDocument("Notes/kept", {{"title", "still here"}})).ok());
    EXPECT_EQ(runTask(service->getDocument("Notes/kept")).value().data.value("title").toString(), "still here");
    EXPECT_FALSE(runTask(service->getDocument("Notes/n1")).value().exists);
}

// The store hands each commit's WAL frames to the file system in one go: a
// connection of SQLite's own file layer sees every commit as soon as it
// returns, of one small document, of a batch larger than the page cache
// (whose frames go before its commit), and of deletes; the file stays whole
// and a store opened on it afterwards reads every document back.
TEST(StoreSpace, EveryCommitIsInTheFileWhenItReturns)
{
    FakeClock clock;
    FakeClockScope clockScope{clock};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("documents.sqlite"));
    auto opened = LocalDocumentBackend::open(file, appStoreClock());
    ASSERT_TRUE(opened.ok()) << qPrintable(opened.error().toString());
    auto service = opened.value()->storeActingAs(ActingUser::service());
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const auto plainCount = [&] {
        sqlite3_stmt* count = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(plain, "SELECT count(*) FROM documents", -1, &count, nullptr), SQLITE_OK);
        const qint64 documents = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
        sqlite3_finalize(count);
        return documents;
    };
    const QString big(600 * 1024, QChar(u'b'));
    struct Commit {
        const char* what;
        int first;
        int count;
        bool remove;
        bool large;
    };
    const Commit commits[] = {
        {"small documents, one a commit", 0, 60, false, false},
        {"a batch over the page cache", 100, 40, false, true},
        {"small documents again", 200, 20, false, false},
        {"a batch of deletes", 100, 30, true, false},
    };
    qint64 expected = 0;
    for (const Commit& commit : commits) {
        SCOPED_TRACE(commit.what);
        const auto pathOf = [](int i) { return QStringLiteral("Notes/n%1").arg(i); };
        if (commit.large || commit.remove) {
            WriteBatch batch;
            for (int i = commit.first; i < commit.first + commit.count; ++i) {
                if (commit.remove)
                    batch.remove(pathOf(i));
                else
                    batch.set(pathOf(i), {{"n", i}, {"body", big}});
            }
            ASSERT_TRUE(runTask(service->commitBatch(batch)).ok());
            expected += commit.remove ? -commit.count : commit.count;
            EXPECT_EQ(plainCount(), expected);
            continue;
        }
        for (int i = commit.first; i < commit.first + commit.count; ++i) {
            ASSERT_TRUE(runTask(service->setDocument(pathOf(i), {{"n", i}})).ok());
            EXPECT_EQ(plainCount(), ++expected);
        }
    }
    // The file's trees are whole. (SQLite 3.40's check also reports a NULL
    // in each non-key column of a WITHOUT ROWID table that holds none, so
    // those lines are left out, and the column is looked at instead.)
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(plain, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    QStringList problems;
    while (sqlite3_step(check) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
        if (line != QLatin1String("ok") && !line.startsWith(QLatin1String("NULL value in ")))
            problems << line;
    }
    sqlite3_finalize(check);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(QLatin1Char('\n')));
    sqlite3_stmt* nulls = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(plain, "SELECT count(*) FROM document_fields WHERE parent IS NULL", -1, &nulls, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(nulls), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(nulls, 0), 0);
    sqlite3_finalize(nulls);
    sqlite3_close(plain);

    service.reset();
    opened.value().reset();
    auto reopened = LocalDocumentBackend::open(file, appStoreClock());
    ASSERT_TRUE(reopened.ok());
    auto again = reopened.value()->storeActingAs(ActingUser::service());
    EXPECT_EQ(runTask(again->getDocument("Notes/n59")).value().data.value("n"), QVariant(qint64(59)));
    EXPECT_EQ(runTask(again->getDocument("Notes/n139")).value().data.value("body").toString(), big);
    EXPECT_FALSE(runTask(again->getDocument("Notes/n100")).value().exists);
    EXPECT_EQ(runTask(again->runQuery(Query("Notes"))).value().documents.size(), expected);
}
