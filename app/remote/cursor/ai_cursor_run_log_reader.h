#pragma once
// Reads the run logs the agent sidecar writes: one JSON object per line
// ({"seq", "event", "payload"}) in ~/.orvane/cursor-run-logs/<runId>.jsonl.
// The file is read on a worker thread and reading stops at maxRows, so a long
// log never blocks the UI. Lines come from another process that may still be
// writing: a malformed or unfinished line is skipped, never an error.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

#include <QCoro/QCoroTask>

struct AiCursorRunLogRow {
    int seq = 0;
    QString event;
    QVariantMap payload;
    // The written order of a tool call's "args" keys (the map sorts them).
    QStringList argsKeyOrder;
};

struct AiCursorRunLogBatch {
    QList<AiCursorRunLogRow> rows;
};

class AiCursorRunLogReader {
public:
    static constexpr int maxRows = 500;

    // ~/.orvane/cursor-run-logs; none when HOME is missing or blank (there is
    // no fallback folder: logs of other users must not be readable as ours).
    static std::optional<QString> logDirectory();
    // None for a run id that is not a plain [A-Za-z0-9_-]+ segment after trimming.
    static std::optional<QString> logFileFor(const QString& runId);
    // Rows with seq above `afterSeq`, in file order, at most maxRows. Throws
    // FileSystemException when the file exists but cannot be read.
    static QCoro::Task<AiCursorRunLogBatch> readEvents(int afterSeq, QString runId);
    // The worker's body: reads one log file.
    static AiCursorRunLogBatch readFile(const QString& path, int afterSeq);

    AiCursorRunLogReader() = delete;
};
