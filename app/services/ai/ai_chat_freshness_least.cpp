/*
 * Measures a checkpoint's age on the application clock; the other answers are constants that
 * ignore their arguments.
 */
#include "services/ai/ai_chat_freshness_least.h"

#include "infra/clock/app_clock.h"

namespace AiChatFreshnessLeast {

bool isCheckpointExpired(qint64 updatedAtMs)
{
    if (updatedAtMs <= 0)
        return false;
    // An age of exactly 1,200,000 ms is not yet expired, and a time ahead of the clock gives a
    // negative age.
    return AppClock::instance().nowUtc().toMSecsSinceEpoch() - updatedAtMs > checkpointLifetime.count();
}

bool shouldDropCheckpointForUserMessage(bool, const QString&)
{
    return false;
}

bool shouldClearCheckpointForUnrelatedGoal(const QString&, const std::optional<QString>&, const QStringList&,
                                           const QString&)
{
    return false;
}

QString freshBaselineOverlay(const QString&)
{
    return {};
}

QString freshDistinctGoalOverlay(const QString&)
{
    return {};
}

} // namespace AiChatFreshnessLeast
