/*
 * Splits one sub-agent task line into status, description, detail and model, and fills what the
 * line leaves out. A line without a leading bracket is taken whole as the description of a running
 * task.
 */
#include "utils/helper/ai/ai_cursor_task_helper.h"

#include "utils/helper/js/js_regex.h"
#include "utils/helper/js/js_text.h"

namespace {

QString defaultDetail(const QString& status)
{
    if (status == u"done")
        return QStringLiteral("Completed");
    if (status == u"failed")
        return QStringLiteral("Failed");
    if (status == u"cancelled")
        return QStringLiteral("Cancelled");
    return QStringLiteral("Working\u2026");
}

} // namespace

std::optional<AiCursorTaskHelper::TaskPayload> AiCursorTaskHelper::parseActivityPayload(QStringView value)
{
    // The dot stops at a line break, so a bracketed line whose text spans several lines does not
    // match and becomes a plain description.
    static const JsRegex bracketed(u"^\\[([^\\]]+)\\]\\s*(.*)$");
    const QString trimmed = jsTrim(value);
    const JsRegexMatch m = bracketed.match(trimmed);
    TaskPayload task;
    if (!m.hasMatch()) {
        task.description = trimmed;
        if (task.description.isEmpty())
            return std::nullopt;
        task.status = QStringLiteral("running");
        task.detail = defaultDetail(task.status);
        task.model = QStringLiteral("Agent");
        return task;
    }
    // The word is not checked against a list; one that defaultDetail does not know gets the
    // "Working" text.
    task.status = jsTrim(m.capturedView(1)).toLower();
    const QStringList parts = jsTrim(m.capturedView(2)).split(QStringLiteral("|||"));
    task.description = jsTrim(parts.value(0));
    if (task.description.isEmpty())
        return std::nullopt;
    // "[Failed] Build||||||Fast" has a blank second part, so detail becomes "Failed" and model
    // "Fast".
    const QString detail = parts.size() > 1 ? jsTrim(parts[1]) : QString();
    task.detail = detail.isEmpty() ? defaultDetail(task.status) : detail;
    const QString model = parts.size() > 2 ? jsTrim(parts[2]) : QString();
    task.model = model.isEmpty() ? QStringLiteral("Agent") : model;
    return task;
}
