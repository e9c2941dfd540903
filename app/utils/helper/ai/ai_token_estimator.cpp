/*
 * Counts tokens with the cl100k_base encoder whatever model id is passed, since that parameter is
 * unnamed and has no influence on the result.
 */
#include "utils/helper/ai/ai_token_estimator.h"

#include "bpe/tiktoken/tiktoken.h"
#include "bpe/tiktoken/tiktoken_encoder.h"

AiTokenEstimator& AiTokenEstimator::instance()
{
    static AiTokenEstimator estimator;
    return estimator;
}

int AiTokenEstimator::estimate(const QString& text, const std::optional<QString>&) const
{
    if (text.isEmpty())
        return 0;
    return int(Tiktoken::getEncoder(TiktokenEncodingType::cl100k_base).encode(text).size());
}
