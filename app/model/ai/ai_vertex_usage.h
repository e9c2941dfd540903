#pragma once
// The usage record that turn billing takes.

#include <QVariantMap>
#include <QtGlobal>

struct AiVertexUsage {
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    qint64 cacheReadTokens = 0;

    QVariantMap toJson() const;
    // None of the three counts is above 0.
    bool isEmpty() const;
    AiVertexUsage merge(const AiVertexUsage& other) const;

    bool operator==(const AiVertexUsage&) const = default;
};
