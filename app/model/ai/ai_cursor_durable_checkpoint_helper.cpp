// The durable checkpoint of a chat's agent run.
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"
#include "infra/locale/get_storage_helper.h"
#include "model/account/user_map_readers.h"

#include <QDebug>
#include <QHash>
#include <QStringList>

#include <memory>

namespace {

// The coalescing state of one chat: what was written last and what waits.
struct PendingCheckpointWrite {
    QString writeKey; // run id + "|" + agent id or ""
    qint64 lastWriteMs = 0; // monotonic
    // The newest checkpoint held back by the write interval. A further save overwrites it, so
    // sequence numbers in between never reach the store.
    std::optional<AiCursorDurableCheckpoint> pending;
    std::unique_ptr<AppTimer> timer;
};

// Keyed by the trimmed chat id. An entry outlives its write, because its lastWriteMs is what holds
// back the next save; it goes when save() replaces it or when clear() or discardPendingWrites()
// removes it.
QHash<QString, std::shared_ptr<PendingCheckpointWrite>>& pendingWrites()
{
    static QHash<QString, std::shared_ptr<PendingCheckpointWrite>> writes;
    return writes;
}

// Null until setClearReporter() installs one, so clear() tests it before calling.
AiCursorDurableCheckpointHelper::ClearReporter& clearReporter()
{
    static AiCursorDurableCheckpointHelper::ClearReporter reporter = nullptr;
    return reporter;
}

// The store's installation container, none before it is open.
KeyValueContainer* backendOrNull(GetStorageHelper& storage)
{
    return storage.isReady() ? &storage.getStorage() : nullptr;
}

// Cancels the callback but leaves the pending checkpoint in place; each caller drops or replaces
// the whole entry.
void stopTimer(PendingCheckpointWrite& write)
{
    if (write.timer)
        write.timer->stop();
    write.timer.reset();
}

} // namespace

QString aiCursorCheckpointClearReasonName(AiCursorCheckpointClearReason reason)
{
    switch (reason) {
    case AiCursorCheckpointClearReason::newOutgoingSend:
        return QStringLiteral("newOutgoingSend");
    case AiCursorCheckpointClearReason::terminalFinished:
        return QStringLiteral("terminalFinished");
    case AiCursorCheckpointClearReason::deadRunFreshSend:
        return QStringLiteral("deadRunFreshSend");
    case AiCursorCheckpointClearReason::terminalSuccess:
        return QStringLiteral("terminalSuccess");
    case AiCursorCheckpointClearReason::staleAge:
        return QStringLiteral("staleAge");
    }
    return QString();
}

QVariantMap AiCursorDurableCheckpoint::toJson() const
{
    // QVariantMap sorts its keys; the store writes members in key order, which
    // the readers do not depend on.
    QVariantMap json{
        {QStringLiteral("runId"), runId},
        {QStringLiteral("afterSeq"), afterSeq},
        {QStringLiteral("projectId"), projectId},
        {QStringLiteral("updatedAtMs"), updatedAtMs},
    };
    // An empty agent id is left out, so fromJson() reads it back as unset and not as an empty
    // text.
    if (agentId && !agentId->isEmpty())
        json.insert(QStringLiteral("agentId"), *agentId);
    return json;
}

std::optional<AiCursorDurableCheckpoint> AiCursorDurableCheckpoint::fromJson(const QString& chatId, const QVariantMap& json)
{
    const QString runId = json.value(QStringLiteral("runId")).toString().trimmed();
    if (runId.isEmpty())
        return std::nullopt;
    AiCursorDurableCheckpoint checkpoint;
    checkpoint.chatId = chatId;
    checkpoint.runId = runId;
    checkpoint.afterSeq = parseInt(json.value(QStringLiteral("afterSeq")));
    checkpoint.projectId = json.value(QStringLiteral("projectId")).toString().trimmed();
    checkpoint.updatedAtMs = parseInt(json.value(QStringLiteral("updatedAtMs")));
    const QString agentId = json.value(QStringLiteral("agentId")).toString().trimmed();
    if (!agentId.isEmpty())
        checkpoint.agentId = agentId;
    return checkpoint;
}

qint64 AiCursorDurableCheckpoint::parseInt(const QVariant& value)
{
    return UserMapReaders::readInt(value).value_or(0);
}

void AiCursorDurableCheckpointHelper::setClearReporter(ClearReporter reporter)
{
    clearReporter() = reporter;
}

QString AiCursorDurableCheckpointHelper::storageKey(const QString& chatId)
{
    return QLatin1String(storageKeyPrefix) + chatId;
}

