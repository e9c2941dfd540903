#pragma once
// One event of an agent run, from the live stream, a run log or a probe's done
// payload. Immutable once built; every field but kind and tools may be none.

#include "model/ai/ai_cursor_usage.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

enum class CursorStreamEventKind { agent, run, message, done, error };

struct CursorStreamEvent {
    CursorStreamEventKind kind = CursorStreamEventKind::message;
    std::optional<QString> agentId;
    std::optional<QString> runId;
    std::optional<QString> requestId;
    std::optional<QString> type;
    std::optional<QString> text;
    std::optional<QString> toolName;
    std::optional<QString> toolStatus;
    std::optional<QString> callId;
    std::optional<QString> argsSummary;
    // Any JSON value as sent; an invalid QVariant when absent.
    QVariant args;
    QVariant result;
    std::optional<QString> status;
    std::optional<QString> taskText;
    std::optional<qint64> thinkingDurationMs;
    QStringList tools;
    std::optional<AiCursorUsage> usage;
    std::optional<QString> runStatus;
    std::optional<QString> resultText;
    std::optional<qint64> durationMs;
    std::optional<QString> code;
    std::optional<QString> message;
    std::optional<QString> stream;
    std::optional<qint64> tokens;
    // 1 or more; runs count their events from 1.
    std::optional<int> seq;

    bool operator==(const CursorStreamEvent&) const = default;
};
