#pragma once
// The backend's own price list for AI turns: for the model a turn names, the
// rate it bills at and the largest turn it allows. The host fills it from the
// program's model catalogue and billing configuration; clients never set it.

#include "orvane/platform/ai_usage_billing.h"

#include <QString>

#include <functional>
#include <optional>

namespace orvane::platform::firebase {

// What the backend's model catalogue says of one model.
struct AiTurnModelPrice {
    // Whole wallet tokens per 100 model tokens.
    qint64 tokenPerCent = 0;
    // The largest turn the model allows: its context window plus as much
    // assumed output.
    qint64 maxTurnModelTokens = 0;
    // The rates of input, output and cache-read tokens, as the program's
    // client prices a run's usage; each is tokenPerCent when 0.
    qint64 inputTokenPerCent = 0;
    qint64 outputTokenPerCent = 0;
    qint64 cacheReadTokenPerCent = 0;

    AiUsageRates usageRates() const
    {
        const auto orBlended = [this](qint64 rate) { return rate > 0 ? rate : tokenPerCent; };
        return AiUsageRates{orBlended(inputTokenPerCent), orBlended(outputTokenPerCent), orBlended(cacheReadTokenPerCent)};
    }

    // The largest amount one turn of the model can be priced at.
    qint64 maxTurnBillable() const { return (tokenPerCent * maxTurnModelTokens + 99) / 100; }
};
// The model a turn names (its agent model id, sent as "modelTier"), or none
// when the backend does not bill that model.
using AiTurnModelCatalogue = std::function<std::optional<AiTurnModelPrice>(const QString& modelId)>;

} // namespace orvane::platform::firebase
