#pragma once
// Turns the sidecar's named events and their JSON payloads into
// CursorStreamEvent records. Payloads come from another process or from disk:
// a member of the wrong type reads as none, never as an error.

#include "remote/cursor/cursor_stream_event.h"

#include <QVariantMap>

#include <optional>

namespace CursorStreamParser {
// Max lengths of a one-line tool argument summary: a plain text, and a
// "key: value" line (both including the closing ellipsis).
inline constexpr int argsTextLimit = 120;
inline constexpr int argsKeyValueLimit = 80;

// None for an unknown event name; `seq` below 1 leaves the event without one.
std::optional<CursorStreamEvent> parseLoggedEvent(const QString& name, const QVariantMap& payload, int seq);
std::optional<CursorStreamEvent> parseSdkMessage(const QVariantMap& payload);
CursorStreamEvent parseDonePayload(const QVariantMap& payload);
// The sidecar's own sequence key is transport detail; the record takes the
// transport's seq instead.
QVariantMap withoutOrvaneSeq(const QVariantMap& payload);

std::optional<QString> readErrorCode(const QVariant& error);
std::optional<QString> readErrorMessage(const QVariant& error);
std::optional<QString> extractUserMessageText(const QVariant& message);
std::optional<QString> summarizeToolArgs(const QVariant& args);
QString displayArgValue(const QString& key, const QVariant& value);
} // namespace CursorStreamParser
