// Sub-agent task calls of the agent as task lines of the tasks activity block.
#include "services/ai/tools/ai_cursor_task_helper.h"

#include "services/ai/tools/ai_cursor_explore_helper.h"
#include "model/ai/ai_cursor_tool_payload_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

using Payload = AiCursorToolPayloadHelper;

namespace {

constexpr QStringView tasksMarker = u"<!-- orvane-cursor-tasks -->";
constexpr QStringView tasksActivityOpening = u"```orvane-activity";

QString cut(const QString& text, qsizetype max)
{
    return text.size() <= max ? text : text.first(max - 3) + u'\u2026';
}

std::optional<QVariantMap> literalMap(const QVariant& value)
{
    if (!Payload::isMap(value))
        return std::nullopt;
    return Payload::asMap(value);
}

} // namespace

bool AiCursorTaskHelper::isTaskTool(QStringView toolName)
{
    const QString name = Payload::normalizedWord(toolName);
    return !name.isEmpty() && (name == u"subagent" || name.contains(u"task"));
}

bool AiCursorTaskHelper::shouldRecordStatus(QStringView status)
{
    return Payload::isOneOf(Payload::normalizedWord(status), {u"running", u"in_progress", u"completed", u"complete", u"success",
                                                     u"error", u"failed", u"cancelled"});
}

QString AiCursorTaskHelper::statusToken(QStringView status)
{
    const QString word = Payload::normalizedWord(status);
    if (Payload::isOneOf(word, {u"completed", u"complete", u"success"}))
        return QStringLiteral("done");
    if (Payload::isOneOf(word, {u"error", u"failed"}))
        return QStringLiteral("failed");
    if (Payload::isOneOf(word, {u"cancelled", u"canceled"}))
        return QStringLiteral("cancelled");
    if (word.isEmpty() || Payload::isOneOf(word, {u"running", u"in_progress"}))
        return QStringLiteral("running");
    return word;
}

QString AiCursorTaskHelper::dedupeKey(const QVariant& args, const QString& argsSummary, const QString& callId,
                                      const QString& toolName)
{
    const QString id = jsTrim(callId);
    if (!id.isEmpty())
        return id;
    QString name = Payload::normalizedWord(toolName);
    if (name.isEmpty())
        name = QStringLiteral("task");
    const QString description = descriptionFromArgs(args).value_or(jsTrim(argsSummary));
    return name + u'|' + description.toLower();
}

std::optional<QString> AiCursorTaskHelper::descriptionFromArgs(const QVariant& args)
{
    const auto map = literalMap(args);
    if (!map)
        return std::nullopt;
    if (auto text = Payload::firstNonEmpty(*map, {u"description", u"prompt", u"task", u"text", u"title"}))
        return cut(*text, 160);
    const QVariant type = map->value(QStringLiteral("subagentType"));
    if (Payload::isMap(type)) {
        const QVariantMap typeMap = *Payload::asMap(type);
        QStringList parts;
        for (const char16_t* key : {u"kind", u"name"}) {
            const QString part = jsTrim(Payload::textOf(typeMap.value(QString::fromUtf16(key))).value_or(QString()));
            if (!part.isEmpty())
                parts.append(part);
        }
        if (!parts.isEmpty())
            return parts.join(u'/');
    }
    return std::nullopt;
}

std::optional<QString> AiCursorTaskHelper::modelFromArgs(const QVariant& args)
{
    const auto map = literalMap(args);
    if (!map)
        return std::nullopt;
    for (const char16_t* key : {u"model", u"modelId", u"model_name", u"modelName"}) {
        const QVariant value = map->value(QString::fromUtf16(key));
        if (!Payload::isPresent(value) || Payload::isMap(value))
            continue;
        const QString model = jsTrim(Payload::textOf(value).value_or(QString()));
        if (!model.isEmpty() && model.compare(u"inherit", Qt::CaseInsensitive) != 0)
            return model;
    }
    const QVariant model = map->value(QStringLiteral("model"));
    if (Payload::isMap(model)) {
        const QVariantMap modelMap = *Payload::asMap(model);
        const QString name = jsTrim(Payload::textOf(modelMap.value(QStringLiteral("name"))).value_or(QString()));
        if (!name.isEmpty())
            return name;
        const QString id = jsTrim(Payload::textOf(modelMap.value(QStringLiteral("id"))).value_or(QString()));
        if (!id.isEmpty() && id.compare(u"inherit", Qt::CaseInsensitive) != 0)
            return id;
    }
    return std::nullopt;
}

