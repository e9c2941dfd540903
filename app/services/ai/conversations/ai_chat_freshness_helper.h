#pragma once
// Whether a chat's unfinished checklist (its harness checkpoint) still fits
// the new user message, and the overlays that tell the agent to start fresh.
// A checkpoint expires 20 minutes after it was written (one without a time
// never does); a status or verify question, or analyzer errors with a message
// that does not continue the earlier work, drop it; a message whose words
// barely overlap the checklist clears it as an unrelated goal.

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

struct AiHarnessCheckpoint;

namespace AiChatFreshnessHelper {

inline constexpr std::chrono::milliseconds checkpointLifetime{1'200'000};

// No goal (after trimming) and no open to-dos.
bool isCheckpointEmpty(const AiHarnessCheckpoint& checkpoint);

bool looksLikeStatusOrVerifyAsk(const QString& message);
bool looksLikeContinuePriorWork(const QString& message);
bool shouldDropCheckpointForUserMessage(bool hasAnalyzerErrors, const QString& message);
bool shouldClearCheckpointForUnrelatedGoal(const QString& checkpointGoal, const std::optional<QString>& planGoal,
                                           const QStringList& openTodos, const QString& message);
bool isCheckpointExpired(qint64 updatedAtMs);
QString freshBaselineOverlay(const QString& message);
QString freshDistinctGoalOverlay(const QString& message);

// The overlap measure behind the unrelated-goal rule: lower-cased, code fences
// and punctuation blanked; then the share of distinct words of at least three
// characters the two texts have in common (0 when either has none).
QString normalizeForOverlap(const QString& text);
double tokenOverlap(const QString& normalizedA, const QString& normalizedB);

} // namespace AiChatFreshnessHelper