void AiCursorDurableCheckpointHelper::writeCheckpoint(GetStorageHelper& storage, const AiCursorDurableCheckpoint& checkpoint)
{
    if (KeyValueContainer* backend = backendOrNull(storage))
        backend->write(storageKey(checkpoint.chatId), checkpoint.toJson());
}

bool AiCursorDurableCheckpointHelper::isStale(qint64 updatedAtMs)
{
    // parseInt() gives 0 for a missing or unreadable time, so a record without a usable time
    // counts as stale.
    if (updatedAtMs <= 0)
        return true;
    const qint64 now = AppClock::instance().nowUtc().toMSecsSinceEpoch();
    // The limit itself is still live: an age of exactly 21,600,000 ms passes and one millisecond
    // more is stale. A time in the future gives a negative age and counts as fresh.
    return now - updatedAtMs > std::chrono::duration_cast<std::chrono::milliseconds>(staleAfter).count();
}

void AiCursorDurableCheckpointHelper::save(GetStorageHelper& storage, qint64 afterSeq, const std::optional<QString>& agentId, const QString& chatId,
                                           const QString& projectId, const QString& runId)
{
    AiCursorDurableCheckpoint checkpoint;
    checkpoint.chatId = chatId.trimmed();
    checkpoint.runId = runId.trimmed();
    if (checkpoint.chatId.isEmpty() || checkpoint.runId.isEmpty())
        return;
    checkpoint.projectId = projectId.trimmed();
    if (agentId && !agentId->trimmed().isEmpty())
        checkpoint.agentId = agentId->trimmed();
    checkpoint.afterSeq = std::max<qint64>(0, afterSeq);
    AppClock& clock = AppClock::instance();
    checkpoint.updatedAtMs = clock.nowUtc().toMSecsSinceEpoch();

    const QString writeKey = checkpoint.runId + QLatin1Char('|') + checkpoint.agentId.value_or(QString());
    // Two clocks are needed. The stored time is wall time, since it must still mean something
    // after a restart; the write interval uses monotonic time, so changing the system clock
    // neither blocks nor hastens a write.
    const qint64 now = clock.monotonicMs();
    auto& writes = pendingWrites();
    const std::shared_ptr<PendingCheckpointWrite> existing = writes.value(checkpoint.chatId);
    // Another run or agent changes the key and skips this branch, so its first checkpoint is
    // written at once.
    if (existing && existing->writeKey == writeKey && now - existing->lastWriteMs < writeInterval.count()) {
        existing->pending = checkpoint;
        // A running timer is left alone, since its callback takes whatever is pending when it
        // fires.
        if (!existing->timer || !existing->timer->isActive()) {
            existing->timer = clock.createTimer(); // from the clock of now, never an old one
            // The entry owns the timer and the timer its callback; a shared pointer captured here
            // would close a cycle and keep a removed entry alive.
            const std::weak_ptr<PendingCheckpointWrite> weak = existing;
            // Positive, because the branch requires less than a full interval since the last
            // write. With a write at 5000, a save at 5300 waits 700 ms; one at 5600 only replaces
            // the pending checkpoint, and a single write follows at about 6000.
            const auto rest = std::chrono::milliseconds(writeInterval.count() - (now - existing->lastWriteMs));
            existing->timer->start(rest, false, [weak, store = &storage] {
                const std::shared_ptr<PendingCheckpointWrite> write = weak.lock();
                if (!write || !write->pending)
                    return;
                // Taking the checkpoint out leaves nothing pending for a later firing. Updating
                // lastWriteMs then starts a new interval from this write, so the next save is held
                // back again.
                const AiCursorDurableCheckpoint due = *std::exchange(write->pending, std::nullopt);
                write->lastWriteMs = AppClock::instance().monotonicMs();
                writeCheckpoint(*store, due);
            });
        }
        return;
    }
    // What the old entry still holds is older than this checkpoint or belongs to another run or
    // agent. Its timer must stop first, or it could overwrite the new record later.
    if (existing)
        stopTimer(*existing);
    auto fresh = std::make_shared<PendingCheckpointWrite>();
    fresh->writeKey = writeKey;
    fresh->lastWriteMs = now;
    writes.insert(checkpoint.chatId, fresh);
    writeCheckpoint(storage, checkpoint);
}

