/*
 * Finds a run's log file and returns the rows that follow a given sequence number. readEvents
 * turns the run id into a path and runs readFile on a worker thread, then hands the batch or the
 * file error back to the awaiting caller. Nothing is remembered between calls: the caller keeps
 * its position and passes it as afterSeq.
 */
#include "remote/cursor/ai_cursor_run_log_reader.h"

#include "infra/file_system/file_system_exception.h"
#include "infra/file_system/user_home.h"
#include "infra/json/cursor_json.h"
#include "remote/cursor/cursor_stream_parser.h"

#include "orvane/platform/json_value.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <nlohmann/json.hpp>

#include <limits>
#include <variant>

namespace {
// With no dots or slashes allowed, an id such as "../x" is refused and the path built from it
// stays inside the log folder.
bool isSafeSegment(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return pattern.match(text).hasMatch();
}
} // namespace

std::optional<QString> AiCursorRunLogReader::logDirectory()
{
    // An override replaces HOME even when it is blank; the result is then none, not HOME.
    const QString home = UserHome::applicationHomeOverride().value_or(qEnvironmentVariable("HOME")).trimmed();
    if (home.isEmpty())
        return std::nullopt;
    return QDir(home).filePath(QStringLiteral(".orvane/cursor-run-logs"));
}

std::optional<QString> AiCursorRunLogReader::logFileFor(const QString& runId)
{
    const QString id = runId.trimmed();
    if (!isSafeSegment(id))
        return std::nullopt;
    const auto directory = logDirectory();
    if (!directory)
        return std::nullopt;
    return QDir(*directory).filePath(id + QStringLiteral(".jsonl"));
}

AiCursorRunLogBatch AiCursorRunLogReader::readFile(const QString& path, int afterSeq)
{
    AiCursorRunLogBatch batch;
    QFile file(path);
    // A run without a log yet gives an empty batch, not an error.
    if (!file.exists())
        return batch;
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(file.errorString(), path);
    // Skipped lines do not count towards the limit. With rows 1 to 1200 and afterSeq 500, one call
    // returns 501 to 1000 and the next, with afterSeq 1000, the rest.
    while (!file.atEnd() && batch.rows.size() < maxRows) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // An unfinished last line (the sidecar is still writing it) cannot
        // decode as an object, so it is skipped here and read on a later call.
        const std::optional<nlohmann::ordered_json> parsed = orvane::platform::parseJsonText(line);
        if (!parsed || !parsed->is_object())
            continue;
        const QVariantMap object = orvane::platform::jsonToVariant(*parsed).toMap();
        const auto seq = CursorJson::integerOf(object.value(QStringLiteral("seq")));
        // Checked before the narrowing to int below, which would otherwise change larger numbers.
        if (!seq || *seq < 1 || *seq > std::numeric_limits<int>::max())
            continue;
        if (*seq <= afterSeq)
            continue;
        AiCursorRunLogRow row;
        row.seq = int(*seq);
        const QVariant event = object.value(QStringLiteral("event"));
        row.event = CursorJson::textOf(event).value_or(QString());
        // Taken from the ordered JSON, because the variant map has already lost the written key
        // order. A payload that is no object leaves the row with an empty one.
        const auto payload = parsed->find("payload");
        if (payload != parsed->end() && payload->is_object()) {
            CursorStreamParser::DecodedPayload decoded = CursorStreamParser::payloadOf(*payload);
            row.payload = std::move(decoded.values);
            row.argsKeyOrder = std::move(decoded.argsKeyOrder);
        }
        batch.rows.append(std::move(row));
    }
    // A read failure discards the rows gathered so far, so the caller does not mistake a partial
    // read for the full one.
    if (file.error() != QFileDevice::NoError)
        throw FileSystemException(file.errorString(), path);
    return batch;
}

QCoro::Task<AiCursorRunLogBatch> AiCursorRunLogReader::readEvents(int afterSeq, QString runId)
{
    const auto path = logFileFor(runId);
    if (!path)
        co_return AiCursorRunLogBatch{};
    using Outcome = std::variant<AiCursorRunLogBatch, FileSystemException>;
    // Path and position are captured by value, as the worker must not depend on the coroutine's
    // variables. A file error crosses the thread as a value, keeps its type and is thrown again
    // below.
    QFuture<Outcome> reading = QtConcurrent::run([path = *path, afterSeq]() -> Outcome {
        try {
            return readFile(path, afterSeq);
        } catch (const FileSystemException& error) {
            return error;
        }
    });
    Outcome outcome = co_await reading;
    if (auto* error = std::get_if<FileSystemException>(&outcome))
        throw *error;
    co_return std::get<AiCursorRunLogBatch>(std::move(outcome));
}
