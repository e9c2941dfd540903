/*
 * Turns the named JSON payloads of an agent run into CursorStreamEvent values. decodePayload()
 * yields the values as a map, plus the written order of the "args" keys, which the map loses.
 * parseLoggedEvent() chooses by event name and hands messages and done payloads to their own
 * parsers, which choose or fill the fields. An empty result means that there is nothing to pass
 * on: an unknown event name, or a message whose essential content is missing. Tool arguments are
 * also reduced to a short summary for display.
 */
#include "remote/cursor/cursor_stream_parser.h"

#include "infra/json/cursor_json.h"
#include "model/ai/ai_cursor_tool_payload_helper.h"
#include "model/ai/ai_path_display_helper.h"

#include "orvane/platform/json_value.h"

#include <QSet>
#include <QVariantList>

#include <nlohmann/json.hpp>

namespace CursorStreamParser {
namespace {
const QString orvaneSeqKey = QStringLiteral("_orvaneSeq");
const QChar ellipsis(0x2026);

std::optional<QString> textAt(const QVariantMap& map, const char* key)
{
    return CursorJson::textOf(map.value(QLatin1String(key)));
}

std::optional<qint64> integerAt(const QVariantMap& map, const char* key)
{
    return CursorJson::integerOf(map.value(QLatin1String(key)));
}

bool isMap(const QVariant& value) { return value.typeId() == QMetaType::QVariantMap; }
bool isList(const QVariant& value) { return value.typeId() == QMetaType::QVariantList; }

// The texts of the "text" parts of a content list, joined; none for another shape.
std::optional<QString> joinedContentText(const QVariant& message)
{
    // None means the shape is wrong, while a content list without text parts gives an empty
    // string. Parts are joined without a separator, so "Hel" and "lo" become "Hello".
    if (!isMap(message))
        return std::nullopt;
    const QVariant content = message.toMap().value(QStringLiteral("content"));
    if (!isList(content))
        return std::nullopt;
    QString joined;
    for (const QVariant& part : content.toList()) {
        if (!isMap(part))
            continue;
        const QVariantMap partMap = part.toMap();
        // toString() also converts other types, so the type id is checked too and only a real
        // string counts.
        if (partMap.value(QStringLiteral("type")).toString() != QLatin1String("text")
            || partMap.value(QStringLiteral("type")).typeId() != QMetaType::QString)
            continue;
        joined += CursorJson::textOf(partMap.value(QStringLiteral("text"))).value_or(QString());
    }
    return joined;
}

QString keyValueLine(const QString& key, const QString& value)
{
    // The limit applies to the value alone; the key comes on top of it.
    if (value.size() <= argsKeyValueLimit)
        return key + QStringLiteral(": ") + value;
    // Three characters make room for a single ellipsis character, so a cut value ends up two below
    // the limit. cutText() counts the same way.
    return key + QStringLiteral(": ") + value.left(argsKeyValueLimit - 3) + ellipsis;
}

QString cutText(const QString& text)
{
    if (text.size() <= argsTextLimit)
        return text;
    return text.left(argsTextLimit - 3) + ellipsis;
}

CursorStreamEvent messageEvent(const QString& type)
{
    CursorStreamEvent event;
    event.kind = CursorStreamEventKind::message;
    event.type = type;
    return event;
}
} // namespace

DecodedPayload payloadOf(const nlohmann::ordered_json& object)
{
    DecodedPayload payload;
    // Anything but an object, such as a list or a number, counts as an empty payload.
    if (!object.is_object())
        return payload;
    payload.values = orvane::platform::jsonToVariant(object).toMap();
    // The key order must be taken from the ordered JSON, as a QVariantMap sorts its keys: "path"
    // written before "mode" comes out of the map after it.
    const auto args = object.find("args");
    if (args != object.end() && args->is_object())
        for (const auto& member : args->items())
            payload.argsKeyOrder.append(QString::fromStdString(member.key()));
    return payload;
}

DecodedPayload decodePayload(const QByteArray& json)
{
    if (json.trimmed().isEmpty())
        return {};
    const std::optional<nlohmann::ordered_json> parsed = orvane::platform::parseJsonText(json);
    // Unreadable JSON gives the same empty payload as blank text. The event is not lost by that: a
    // "done" still becomes a done event, only with its text fields unset.
    return parsed ? payloadOf(*parsed) : DecodedPayload{};
}

QVariantMap withoutOrvaneSeq(const QVariantMap& payload)
{
    // The common case returns the map as it is; a copy is changed only when the key is present.
    if (!payload.contains(orvaneSeqKey))
        return payload;
    QVariantMap copy = payload;
    copy.remove(orvaneSeqKey);
    return copy;
}

std::optional<CursorStreamEvent> parseLoggedEvent(const QString& name, const QVariantMap& rawPayload, int seq,
                                                  const QStringList& argsKeyOrder)
{
    // The message and done parsers strip the key as well, because they can be called directly. A
    // second pass finds nothing to remove.
    const QVariantMap payload = withoutOrvaneSeq(rawPayload);
    std::optional<CursorStreamEvent> event;
    if (name == QLatin1String("agent")) {
        event = CursorStreamEvent{.kind = CursorStreamEventKind::agent};
        event->agentId = textAt(payload, "agentId");
    } else if (name == QLatin1String("run")) {
        event = CursorStreamEvent{.kind = CursorStreamEventKind::run};
        event->runId = textAt(payload, "runId");
        event->requestId = textAt(payload, "requestId");
    } else if (name == QLatin1String("message")) {
        event = parseSdkMessage(payload, argsKeyOrder);
    } else if (name == QLatin1String("done")) {
        event = parseDonePayload(payload);
    } else if (name == QLatin1String("error")) {
        event = CursorStreamEvent{.kind = CursorStreamEventKind::error};
        event->code = textAt(payload, "code");
        // A failure without a message still gets a text, so readers of an error event find one.
        event->message = textAt(payload, "message").value_or(QStringLiteral("agent_run_failed"));
    }
    // Numbers below 1 leave the field unset, which keeps the rule that a stored seq is 1 or more.
    // An unknown name has produced no event by now and stays none.
    if (event && seq >= 1)
        event->seq = seq;
    return event;
}

CursorStreamEvent parseDonePayload(const QVariantMap& rawPayload)
{
    const QVariantMap payload = withoutOrvaneSeq(rawPayload);
    CursorStreamEvent event{.kind = CursorStreamEventKind::done};
    event.runId = textAt(payload, "runId");
    event.requestId = textAt(payload, "requestId");
    event.runStatus = textAt(payload, "status");
    event.resultText = textAt(payload, "result");
    event.durationMs = integerAt(payload, "durationMs");
    const QVariant usage = payload.value(QStringLiteral("usage"));
    // Usage of another shape is ignored here and the done event stays, whereas a usage message
    // without an object is dropped.
    if (isMap(usage))
        event.usage = AiCursorUsage::fromJson(usage.toMap());
    const QVariant error = payload.value(QStringLiteral("error"));
    // The error may be a string or an object. A string gives a message but no code; a missing
    // error gives neither.
    event.code = readErrorCode(error);
    event.message = readErrorMessage(error);
    return event;
}

std::optional<CursorStreamEvent> parseSdkMessage(const QVariantMap& rawPayload, const QStringList& argsKeyOrder)
{
    const QVariantMap payload = withoutOrvaneSeq(rawPayload);
    const QString type = textAt(payload, "type").value_or(QString());
    // The type is set before the branches, so a message of an unknown type still returns an event
    // that carries its type and nothing else.
    CursorStreamEvent event = messageEvent(type);
    if (type == QLatin1String("assistant")) {
        const auto text = joinedContentText(payload.value(QStringLiteral("message")));
        // An assistant message without text is kept with the text unset, unlike the delta and
        // summary types below. The text is not trimmed.
        if (text && !text->isEmpty())
            event.text = text;
    } else if (type == QLatin1String("thinking")) {
        event.text = textAt(payload, "text");
        event.thinkingDurationMs = integerAt(payload, "thinking_duration_ms");
    } else if (type == QLatin1String("tool_call")) {
        event.toolName = AiCursorToolPayloadHelper::readToolName(payload);
        event.toolStatus = textAt(payload, "status");
        event.callId = textAt(payload, "call_id");
        event.args = payload.value(QStringLiteral("args"));
        // The summary is an addition: the complete arguments stay in `args`.
        event.argsSummary = summarizeToolArgs(event.args, argsKeyOrder);
        event.result = payload.value(QStringLiteral("result"));
    } else if (type == QLatin1String("usage")) {
        const QVariant usage = payload.value(QStringLiteral("usage"));
        if (!isMap(usage))
            return std::nullopt;
        event.usage = AiCursorUsage::fromJson(usage.toMap());
        event.runId = textAt(payload, "runId");
    } else if (type == QLatin1String("system")) {
        const QVariant tools = payload.value(QStringLiteral("tools"));
        if (isList(tools)) {
            // An entry that gives no text becomes "null" instead of being skipped, so the list
            // keeps its length and positions.
            for (const QVariant& tool : tools.toList())
                event.tools.append(CursorJson::textOf(tool).value_or(QStringLiteral("null")));
        }
    } else if (type == QLatin1String("status")) {
        event.status = textAt(payload, "status");
        event.text = textAt(payload, "message");
    } else if (type == QLatin1String("task")) {
        event.status = textAt(payload, "status");
        event.taskText = textAt(payload, "text");
    } else if (type == QLatin1String("request")) {
        event.requestId = textAt(payload, "request_id");
    } else if (type == QLatin1String("user")) {
        event.text = extractUserMessageText(payload.value(QStringLiteral("message")));
    } else if (type == QLatin1String("shell_output_delta")) {
        const auto text = textAt(payload, "text");
        // Only truly empty output is dropped. It is not trimmed, since spaces and line breaks
        // belong to the output: a lone newline passes.
        if (!text || text->isEmpty())
            return std::nullopt;
        event.text = text;
        event.stream = textAt(payload, "stream");
    } else if (type == QLatin1String("token_delta")) {
        const auto tokens = integerAt(payload, "tokens");
        // A delta of zero or less adds nothing and gives no event.
        if (!tokens || *tokens < 1)
            return std::nullopt;
        event.tokens = tokens;
    } else if (type == QLatin1String("summary")) {
        // Trimmed before the test, so a summary of blanks alone is dropped, in contrast to shell
        // output.
        const QString text = textAt(payload, "text").value_or(QString()).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        event.text = text;
    }
    return event;
}

std::optional<QString> readErrorCode(const QVariant& error)
{
    if (!isMap(error))
        return std::nullopt;
    return textAt(error.toMap(), "code");
}

// Accepts the error as a plain string or as an object with "message". Blank text counts as none,
// so a message that is present has visible content.
std::optional<QString> readErrorMessage(const QVariant& error)
{
    QString text;
    if (error.typeId() == QMetaType::QString)
        text = error.toString().trimmed();
    else if (isMap(error))
        text = textAt(error.toMap(), "message").value_or(QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> extractUserMessageText(const QVariant& message)
{
    // Joins the parts as for the assistant, but then trims them and turns blank text into none.
    const auto text = joinedContentText(message);
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString displayArgValue(const QString& key, const QVariant& value)
{
    const QString text = CursorJson::textOf(value).value_or(QString());
    // Either sign is enough: a key that looks like a path key, or a value that looks like an
    // absolute path under any key.
    if (AiPathDisplayHelper::looksLikePathKey(key) || AiPathDisplayHelper::looksLikeAbsolutePath(text))
        return AiPathDisplayHelper::forChat(text);
    return text;
}

// Goes from the most telling form to the least: a plain string itself, a single argument with its
// value, the first filled path argument among several, and finally just the argument names. None
// is returned for null arguments and for an empty object.
std::optional<QString> summarizeToolArgs(const QVariant& args, const QStringList& keyOrder)
{
    if (!args.isValid() || args.isNull())
        return std::nullopt;
    if (args.typeId() == QMetaType::QString) {
        QString text = args.toString().trimmed();
        // The path is rewritten before the cut, so the limit applies to the text that is shown.
        if (AiPathDisplayHelper::looksLikeAbsolutePath(text))
            text = AiPathDisplayHelper::forChat(text);
        return cutText(text);
    }
    if (isMap(args)) {
        // "First" is first in the order the keys were written; the map
        // itself keeps them sorted.
        const QVariantMap map = args.toMap();
        QStringList keys;
        QSet<QString> seen;
        // Names that the map does not hold, and repeats, are passed over, so `keys` never has an
        // entry without a value or the same one twice.
        for (const QString& key : keyOrder)
            if (map.contains(key) && !seen.contains(key)) {
                seen.insert(key);
                keys.append(key);
            }
        // Keys that the given order missed follow in sorted order. With an empty `keyOrder`, which
        // is allowed, the whole list is alphabetical.
        if (keys.size() < map.size())
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                if (!seen.contains(it.key()))
                    keys.append(it.key());
        if (keys.isEmpty())
            return std::nullopt;
        if (keys.size() == 1)
            return keyValueLine(keys.first(), displayArgValue(keys.first(), map.value(keys.first())));
        for (const QString& key : keys) {
            if (!AiPathDisplayHelper::looksLikePathKey(key))
                continue;
            const QString text = CursorJson::textOf(map.value(key)).value_or(QString());
            // A path key without text would make an empty summary, so the search moves on to the
            // next one.
            if (text.isEmpty())
                continue;
            return keyValueLine(key, AiPathDisplayHelper::forChat(text));
        }
        // Names only, three at most and with no sign that more exist: keys a, b, c, d give "a, b,
        // c".
        return keys.mid(0, 3).join(QStringLiteral(", "));
    }
    // Left for values that are neither string nor object, such as numbers and lists. A value
    // without a text form gives an empty summary, not none.
    return cutText(CursorJson::textOf(args).value_or(QString()));
}

} // namespace CursorStreamParser
