/*
 * Sums a turn's debits and context tokens in two arrays indexed by the category's enumerator
 * value, so a new category also needs a larger array size.
 */
#include "services/ai/billing/ai_turn_billing_accumulator.h"

#include <numeric>

void AiTurnBillingAccumulator::record(qint64 billed, TurnBillingCategory category, qint64 contextTokens)
{
    // A call such as record(0, input, 500) therefore leaves the context count unchanged too.
    if (billed <= 0)
        return;
    m_billed[index(category)] += billed;
    m_contextTokens[index(category)] += contextTokens;
}

void AiTurnBillingAccumulator::clear()
{
    m_billed.fill(0);
    m_contextTokens.fill(0);
}

qint64 AiTurnBillingAccumulator::billedSum() const
{
    // The qint64 start value sets the type of the sum; a plain 0 would add up in int.
    return std::accumulate(m_billed.begin(), m_billed.end(), qint64(0));
}

qint64 AiTurnBillingAccumulator::contextTokenSum() const
{
    return std::accumulate(m_contextTokens.begin(), m_contextTokens.end(), qint64(0));
}
