// Merges the usage an agent reports into the turn and bills it exactly once per run (or per stream leg).
#include "services/ai/billing/ai_cursor_usage_billing_helper.h"

#include "services/ai/billing/user_token_billing_helper.h"

namespace AiCursorUsageBillingHelper {

namespace {
// A missing id and a blank one both give the empty key, which makes the functions below fall back
// to the leg flag. Trimming makes " r1 " and "r1" the same run.
QString keyOf(const std::optional<QString>& runId)
{
    return runId ? runId->trimmed() : QString();
}
} // namespace

void resetTurn(QSet<QString>& mergedRunIds, QSet<QString>& billedRunIds, const FlagSetter& setLegBilled,
               const FlagSetter& setLegMerged)
{
    mergedRunIds.clear();
    billedRunIds.clear();
    setLegMerged(false);
    setLegBilled(false);
}

// The run id sets are left alone, so a run reported again in a later leg of the turn is still
// recognised.
void resetLeg(const FlagSetter& setLegBilled, const FlagSetter& setLegMerged)
{
    setLegMerged(false);
    setLegBilled(false);
}

// Tests and marks in one step: a second call for the same run or leg returns false, so a caller
// that gets true must do the merge then.
bool shouldMergeRunUsage(const FlagGetter& legMerged, const std::optional<QString>& runId, QSet<QString>& mergedRunIds,
                         const FlagSetter& setLegMerged)
{
    const QString key = keyOf(runId);
    if (!key.isEmpty()) {
        if (mergedRunIds.contains(key))
            return false;
        mergedRunIds.insert(key);
        return true;
    }
    if (legMerged())
        return false;
    setLegMerged(true);
    return true;
}

// Changes nothing, unlike shouldMergeRunUsage. Until markRunUsageBilled is called for the same run
// or leg, it keeps answering true.
bool shouldBillRunUsage(const QSet<QString>& billedRunIds, const FlagGetter& legBilled, const std::optional<QString>& runId)
{
    const QString key = keyOf(runId);
    if (!key.isEmpty())
        return !billedRunIds.contains(key);
    return !legBilled();
}

void markRunUsageBilled(QSet<QString>& billedRunIds, const std::optional<QString>& runId, const FlagSetter& setLegBilled)
{
    const QString key = keyOf(runId);
    if (!key.isEmpty())
        billedRunIds.insert(key);
    else
        setLegBilled(true);
}

qint64 billableTokensForUsage(qint64 cacheReadRate, qint64 inputRate, qint64 outputRate, const AiVertexUsage& usage)
{
    if (usage.inputTokens < 1 && usage.outputTokens < 1 && usage.cacheReadTokens < 1)
        return 0;
    // The rates are passed on in another order than they came in, and as they share a type, a swap
    // would still compile.
    return UserTokenBillingHelper::billingTokensForVertexUsage(usage.inputTokens, usage.outputTokens, inputRate, outputRate,
                                                                usage.cacheReadTokens, cacheReadRate);
}

} // namespace AiCursorUsageBillingHelper
