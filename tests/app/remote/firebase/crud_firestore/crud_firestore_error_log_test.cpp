/*
 * Checks how the error log turns a report into a console line and a stored record, and when it
 * holds the record back. Tests send reports through a small helper, move the manual clock, then
 * count records and printed lines. The two counts can differ, because a report that is dropped as
 * a repeat or during another write is still printed.
 */
#include "crud_fixture.h"

#include <QUuid>

using namespace crud_test;
using namespace std::chrono_literals;

class CrudFirestoreErrorLog : public CrudFixture {
protected:
    QList<QVariantMap> records(const QString& collection)
    {
        // Reads with service rights, so the records are visible whichever user's store the log
        // writes through.
        auto result = runTask(service->runQuery(Query(collection)));
        EXPECT_TRUE(result.ok());
        QList<QVariantMap> out;
        for (const DocumentSnapshot& document : result.value().documents) {
            QVariantMap data = document.data;
            // With the id inside the map, comparing two records compares their ids as well.
            data.insert("_id", document.id);
            out << data;
        }
        return out;
    }
    void report(const QString& code, const QString& description, const QString& text,
                std::optional<QString> stack = std::nullopt)
    {
        runTask(errorLog.exception(code, description, text, stack));
    }
};

TEST_F(CrudFirestoreErrorLog, SameReportIsWrittenOncePer30Seconds)
{
    report("44994", "upload", "disk full");
    clock.advance(29s);
    report("44994", "  upload ", "disk full\n"); // differs only in blanks
    EXPECT_EQ(records("Errors").size(), 1);
    EXPECT_EQ(linesStartingWith("[44994] ").size(), 2);
    // The window runs from the report that was written, not from the repeat at 29 s, and it is
    // open again at exactly 30 s.
    clock.advance(1s);
    report("44994", "upload", "disk full");
    EXPECT_EQ(records("Errors").size(), 2);
}

TEST_F(CrudFirestoreErrorLog, DedupEntriesLeaveAfterTheirWindow)
{
    for (int i = 0; i < 50; ++i)
        report("44994", "upload", QStringLiteral("error %1").arg(i));
    EXPECT_EQ(errorLog.dedupEntries(), 50);
    clock.advance(20s);
    report("44994", "upload", "late");
    EXPECT_EQ(errorLog.dedupEntries(), 51);
    // At 30 s the first 50 entries have reached their limit, while "late" is only 10 s old.
    clock.advance(10s);
    report("44994", "upload", "later");
    EXPECT_EQ(errorLog.dedupEntries(), 2); // "late" and "later"
}

TEST_F(CrudFirestoreErrorLog, AReportWhileOneIsWrittenIsDropped)
{
    // No error code, only a delay: the write succeeds but takes one second, which keeps the log
    // busy meanwhile.
    backend->injectFault({StoreOperation::Write, "Errors/", std::nullopt, 1s, 1});
    auto first = startTask(errorLog.exception("44982", "download", "timed out"));
    EXPECT_FALSE(*first);
    report("44994", "upload", "other failure"); // dropped at once, not queued
    clock.advance(1s);
    EXPECT_TRUE(*first);
    const auto written = records("Errors");
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.first().value("errorCode"), QVariant("44982"));
    EXPECT_EQ(linesStartingWith("[44994] upload: other failure").size(), 1);

    // The flag is cleared after a failed write too; the failed report stays blocked.
    backend->injectFault({StoreOperation::Write, "Errors/", StoreErrorCode::Unavailable, 0ms, 1});
    // Report 1 meets the fault and 2 is written. The repeat of 1 is held back although its record
    // was never stored, so the total is the earlier record plus 2.
    report("1", "a", "b");
    report("2", "c", "d");
    report("1", "a", "b");
    EXPECT_EQ(records("Errors").size(), 2);
}

TEST_F(CrudFirestoreErrorLog, RecordIsWrittenToBothPlacesUnderOneId)
{
    backend->setSignedInUid("u1");
    useStore(backend->signedInStore()); // written with the user's own rights
    const QString longText = QString(20000, 'e');
    const QString longDescription = QString(20000, 'd');
    // Blanks are trimmed before the cut to 8000 characters; cutting first would leave two blanks
    // and 7998 letters. The description is kept at full length.
    report("44994", longDescription, "  " + longText + "  ", "  " + QString(9000, 's'));

    const auto top = records("Errors");
    const auto copy = records("Users/u1/Errors");
    ASSERT_EQ(top.size(), 1);
    ASSERT_EQ(copy.size(), 1);
    EXPECT_EQ(top.first(), copy.first());
    EXPECT_FALSE(QUuid::fromString(top.first().value("_id").toString()).isNull());
    const QVariantMap record = top.first();
    EXPECT_EQ(record.value("errorCode"), QVariant("44994"));
    EXPECT_EQ(record.value("uid"), QVariant("u1"));
    EXPECT_EQ(record.value("exception").toString(), QString(8000, 'e'));
    EXPECT_EQ(record.value("errorDescription").toString(), longDescription);
    EXPECT_EQ(record.value("stackTrace").toString(), QString(8000, 's'));
    EXPECT_EQ(record.value("createdAt").toDateTime(), clock.nowUtc());
    EXPECT_EQ(record.value("platform"), QVariant("Linux"));
}

TEST_F(CrudFirestoreErrorLog, SignedOutReportHasNullUidAndNoCopy)
{
    useStore(backend->signedInStore()); // nobody signed in
    report("44994", "upload", "failed", "   \n ");
    const auto top = records("Errors");
    ASSERT_EQ(top.size(), 1);
    // The uid key is present with a null value, whereas a stack trace of blanks leaves no key at
    // all.
    EXPECT_TRUE(top.first().contains("uid"));
    EXPECT_FALSE(top.first().value("uid").isValid());
    EXPECT_FALSE(top.first().contains("stackTrace"));
    EXPECT_TRUE(records("Users").isEmpty());
}
