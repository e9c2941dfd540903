#pragma once
// Model prices (USD per million model tokens) turned into the integer rates
// turn billing charges with: wallet tokens per 100 model tokens.

class RemoteConfigModel;
struct AiModelOption;

struct AiBillingSettings {
    // Derived from the other three at construction.
    int baseTokenPerCent = 0;
    // Assumed output tokens per 100 input tokens.
    int assumedOutputRatioPercent = 0;
    int marginPercent = 0;
    // A fixed addend to every per-price rate.
    int securityPercent = 0;

    AiBillingSettings(int assumedOutputRatioPercent, int marginPercent, int securityPercent);
    static AiBillingSettings fromRemoteConfig(const RemoteConfigModel& config);

    bool operator==(const AiBillingSettings&) const = default;
};

namespace AiModelPricing {
int deriveTokenPerCentForVertexRate(int marginPercent, int securityPercent, double usdPerMillion);
int inputTokenPerCentForModel(int marginPercent, const AiModelOption& model, int securityPercent);
int outputTokenPerCentForModel(int marginPercent, const AiModelOption& model, int securityPercent);
int deriveBaseTokenPerCent(int assumedOutputRatioPercent, int marginPercent);
int resolveBaseTokenPerCent(int assumedOutputRatioPercent, int marginPercent, int securityPercent);
// Cost relative to the reference blend at the assumed output ratio.
double relativeCostMultiplier(int assumedOutputRatioPercent, double inputUsdPerMillion, double outputUsdPerMillion);
double costMultiplierFor(const AiModelOption& model, int assumedOutputRatioPercent);
} // namespace AiModelPricing
