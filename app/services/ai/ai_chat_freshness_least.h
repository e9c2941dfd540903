#pragma once
// Least form of the chat freshness rules until they land: a harness
// checkpoint expires 20 minutes after it was written (one without a time
// never does); no message drops a checkpoint or counts as an unrelated goal,
// so no fresh-start overlay is written.

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace AiChatFreshnessLeast {

inline constexpr std::chrono::milliseconds checkpointLifetime{1'200'000};

bool isCheckpointExpired(qint64 updatedAtMs);
bool shouldDropCheckpointForUserMessage(bool hasAnalyzerErrors, const QString& message);
bool shouldClearCheckpointForUnrelatedGoal(const QString& checkpointGoal, const std::optional<QString>& planGoal,
                                           const QStringList& openTodos, const QString& message);
QString freshBaselineOverlay(const QString& message);
QString freshDistinctGoalOverlay(const QString& message);

} // namespace AiChatFreshnessLeast
