#pragma once
// Small builders of agent run events for the stream handler tests.

#include "remote/cursor/cursor_stream_event.h"

#include <QVariant>

namespace streamevents {

inline CursorStreamEvent message(const QString& type, const QString& text = {}, std::optional<int> seq = {})
{
    CursorStreamEvent event;
    event.kind = CursorStreamEventKind::message;
    event.type = type;
    if (!text.isNull())
        event.text = text;
    event.seq = seq;
    return event;
}

inline CursorStreamEvent toolCall(const QString& name, const QString& status, const QVariant& args = {},
                                  const QString& callId = {}, const QVariant& result = {},
                                  const std::optional<QString>& summary = std::nullopt)
{
    CursorStreamEvent event = message(QStringLiteral("tool_call"));
    event.toolName = name;
    event.toolStatus = status;
    event.args = args;
    event.result = result;
    if (!callId.isEmpty())
        event.callId = callId;
    event.argsSummary = summary;
    return event;
}

inline CursorStreamEvent done(const std::optional<QString>& status = std::nullopt,
                              const std::optional<qint64>& durationMs = std::nullopt)
{
    CursorStreamEvent event;
    event.kind = CursorStreamEventKind::done;
    event.runStatus = status;
    event.durationMs = durationMs;
    return event;
}

inline CursorStreamEvent run(const QString& runId, std::optional<int> seq = {})
{
    CursorStreamEvent event;
    event.kind = CursorStreamEventKind::run;
    event.runId = runId;
    event.seq = seq;
    return event;
}

} // namespace streamevents
