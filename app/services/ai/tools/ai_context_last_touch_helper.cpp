// The chat's record of a file edit (AiContextLastTouch) read from an agent's file-edit tool call.
#include "services/ai/tools/ai_context_last_touch_helper.h"

#include "model/ai/ai_cursor_tool_payload_helper.h"
#include "services/ai/tools/ai_cursor_edit_paths_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "services/project/ai_security_rules.h"

#include <QStringList>

namespace {

// Cuts a text longer than `limit` to its first `keep` characters and "…".
QString shortened(const QString& text, qsizetype limit, qsizetype keep)
{
    // In the calls here `keep` lies below `limit`, so the result never outgrows the limit: with
    // 160 and 157 a text of 160 characters stays whole and one of 161 becomes 157 characters and
    // the ellipsis.
    return text.size() > limit ? text.left(keep) + QChar(0x2026) : text;
}

// The map written as {key: value, key: value}: nested maps alike, lists as
// [a, b], other values by their text form.
QString renderValue(const QVariant& value);

QString renderMap(const QVariantMap& map)
{
    QStringList entries;
    // QVariantMap iterates in key order, so the rendered text, and with it the entry extractDetail
    // finds first, does not depend on the order of the arguments in the call.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        entries << it.key() + QStringLiteral(": ") + renderValue(it.value());
    return u'{' + entries.join(QStringLiteral(", ")) + u'}';
}

QString renderValue(const QVariant& value)
{
    if (AiCursorToolPayloadHelper::isMap(value))
        return renderMap(value.toMap());
    if (AiCursorToolPayloadHelper::isList(value)) {
        QStringList items;
        for (const QVariant& item : value.toList())
            items << renderValue(item);
        return u'[' + items.join(QStringLiteral(", ")) + u']';
    }
    if (!AiCursorToolPayloadHelper::isPresent(value))
        return QStringLiteral("null");
    return AiCursorToolPayloadHelper::textOf(value).value_or(QString());
}

} // namespace

std::optional<AiContextLastTouch> AiContextLastTouchHelper::fromToolCall(const QVariant& args, const QVariant& result,
                                                                         const std::optional<QString>& detailText,
                                                                         const QString& toolName)
{
    // The tool is checked inside pathsFromToolCall: one that does not edit files yields no paths
    // and so no record. A path that only the result names comes after those of the arguments and
    // is then the one kept.
    const QStringList paths = AiCursorEditPathsHelper::pathsFromToolCall(args, result, toolName);
    if (paths.isEmpty())
        return std::nullopt;
    const QString tool = jsTrim(toolName);
    return AiContextLastTouch{paths.last(), tool.isEmpty() ? QStringLiteral("edit") : tool,
                              extractDetail(args, detailText)};
}

QString AiContextLastTouchHelper::extractDetail(const QVariant& args, const std::optional<QString>& detailText)
{
    // Secrets are redacted before anything is cut, so no cut leaves half a key
    // in the chat document.
    const QString given = jsTrim(AiSecurityRules::redactSecrets(detailText.value_or(QString())));
    // A detail that is blank after redaction and trimming counts as absent, and the arguments are
    // read instead.
    if (!given.isEmpty())
        return shortened(given, 160, 157);
    const std::optional<QVariantMap> map = AiCursorToolPayloadHelper::asMap(args);
    if (!map)
        return {};
    QStringList entries;
    const auto collect = [&entries](const QString& entry) {
        const QString trimmed = jsTrim(entry);
        // The second pass meets the same members again; a repeated entry must not take one of the
        // two places.
        if (!entries.contains(trimmed))
            entries << trimmed;
    };
    // These keys are collected first and in this order, so they win the two places over what the
    // scan below finds.
    for (const char* key : {"old_string", "new_string", "replace", "search", "content"}) {
        const QString text = jsTrim(AiSecurityRules::redactSecrets(
            AiCursorToolPayloadHelper::textOf(map->value(QLatin1String(key))).value_or(QString())));
        if (!text.isEmpty())
            collect(QLatin1String(key) + QStringLiteral(": ") + shortened(text, 80, 77));
    }
    static const JsRegex assignment(QStringLiteral(R"(([A-Za-z_][\w]*)\s*:\s*([^,\n;]{1,80}))"));
    // The scan works on the rendered text, so it reaches members of nested maps too. For
    // {old_string: a, path: x} it finds old_string again, a duplicate, and path, which is skipped
    // because the record holds the path itself; the detail is `old_string: a`.
    for (const JsRegexMatch& match : assignment.allMatches(AiSecurityRules::redactSecrets(renderMap(*map)))) {
        const QString key = match.captured(1);
        const QString value = jsTrim(match.captured(2));
        if (key.isEmpty() || value.isEmpty() || key == u"path" || key == u"file_path" || key == u"filePath")
            continue;
        collect(key + QStringLiteral(": ") + value);
    }
    return entries.mid(0, 2).join(QStringLiteral("; "));
}