QString AiCursorTaskHelper::statusDetail(const QString& statusTokenText, const QVariant& args,
                                         const QString& taskMessageText)
{
    const QString message = jsTrim(taskMessageText);
    if (!message.isEmpty())
        return cut(message, 120);
    if (const auto map = literalMap(args)) {
        if (auto detail = Payload::firstNonEmpty(*map, {u"statusMessage", u"progress", u"detail"}))
            return cut(*detail, 120);
    }
    if (statusTokenText == u"done")
        return QStringLiteral("Completed");
    if (statusTokenText == u"failed")
        return QStringLiteral("Failed");
    if (statusTokenText == u"cancelled")
        return QStringLiteral("Cancelled");
    return QStringLiteral("Working\u2026");
}

std::optional<QString> AiCursorTaskHelper::activityLine(const QString& defaultModel, const QString& toolName,
                                                        const QString& status, const QVariant& args,
                                                        const QString& argsSummary, const QString& taskMessageText)
{
    const QString message = jsTrim(taskMessageText);
    if (!isTaskTool(toolName) && message.isEmpty())
        return std::nullopt;
    const auto fromArgs = descriptionFromArgs(args);
    QString description = fromArgs.value_or(jsTrim(argsSummary));
    if (description.isEmpty())
        description = message;
    if (description.isEmpty())
        return std::nullopt;
    const QString token = statusToken(status);
    const bool passMessage = fromArgs && !message.isEmpty() && message != *fromArgs;
    description = cut(description, 100);
    const QString detail = statusDetail(token, args, passMessage ? message : QString());
    QString model = jsTrim(modelFromArgs(args).value_or(defaultModel));
    if (model.isEmpty())
        model = QStringLiteral("Agent");
    return QStringLiteral("task: [") + token + QStringLiteral("] ") + description + QStringLiteral("|||") + detail
        + QStringLiteral("|||") + model;
}

QString AiCursorTaskHelper::activityFenceFromLines(const QStringList& lines)
{
    return QStringLiteral("\n") + tasksActivityOpening.toString() + u'\n' + tasksMarker.toString() + u'\n' + lines.join(u'\n')
        + QStringLiteral("\n```\n");
}

QString AiCursorTaskHelper::upsertSynthesizedFence(const QString& text, const QString& block)
{
    return AiCursorExploreHelper::upsertMarkedFence(text, block, tasksMarker, tasksActivityOpening);
}

std::optional<AiCursorTaskHelper::TaskPayload> AiCursorTaskHelper::parseActivityPayload(QStringView value)
{
    static const JsRegex bracketed(u"^\\[([^\\]]+)\\]\\s*(.*)$");
    const QString trimmed = jsTrim(value);
    const JsRegexMatch m = bracketed.match(trimmed);
    TaskPayload task;
    if (!m.hasMatch()) {
        task.description = trimmed;
        if (task.description.isEmpty())
            return std::nullopt;
        task.status = QStringLiteral("running");
        task.detail = QStringLiteral("Working\u2026");
        task.model = QStringLiteral("Agent");
        return task;
    }
    task.status = jsTrim(m.capturedView(1)).toLower();
    const QStringList parts = jsTrim(m.capturedView(2)).split(QStringLiteral("|||"));
    task.description = jsTrim(parts.value(0));
    if (task.description.isEmpty())
        return std::nullopt;
    const QString detail = parts.size() > 1 ? jsTrim(parts[1]) : QString();
    task.detail = detail.isEmpty() ? statusDetail(task.status) : detail;
    const QString model = parts.size() > 2 ? jsTrim(parts[2]) : QString();
    task.model = model.isEmpty() ? QStringLiteral("Agent") : model;
    return task;
}
