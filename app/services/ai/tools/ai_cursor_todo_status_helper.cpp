// The agent's todo list as the todo status block of the message text; a later todo call replaces the whole block.
#include "services/ai/tools/ai_cursor_todo_status_helper.h"

#include "services/ai/tools/ai_cursor_explore_helper.h"
#include "model/ai/ai_cursor_tool_payload_helper.h"

using Payload = AiCursorToolPayloadHelper;

namespace {

constexpr QStringView todosMarker = u"<!-- orvane-cursor-todos -->";
constexpr QStringView statusOpening = u"```orvane-status";

QString statusPrefix(const QVariant& status)
{
    const QString word = Payload::normalizedWord(Payload::textOf(status).value_or(QString()));
    if (word == u"completed" || word == u"complete" || word == u"done")
        return QStringLiteral("done");
    if (word == u"in_progress" || word == u"in-progress" || word == u"active" || word == u"running")
        return QStringLiteral("active");
    if (word == u"cancelled" || word == u"canceled" || word == u"skipped")
        return QStringLiteral("skipped");
    return QStringLiteral("pending");
}

QVariantList extractTodos(const QVariant& args)
{
    if (Payload::isMap(args)) {
        const QVariantMap map = *Payload::asMap(args);
        for (const char16_t* key : {u"todos", u"TodoWrite", u"items"}) {
            const QString name = QString::fromUtf16(key);
            const QVariant value = map.value(name);
            if (Payload::isList(value))
                return value.toList();
        }
        return {};
    }
    if (Payload::isList(args))
        return args.toList();
    return {};
}

} // namespace

QStringList AiCursorTodoStatusHelper::statusLinesFromToolArgs(const QVariant& args)
{
    QStringList lines;
    for (const QVariant& item : extractTodos(args)) {
        if (!Payload::isMap(item))
            continue;
        const QVariantMap todo = *Payload::asMap(item);
        const auto text = Payload::firstNonEmpty(todo, {u"content", u"title", u"label", u"text", u"description"});
        if (!text)
            continue;
        lines.append(statusPrefix(todo.value(QStringLiteral("status"))) + QStringLiteral(": ") + *text);
    }
    return lines;
}

std::optional<QString> AiCursorTodoStatusHelper::statusFenceFromToolArgs(const QVariant& args)
{
    const QStringList lines = statusLinesFromToolArgs(args);
    if (lines.isEmpty())
        return std::nullopt;
    return QStringLiteral("\n") + statusOpening.toString() + u'\n' + todosMarker.toString() + u'\n' + lines.join(u'\n')
        + QStringLiteral("\n```\n");
}

QString AiCursorTodoStatusHelper::upsertSynthesizedFence(const QString& text, const QString& block)
{
    return AiCursorExploreHelper::upsertMarkedFence(text, block, todosMarker, statusOpening);
}
