// What is left of a running turn's estimated floor, and whether the turn has done anything that is paid for.
#include "services/ai/turn/ai_turn_progressive_billing_helper.h"

#include "services/ai/turn/ai_active_turn_session.h"

#include <algorithm>

namespace AiTurnProgressiveBillingHelper {

qint64 estimateFloorDebitDelta(const AiActiveTurnSession& session)
{
    if (session.billing().usesPersonalAgentKey || session.billing().estimateBillableFloor <= 0)
        return 0;
    return std::max<qint64>(0, session.billing().estimateBillableFloor - session.billing().turnBillingAccumulator.billedSum());
}

bool sessionShowsBillableWork(const AiActiveTurnSession& session)
{
    return session.streamedTokenCount() >= billableStreamedTokens || session.billing().turnBillingAccumulator.billedSum() > 0 ||
           session.sawToolCall() || !session.billing().mergedRunUsageKeys.isEmpty() || session.billing().runUsageMerged ||
           !session.streamingLegText().trimmed().isEmpty() || !session.streamAppliedFilePaths().isEmpty() ||
           session.shellThrashCount() > 0;
}

} // namespace AiTurnProgressiveBillingHelper
