/*
 * Writes out, tests and adds three token counts, each handled separately with no total kept.
 */
#include "model/ai/ai_vertex_usage.h"

QVariantMap AiVertexUsage::toJson() const
{
    return {
        {QStringLiteral("inputTokens"), inputTokens},
        {QStringLiteral("outputTokens"), outputTokens},
        {QStringLiteral("cacheReadTokens"), cacheReadTokens},
    };
}

bool AiVertexUsage::isEmpty() const
{
    return inputTokens <= 0 && outputTokens <= 0 && cacheReadTokens <= 0;
}

// Adds field by field into a new record, leaving both operands unchanged.
AiVertexUsage AiVertexUsage::merge(const AiVertexUsage& other) const
{
    return {inputTokens + other.inputTokens, outputTokens + other.outputTokens, cacheReadTokens + other.cacheReadTokens};
}
