/*
 * Writes run logs into a temporary home folder and reads them back, checking which lines become
 * rows, how many rows one read returns and what happens when the folder or the file cannot be
 * used. The temporary home has to exist before the reader is called, because the log folder is
 * found through the HOME variable. Rows from the reader can go on to the stream parser, and one
 * test follows that path to the argument summary. The last test stands apart: it checks the
 * console lines of the transport metrics and that a configured secret is masked in them.
 */
#include "run_log_fixture.h"

#include "remote/cursor/ai_cursor_transport_metrics.h"
#include "remote/cursor/cursor_stream_parser.h"
#include "support/console_capture.h"
#include "support/coro_test.h"
#include "infra/file_system/file_system_exception.h"
#include "infra/settings/app_settings.h"

#include <QFileInfo>

namespace {
// The sequence is pasted in as raw JSON, so a caller can pass a number, a quoted number or
// something that is no number at all. The line break is part of the result.
QByteArray line(const QByteArray& seq, const char* event = "message", const char* payload = R"({"type":"x"})")
{
    return QByteArray(R"({"seq":)") + seq + R"(,"event":")" + event + R"(","payload":)" + payload + "}\n";
}

QList<int> seqs(const AiCursorRunLogBatch& batch)
{
    QList<int> out;
    for (const auto& row : batch.rows)
        out.append(row.seq);
    return out;
}
} // namespace

