#pragma once
// The durable checkpoint of a chat's agent run: the run id, the sequence number
// of the last applied event, the project and the agent, kept in the local
// key-value store ("localStorage", key "ai_cursor_durable_cp_v1_<chat id>") so
// that a broken stream can follow the same run again later; and how a run
// probe's answer reads.
//
// Saves of one run and agent are coalesced to at most one store write per
// second per chat (the first at once, the newest one a second after the last
// write); a save with another run or agent writes at once. A checkpoint older
// than six hours is stale and removed when loaded. Every removal names its
// reason. Nothing throws: before the store is open every operation does
// nothing (load answers none). UI thread only.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <optional>

class GetStorageHelper;

enum class AiCursorCheckpointClearReason { newOutgoingSend, terminalFinished, deadRunFreshSend, terminalSuccess, staleAge };
// How a probe sees an agent run.
enum class AiCursorRunLifecycle { finished, running, recoverable, unknown };

QString aiCursorCheckpointClearReasonName(AiCursorCheckpointClearReason reason);

struct AiCursorDurableCheckpoint {
    QString chatId; // not stored: part of the key
    QString runId;  // never empty
    qint64 afterSeq = 0;
    QString projectId;
    qint64 updatedAtMs = 0;
    std::optional<QString> agentId; // never empty when set

    // Members in the order runId, afterSeq, projectId, updatedAtMs, agentId.
    QVariantMap toJson() const;
    // None without a run id.
    static std::optional<AiCursorDurableCheckpoint> fromJson(const QString& chatId, const QVariantMap& json);
    // A whole number as is, another number truncated, else parsed from its text; 0 when that fails.
    static qint64 parseInt(const QVariant& value);

    bool operator==(const AiCursorDurableCheckpoint&) const = default;
};

class AiCursorDurableCheckpointHelper {
public:
    static constexpr const char* storageKeyPrefix = "ai_cursor_durable_cp_v1_";
    static constexpr std::chrono::milliseconds writeInterval{1000};
    static constexpr std::chrono::hours staleAfter{6};

    // Told of each checkpoint removed from the store (chat id, reason name);
    // the program installs the transport metrics' line at start.
    using ClearReporter = void (*)(const QString& chatId, const QString& reason);
    static void setClearReporter(ClearReporter reporter);

    // Each operation reads and writes `storage`'s installation container; a
    // coalesced write keeps it until it is made, so it outlives the writes.
    // Records a run's progress; nothing without a chat id or a run id.
    static void save(GetStorageHelper& storage, qint64 afterSeq, const std::optional<QString>& agentId, const QString& chatId,
                     const QString& projectId, const QString& runId);
    static std::optional<AiCursorDurableCheckpoint> load(GetStorageHelper& storage, const QString& chatId);
    static void clear(GetStorageHelper& storage, const QString& chatId, AiCursorCheckpointClearReason reason);
    // The live checkpoints of every chat; stale ones are cleared on the way
    // (reason staleAge). Empty before the store is open.
    static QList<AiCursorDurableCheckpoint> listAll(GetStorageHelper& storage);
    // Every key of the local store; empty (after a printed line) when they
    // cannot be read.
    static QStringList keys(GetStorageHelper& storage);

    // Never fails: finished (flag or a terminal status word), running,
    // recoverable (unfinished log or "recoverable"), else unknown.
    static AiCursorRunLifecycle lifecycleFromProbe(bool finished, const std::optional<QString>& status, bool unfinishedLog);

    // Drops every pending write and its timer (tests, before their clock goes).
    class Testing {
    public:
        static void discardPendingWrites();
    };

private:
    static QString storageKey(const QString& chatId);
    static void writeCheckpoint(GetStorageHelper& storage, const AiCursorDurableCheckpoint& checkpoint);
    static bool isStale(qint64 updatedAtMs);
};