std::optional<AiCursorDurableCheckpoint> AiCursorDurableCheckpointHelper::load(GetStorageHelper& storage, const QString& chatId)
{
    const QString id = chatId.trimmed();
    if (id.isEmpty())
        return std::nullopt;
    KeyValueContainer* backend = backendOrNull(storage);
    if (!backend)
        return std::nullopt;
    // Only the store is read: a save still waiting for its timer is not seen here until it is
    // written.
    const QVariant stored = backend->read(storageKey(id));
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    std::optional<AiCursorDurableCheckpoint> checkpoint = AiCursorDurableCheckpoint::fromJson(id, stored.toMap());
    if (!checkpoint)
        return std::nullopt;
    // Going through clear() also drops a waiting write for the chat and reports the removal.
    if (isStale(checkpoint->updatedAtMs)) {
        clear(storage, id, AiCursorCheckpointClearReason::staleAge);
        return std::nullopt;
    }
    return checkpoint;
}

void AiCursorDurableCheckpointHelper::clear(GetStorageHelper& storage, const QString& chatId, AiCursorCheckpointClearReason reason)
{
    const QString id = chatId.trimmed();
    if (id.isEmpty())
        return;
    // Done before looking at the store, and even when it is not open: a timer left running would
    // write the checkpoint back after its removal.
    if (const std::shared_ptr<PendingCheckpointWrite> write = pendingWrites().take(id))
        stopTimer(*write);
    KeyValueContainer* backend = backendOrNull(storage);
    // With nothing stored there is no report, so clearing the same chat twice in a row reports
    // once.
    if (!backend || !backend->read(storageKey(id)).isValid())
        return;
    backend->remove(storageKey(id));
    if (ClearReporter reporter = clearReporter())
        reporter(id, aiCursorCheckpointClearReasonName(reason));
}

void AiCursorDurableCheckpointHelper::Testing::discardPendingWrites()
{
    // std::as_const keeps the loop from detaching the hash, which Qt containers may do when
    // iterated as non-const.
    for (const std::shared_ptr<PendingCheckpointWrite>& write : std::as_const(pendingWrites()))
        stopTimer(*write);
    pendingWrites().clear();
}

AiCursorRunLifecycle AiCursorDurableCheckpointHelper::lifecycleFromProbe(bool finished, const std::optional<QString>& status, bool unfinishedLog)
{
    static const QStringList terminal = {
        QStringLiteral("finished"), QStringLiteral("done"), QStringLiteral("completed"),
        QStringLiteral("error"), QStringLiteral("cancelled"), QStringLiteral("expired"),
    };
    const QString word = status ? status->trimmed().toLower() : QString();
    // The order of the tests settles conflicting answers. The finished flag wins over a status of
    // "running", and "running" wins over an unfinished log. "finished" here means ended, not
    // succeeded: " Error " is trimmed, lowered and lands here too.
    if (finished || terminal.contains(word))
        return AiCursorRunLifecycle::finished;
    if (word == QLatin1String("running") || word == QLatin1String("active"))
        return AiCursorRunLifecycle::running;
    if (unfinishedLog || word == QLatin1String("recoverable"))
        return AiCursorRunLifecycle::recoverable;
    return AiCursorRunLifecycle::unknown;
}

QStringList AiCursorDurableCheckpointHelper::keys(GetStorageHelper& storage)
{
    KeyValueContainer* backend = backendOrNull(storage);
    if (!backend)
        return {};
    // A failure to list the keys becomes an empty list, so listAll() then finds no checkpoints
    // instead of passing the exception on.
    try {
        return backend->keys();
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("AiCursorDurableCheckpointHelper keys: ") + ErrorText::of(error);
        return {};
    }
}

QList<AiCursorDurableCheckpoint> AiCursorDurableCheckpointHelper::listAll(GetStorageHelper& storage)
{
    KeyValueContainer* backend = backendOrNull(storage);
    if (!backend)
        return {};
    QList<AiCursorDurableCheckpoint> live;
    const QLatin1String prefix(storageKeyPrefix);
    // keys() returns a list of its own, so clear() can remove records from the store during the
    // loop.
    for (const QString& key : keys(storage)) {
        // The store holds other keys as well, and a key that is only the prefix names no chat.
        if (!key.startsWith(prefix) || key.size() == prefix.size())
            continue;
        const QVariant stored = backend->read(key);
        if (stored.typeId() != QMetaType::QVariantMap)
            continue;
        const QString chatId = key.mid(prefix.size());
        const std::optional<AiCursorDurableCheckpoint> checkpoint = AiCursorDurableCheckpoint::fromJson(chatId, stored.toMap());
        if (!checkpoint)
            continue;
        if (isStale(checkpoint->updatedAtMs))
            clear(storage, chatId, AiCursorCheckpointClearReason::staleAge);
        else
            live.append(*checkpoint);
    }
    return live;
}
