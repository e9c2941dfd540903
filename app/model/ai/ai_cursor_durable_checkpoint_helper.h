#pragma once
// The durable checkpoint of a chat's agent run (its run id), which lets a
// broken run be resumed, and how a run probe's answer reads.
// The checkpoint store is in its least form until the turn engine lands:
// checkpoints held in memory for the life of the process.

#include <QHash>
#include <QString>

#include <optional>

enum class AiCursorCheckpointClearReason { newOutgoingSend, terminalFinished, deadRunFreshSend, terminalSuccess, staleAge };
// How a probe sees an agent run.
enum class AiCursorRunLifecycle { finished, running, recoverable, unknown };

struct AiCursorDurableCheckpoint {
    QString chatId;
    QString runId;
};

class AiCursorDurableCheckpointHelper {
public:
    static std::optional<AiCursorDurableCheckpoint> load(const QString& chatId)
    {
        const auto it = store().constFind(chatId);
        if (it == store().cend())
            return std::nullopt;
        return *it;
    }
    static void save(const AiCursorDurableCheckpoint& checkpoint) { store().insert(checkpoint.chatId, checkpoint); }
    static void clear(const QString& chatId, AiCursorCheckpointClearReason) { store().remove(chatId); }

    // Never fails: finished (flag or a terminal status word), running,
    // recoverable (unfinished log or "recoverable"), else unknown.
    static AiCursorRunLifecycle lifecycleFromProbe(bool finished, const std::optional<QString>& status, bool unfinishedLog);

private:
    static QHash<QString, AiCursorDurableCheckpoint>& store()
    {
        static QHash<QString, AiCursorDurableCheckpoint> checkpoints;
        return checkpoints;
    }
};
