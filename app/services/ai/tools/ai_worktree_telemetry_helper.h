#pragma once
// The per-chat worktrees' events: a console line "[AiWorktree] <event>
// name=value …" and an analytics event "ai_worktree_" + the event without a
// leading "worktree_". Ids are sent only as hashes ("chat_hash",
// "project_hash": lower-case hex of a stable hash), the count as a number.

#include <QString>
#include <QVariantMap>

#include <optional>

class AiWorktreeTelemetryHelper {
public:
    static void log(const QString& event, const std::optional<QString>& chatId,
                    const std::optional<QString>& projectId, std::optional<int> count = std::nullopt);

    // What log sends: the analytics name and its parameters.
    static QString analyticsName(const QString& event);
    static QVariantMap parameters(const std::optional<QString>& chatId, const std::optional<QString>& projectId,
                                  std::optional<int> count);
    static QString hashOf(const QString& id);
};
