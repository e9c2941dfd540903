#pragma once
// What an agent run's usage costs in wallet tokens, and the key its usage is
// recorded under. The program's turn billing and the backend's endpoints
// both price usage here, so a run reported by either side is priced alike
// and recorded once.

#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

#include <limits>

namespace orvane::platform {

// Whole wallet tokens per 100 model tokens, by kind of model token.
struct AiUsageRates {
    qint64 input = 0;
    qint64 output = 0;
    qint64 cacheRead = 0;
};

struct AiRunTokenCounts {
    qint64 input = 0;
    qint64 output = 0;
    qint64 cacheRead = 0;
};

namespace AiUsageBilling {

// The backend endpoint the agent reports a run's usage to, with the turn's
// run token as its credential.
inline const QString runUsageEndpoint = QStringLiteral("report-ai-run-usage");

// ceil(rate × tokens / 100), 0 unless both are at least 1; saturates.
inline qint64 partCost(qint64 tokens, qint64 tokenPerCent)
{
    if (tokens < 1 || tokenPerCent < 1)
        return 0;
    const __int128 cost = (__int128(tokens) * tokenPerCent + 99) / 100;
    return cost > std::numeric_limits<qint64>::max() ? std::numeric_limits<qint64>::max() : qint64(cost);
}

inline qint64 saturatingSum(qint64 a, qint64 b)
{
    return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

// The wallet tokens of a usage: the cost of its input, output and cache
// reads, each part counted on its own.
inline qint64 billableTokens(const AiRunTokenCounts& tokens, const AiUsageRates& rates)
{
    return saturatingSum(saturatingSum(partCost(tokens.input, rates.input), partCost(tokens.output, rates.output)),
                         partCost(tokens.cacheRead, rates.cacheRead));
}

// The idempotency key of the usage report of the agent run `runId`: one run
// is paid once whoever reports it (the backend keeps the run's largest
// report under it). Empty for a run id that cannot be a key (blank, or other
// characters than letters, digits, '-' and '_').
inline const QString runKeyPrefix = QStringLiteral("run-");
inline QString runUsageKey(const QString& runId)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{1,120}$"));
    const QString id = runId.trimmed();
    return shape.match(id).hasMatch() ? runKeyPrefix + id : QString();
}

} // namespace AiUsageBilling

} // namespace orvane::platform
