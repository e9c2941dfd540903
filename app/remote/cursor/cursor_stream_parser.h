#pragma once
// Turns the sidecar's named events and their JSON payloads into
// CursorStreamEvent records. Payloads come from another process or from disk:
// a member of the wrong type reads as none, never as an error.

#include "remote/cursor/cursor_stream_event.h"

#include <QStringList>
#include <QVariantMap>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace CursorStreamParser {
// Max lengths of a one-line tool argument summary: a plain text, and a
// "key: value" line (both including the closing ellipsis).
inline constexpr int argsTextLimit = 120;
inline constexpr int argsKeyValueLimit = 80;

// A payload as read from its JSON text. QVariantMap keeps its keys sorted, so
// the order in which the sidecar wrote a tool call's "args" members, which
// the argument summary follows, travels beside it.
struct DecodedPayload {
    QVariantMap values;
    QStringList argsKeyOrder;
};
// An empty payload for text that is no JSON object.
DecodedPayload decodePayload(const QByteArray& json);
DecodedPayload payloadOf(const nlohmann::ordered_json& object);

// None for an unknown event name; `seq` below 1 leaves the event without one.
// `argsKeyOrder`: the written order of the "args" keys (sorted when empty).
std::optional<CursorStreamEvent> parseLoggedEvent(const QString& name, const QVariantMap& payload, int seq,
                                                  const QStringList& argsKeyOrder = {});
std::optional<CursorStreamEvent> parseSdkMessage(const QVariantMap& payload, const QStringList& argsKeyOrder = {});
CursorStreamEvent parseDonePayload(const QVariantMap& payload);
// The sidecar's own sequence key is transport detail; the record takes the
// transport's seq instead.
QVariantMap withoutOrvaneSeq(const QVariantMap& payload);

std::optional<QString> readErrorCode(const QVariant& error);
std::optional<QString> readErrorMessage(const QVariant& error);
std::optional<QString> extractUserMessageText(const QVariant& message);
// `keyOrder`: the order in which an object's keys were written; keys it
// lacks follow in sorted order.
std::optional<QString> summarizeToolArgs(const QVariant& args, const QStringList& keyOrder = {});
QString displayArgValue(const QString& key, const QVariant& value);
} // namespace CursorStreamParser
