/*
 * Converts a remembered edit to and from its stored map and renders it as one line of text.
 */
#include "model/ai/ai_context_last_touch.h"

#include "kernels/js/js_text.h"

namespace {

QString textMember(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    // The type check prevents QVariant's own conversion: a number 5 under "path" reads as empty,
    // not as "5".
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

QVariantMap AiContextLastTouch::toMap() const
{
    QVariantMap map{{QStringLiteral("path"), path}, {QStringLiteral("tool"), tool}};
    const QString trimmedDetail = jsTrim(detail);
    if (!trimmedDetail.isEmpty())
        map.insert(QStringLiteral("detail"), trimmedDetail);
    return map;
}

AiContextLastTouch AiContextLastTouch::fromMap(const QVariantMap& map)
{
    return {textMember(map, "path"), textMember(map, "tool"), textMember(map, "detail")};
}

QString AiContextLastTouch::formatLine() const
{
    const QString p = jsTrim(path);
    if (p.isEmpty())
        return {};
    const QString d = jsTrim(detail);
    // Testing the trimmed text lets a detail made only of spaces fall through to the tool.
    if (!d.isEmpty())
        return p + QStringLiteral(" \u2014 ") + d;
    const QString t = jsTrim(tool);
    if (!t.isEmpty())
        return p + QStringLiteral(" (") + t + u')';
    return p;
}
