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

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
