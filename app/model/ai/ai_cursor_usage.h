#pragma once
// Token usage of an agent run, as its events report it.

#include "model/ai/ai_vertex_usage.h"

#include <QVariantMap>

struct AiCursorUsage {
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    qint64 cacheReadTokens = 0;
    qint64 cacheWriteTokens = 0;
    qint64 reasoningTokens = 0;

    // Each count read as an integer; 0 when missing or unreadable.
    static AiCursorUsage fromJson(const QVariantMap& json);
    QVariantMap toMap() const;
    // Cache writes count as input and reasoning as output.
    AiVertexUsage toVertexUsage() const;
    // Reasoning tokens alone do not make a usage.
    bool isEmpty() const;

    bool operator==(const AiCursorUsage&) const = default;
};
