#pragma once
// Token estimates of texts as the assistant budgets with them: the count of
// the cl100k encoding. Model-specific encodings and calibration are not here
// yet.

#include <QString>

#include <optional>

class AiTokenEstimator {
public:
    static AiTokenEstimator& instance();
    // 0 for an empty text.
    int estimate(const QString& text, const std::optional<QString>& modelId = std::nullopt) const;

private:
    AiTokenEstimator() = default;
};
