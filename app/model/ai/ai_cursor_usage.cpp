/*
 * Carries token counts from an event's JSON map to a plain map and to the coarser AiVertexUsage.
 * The keys read by fromJson and written by toMap must stay the same for a round trip.
 */
#include "model/ai/ai_cursor_usage.h"

#include "infra/json/cursor_json.h"

AiCursorUsage AiCursorUsage::fromJson(const QVariantMap& json)
{
    const auto read = [&json](const char* key) {
        return CursorJson::integerOf(json.value(QLatin1String(key))).value_or(0);
    };
    AiCursorUsage usage;
    usage.inputTokens = read("inputTokens");
    usage.outputTokens = read("outputTokens");
    usage.cacheReadTokens = read("cacheReadTokens");
    usage.cacheWriteTokens = read("cacheWriteTokens");
    usage.reasoningTokens = read("reasoningTokens");
    return usage;
}

QVariantMap AiCursorUsage::toMap() const
{
    return {
        {QStringLiteral("inputTokens"), inputTokens},
        {QStringLiteral("outputTokens"), outputTokens},
        {QStringLiteral("cacheReadTokens"), cacheReadTokens},
        {QStringLiteral("cacheWriteTokens"), cacheWriteTokens},
        {QStringLiteral("reasoningTokens"), reasoningTokens},
    };
}

// With input 100, cache writes 20, output 30 and reasoning 5, the first two values are 120 and 35;
// cache reads pass through unchanged.
AiVertexUsage AiCursorUsage::toVertexUsage() const
{
    return {inputTokens + cacheWriteTokens, outputTokens + reasoningTokens, cacheReadTokens};
}

// Negative counts are treated like zero.
bool AiCursorUsage::isEmpty() const
{
    return inputTokens <= 0 && outputTokens <= 0 && cacheReadTokens <= 0 && cacheWriteTokens <= 0;
}
