#pragma once
// The token usage of one agent run, as the sidecar reports it.
// Least form until the agent client lands: the record, its map forms and the
// emptiness test that the chat model needs (the vertex conversion comes with
// billing).

#include <QVariantMap>

struct AiCursorUsage {
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    qint64 cacheReadTokens = 0;
    qint64 cacheWriteTokens = 0;
    qint64 reasoningTokens = 0;

    // Each member read as an integer; 0 when missing or unreadable.
    static AiCursorUsage fromJson(const QVariantMap& map);
    QVariantMap toMap() const;
    // Reasoning tokens do not count: a run that only reasoned used nothing billable.
    bool isEmpty() const;

    bool operator==(const AiCursorUsage&) const = default;
};
