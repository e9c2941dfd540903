#pragma once
// The usage record that turn billing takes.

#include <QtGlobal>

struct AiVertexUsage {
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    qint64 cacheReadTokens = 0;

    bool operator==(const AiVertexUsage&) const = default;
};
