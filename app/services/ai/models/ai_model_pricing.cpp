/*
 * Turns USD prices and the billing percentages into whole-number rates, and prices into a
 * multiplier relative to the reference blend. Both rate paths divide the cost by one minus the
 * margin, round up, add the security addend and clamp to 1 to 1000; a result of 0 lies outside
 * that range and means that no rate could be derived. The functions keep no state, and an
 * AiBillingSettings computes its base rate once, when it is constructed.
 */
#include "services/ai/models/ai_model_pricing.h"

#include "model/config/remote_config_model.h"
#include "services/ai/models/ai_model_catalog.h"

#include <algorithm>
#include <cmath>

namespace {
// The reference blend: the input and output prices of Gemini 3.5 Flash.
constexpr double referenceInputUsdPerMillion = 1.5;
constexpr double referenceOutputUsdPerMillion = 9.0;
constexpr double usdPerWalletToken = 0.00001;
constexpr int minRate = 1;
constexpr int maxRate = 1000;

// A margin of 100 would make the divisor 1 - margin / 100 zero, and a larger one would turn it
// negative.
bool marginUsable(int marginPercent)
{
    return marginPercent >= 0 && marginPercent < 100;
}

int clampRate(double rate)
{
    // Very large values stay finite as doubles; clamp before the cast.
    return int(std::clamp(rate, double(minRate), double(maxRate)));
}
} // namespace

// Later changes to a percentage field leave baseTokenPerCent as it was.
AiBillingSettings::AiBillingSettings(int ratio, int margin, int security)
    : baseTokenPerCent(AiModelPricing::resolveBaseTokenPerCent(ratio, margin, security))
    , assumedOutputRatioPercent(ratio)
    , marginPercent(margin)
    , securityPercent(security)
{
}

AiBillingSettings AiBillingSettings::fromRemoteConfig(const RemoteConfigModel& config)
{
    return {config.billingAssumedOutputRatioPercent, config.billingMarginPercent, config.billingSecurityPercent};
}

namespace AiModelPricing {
int deriveTokenPerCentForVertexRate(int marginPercent, int securityPercent, double usdPerMillion)
{
    if (!marginUsable(marginPercent) || !(usdPerMillion > 0))
        return 0;
    // At 1.25 USD, margin 20 and security 5, v is 15.625, which rounds up to 16; the addend makes
    // 21.
    const double v = usdPerMillion / 1000000.0 / (1.0 - marginPercent / 100.0) / usdPerWalletToken * 100.0;
    if (!std::isfinite(v))
        return 0;
    return clampRate(std::ceil(v) + securityPercent);
}

int inputTokenPerCentForModel(int marginPercent, const AiModelOption& model, int securityPercent)
{
    return deriveTokenPerCentForVertexRate(marginPercent, securityPercent, model.inputUsdPerMillion);
}

int outputTokenPerCentForModel(int marginPercent, const AiModelOption& model, int securityPercent)
{
    return deriveTokenPerCentForVertexRate(marginPercent, securityPercent, model.outputUsdPerMillion);
}

int deriveBaseTokenPerCent(int assumedOutputRatioPercent, int marginPercent)
{
    if (!marginUsable(marginPercent))
        return 0;
    const double r = assumedOutputRatioPercent / 100.0;
    if (!(r + 1 > 0))
        return 0;
    // The blended price is spread over r + 1 parts. At ratio 30 and margin 50 this is about 64.6,
    // so the base is 65.
    const double v = (referenceOutputUsdPerMillion * r + referenceInputUsdPerMillion) / 1000000.0
                     / (1.0 - marginPercent / 100.0) / usdPerWalletToken / (r + 1) * 100.0;
    if (!std::isfinite(v))
        return 0;
    return clampRate(std::ceil(v));
}

int resolveBaseTokenPerCent(int assumedOutputRatioPercent, int marginPercent, int securityPercent)
{
    const int base = deriveBaseTokenPerCent(assumedOutputRatioPercent, marginPercent);
    if (base < 1)
        return 0;
    return clampRate(double(base) + securityPercent);
}

double relativeCostMultiplier(int assumedOutputRatioPercent, double inputUsdPerMillion, double outputUsdPerMillion)
{
    const double r = assumedOutputRatioPercent / 100.0;
    const double divisor = referenceOutputUsdPerMillion * r + referenceInputUsdPerMillion;
    if (!(divisor > 0))
        return 1.0;
    // At ratio 50, prices of 3 and 15 give 10.5 / 6 = 1.75.
    return (inputUsdPerMillion + outputUsdPerMillion * r) / divisor;
}

double costMultiplierFor(const AiModelOption& model, int assumedOutputRatioPercent)
{
    return relativeCostMultiplier(assumedOutputRatioPercent, model.inputUsdPerMillion, model.outputUsdPerMillion);
}
} // namespace AiModelPricing
