/*
 * Converts the token counts of a run from and to a map, with the same keys both ways.
 */
#include "remote/cursor/ai_cursor_usage.h"

#include "model/message/message_attachment_model.h"

AiCursorUsage AiCursorUsage::fromJson(const QVariantMap& map)
{
    const auto read = [&](const char* key) { return readIntegerValue(map.value(QLatin1String(key))).value_or(0); };
    // Filled by position, so the order must follow the struct's declaration; all members share one
    // type and a swap would still compile.
    return AiCursorUsage{read("inputTokens"), read("outputTokens"), read("cacheReadTokens"), read("cacheWriteTokens"),
                         read("reasoningTokens")};
}

QVariantMap AiCursorUsage::toMap() const
{
    return {{QStringLiteral("inputTokens"), inputTokens},
            {QStringLiteral("outputTokens"), outputTokens},
            {QStringLiteral("cacheReadTokens"), cacheReadTokens},
            {QStringLiteral("cacheWriteTokens"), cacheWriteTokens},
            {QStringLiteral("reasoningTokens"), reasoningTokens}};
}

bool AiCursorUsage::isEmpty() const
{
    // Negative counts are treated as unused, like 0.
    return inputTokens <= 0 && outputTokens <= 0 && cacheReadTokens <= 0 && cacheWriteTokens <= 0;
}