TEST(AiCursorRunLogReader, ReadsSequenceFilterAndSkipsMalformedLines)
{
    TemporaryHome home;
    QByteArray log;
    // Of these lines only 3 and the quoted "4" become rows. Blank text, text that is not JSON, an
    // array, the sequence 0 and an object without a sequence are skipped, and reading goes on
    // after each.
    log += line("3") + line("\"4\"") + "\n   \n" + "not json\n" + "[1,2]\n" + line("0") + R"({"event":"run"})" "\n";
    log += line("\"x\"") + line("5", "done", "[1]") + line("6", "run", R"({"runId":"r"})");
    // A missing event name does not cost the row: 7 is kept with an empty name.
    log += R"({"seq":7,"payload":{}})" "\n";
    log += line("8") + R"({"seq":9,"event":"mess)"; // a line the sidecar is still writing
    home.writeLog(QStringLiteral("run-1"), log);

    // The spaces around the run id are trimmed before the file is looked up.
    const auto all = runTask(AiCursorRunLogReader::readEvents(0, QStringLiteral(" run-1 ")));
    EXPECT_EQ(seqs(all), QList<int>({3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(all.rows.at(2).payload.isEmpty()) << "a payload that is not an object reads as empty";
    EXPECT_EQ(all.rows.at(3).payload.value(QStringLiteral("runId")), QStringLiteral("r"));
    EXPECT_EQ(all.rows.at(4).event, QString());

    // The first argument is an exclusive lower bound: reading after 5 starts with 6.
    EXPECT_EQ(seqs(runTask(AiCursorRunLogReader::readEvents(5, QStringLiteral("run-1")))), QList<int>({6, 7, 8}));
}

TEST(AiCursorRunLogReader, RowsKeepTheWrittenOrderOfToolArguments)
{
    TemporaryHome home;
    home.writeLog(QStringLiteral("run-2"), line("1", "message", R"({"type":"tool_call","args":{"query":"q","limit":3}})"));
    const auto batch = runTask(AiCursorRunLogReader::readEvents(0, QStringLiteral("run-2")));
    ASSERT_EQ(batch.rows.size(), 1);
    const AiCursorRunLogRow& row = batch.rows.first();
    // The row carries the key order beside the payload. Without it the sorted map would give
    // "limit, query".
    const auto event = CursorStreamParser::parseLoggedEvent(row.event, row.payload, row.seq, row.argsKeyOrder);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->argsSummary, QStringLiteral("query, limit"));
}

TEST(AiCursorRunLogReader, StopsAtFiveHundredRows)
{
    TemporaryHome home;
    QByteArray log;
    for (int seq = 1; seq <= 600; ++seq)
        log += line(QByteArray::number(seq));
    home.writeLog(QStringLiteral("long"), log);
    const auto batch = runTask(AiCursorRunLogReader::readEvents(0, QStringLiteral("long")));
    ASSERT_EQ(batch.rows.size(), 500);
    EXPECT_EQ(batch.rows.last().seq, 500);
    // The limit counts the rows returned, not the lines passed over. If skipped lines counted,
    // reading after 550 would find nothing instead of the last 50 rows.
    EXPECT_EQ(runTask(AiCursorRunLogReader::readEvents(550, QStringLiteral("long"))).rows.size(), 50);
}

TEST(AiCursorRunLogReader, RunIdsAndHomeAreChecked)
{
    TemporaryHome home;
    home.writeLog(QStringLiteral("ok"), line("1"));
    EXPECT_EQ(AiCursorRunLogReader::logFileFor(QStringLiteral("ok")), home.path() + QStringLiteral("/.orvane/cursor-run-logs/ok.jsonl"));
    // Blank ids, slashes, dots and inner spaces are refused, so an id cannot name a file outside
    // the log folder. A read with such an id gives an empty batch and does not throw.
    for (const char* bad : {"   ", "../ok", "a/b", "ok.jsonl", "x y"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(AiCursorRunLogReader::logFileFor(QLatin1String(bad)));
        EXPECT_TRUE(runTask(AiCursorRunLogReader::readEvents(0, QLatin1String(bad))).rows.isEmpty());
    }
    // A run without a log file reads as an empty batch, unlike a file that exists but cannot be
    // opened.
    EXPECT_TRUE(runTask(AiCursorRunLogReader::readEvents(0, QStringLiteral("missing"))).rows.isEmpty());

    // A HOME of nothing but spaces counts as unset. The destructor of TemporaryHome puts the
    // earlier value back.
    qputenv("HOME", "  ");
    EXPECT_FALSE(AiCursorRunLogReader::logDirectory()) << "no fallback folder without a home";
    EXPECT_TRUE(runTask(AiCursorRunLogReader::readEvents(0, QStringLiteral("ok"))).rows.isEmpty());
}

TEST(AiCursorRunLogReader, UnreadableFileFails)
{
    TemporaryHome home;
    home.writeLog(QStringLiteral("locked"), line("1"));
    const QString path = AiCursorRunLogReader::logFileFor(QStringLiteral("locked")).value();
    QFile::setPermissions(path, QFileDevice::Permissions());
    // An administrator account can read the file in spite of its permissions, so the failure
    // cannot be provoked there.
    if (QFileInfo(path).isReadable())
        GTEST_SKIP() << "running with rights that read any file";
    EXPECT_THROW(runTask(AiCursorRunLogReader::readEvents(0, QStringLiteral("locked"))), FileSystemException);
}

TEST(AiCursorTransportMetrics, ConsoleLinesAndShortForms)
{
    // The secret must be in the settings before the summary is logged, since the masking looks for
    // this value in the text.
    AppSettings::instance().set(QLatin1String(SettingKey::aiTurnRunSecret), QStringLiteral("s3cr3t-run"));
    ConsoleCapture console;
    AiCursorTransportMetrics metrics(QStringLiteral("run-9"));
    metrics.stream = 4;
    metrics.catchUp = 2;
    metrics.finalSeq = 6;
    const QString failure = QStringLiteral("stream reset while sending s3cr3t-run ") + QString(30, QLatin1Char('x'));
    metrics.failure = failure;
    metrics.logSummary(false);
    // The expected text stops at "durationMs=" because the duration differs from run to run.
    ASSERT_EQ(console.count(QStringLiteral("AiCursorTransport: run=run-9 stream=4 catchUp=2 finalSeq=6 durationMs=")), 1);
    EXPECT_TRUE(console.contains(QStringLiteral(" terminal=false failure=stream reset while sending *** ")));
    EXPECT_FALSE(console.contains(QStringLiteral("s3cr3t-run")));

    AiCursorTransportMetricsHelper::logResume(QStringLiteral("resumed"));
    EXPECT_TRUE(console.contains(QStringLiteral("AiCursorResume: outcome=resumed detail=none")));
    // The chat id is cut to its first 12 characters: "chat-" and seven digits.
    AiCursorTransportMetricsHelper::logCheckpointClear(QStringLiteral("chat-0123456789abcdef"), QStringLiteral("terminalFinished"));
    EXPECT_TRUE(console.contains(QStringLiteral("AiCursorCheckpoint: clear chat=chat-0123456 reason=terminalFinished")));
    AiCursorTransportMetricsHelper::logSidecarRecycle(QStringLiteral("version"));
    EXPECT_TRUE(console.contains(QStringLiteral("AiCursorSidecar: recycle cause=version")));

    // Short text ends after 48 characters with no ellipsis. Missing and blank text both read as
    // "none".
    EXPECT_EQ(AiCursorTransportMetricsHelper::shortText(QString(60, QLatin1Char('f'))), QString(48, QLatin1Char('f')));
    EXPECT_EQ(AiCursorTransportMetricsHelper::shortText(std::nullopt), QStringLiteral("none"));
    EXPECT_EQ(AiCursorTransportMetricsHelper::shortText(QStringLiteral("   ")), QStringLiteral("none"));
    // The settings object is shared by the whole process, so the secret is cleared for the tests
    // that follow.
    AppSettings::instance().set(QLatin1String(SettingKey::aiTurnRunSecret), QString());
}
