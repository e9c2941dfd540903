#include "services/ai/cursor/cursor_model_catalog_helper.h"

#include "remote/cursor/cursor_json.h"
#include "infra/clock/app_clock.h"

#include <QHash>
#include <QVariantList>

namespace CursorModelCatalogHelper {
namespace {
QHash<QString, CursorModelDefinition> cacheById;
std::optional<QDateTime> lastFetch;

CursorModelDefinition define(const char* id, const char* parameter, const QStringList& values)
{
    return {QLatin1String(id), {{QLatin1String(parameter), values}}};
}

QString trimmedText(const QVariant& value)
{
    return CursorJson::textOf(value).value_or(QString()).trimmed();
}

std::optional<CursorModelParameter> parseParameter(const QVariant& item)
{
    if (item.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = item.toMap();
    CursorModelParameter parameter;
    parameter.id = trimmedText(map.value(QStringLiteral("id")));
    if (parameter.id.isEmpty())
        return std::nullopt;
    const QVariant values = map.value(QStringLiteral("values"));
    if (values.typeId() == QMetaType::QVariantList) {
        for (const QVariant& element : values.toList()) {
            QString text;
            if (element.typeId() == QMetaType::QString)
                text = element.toString().trimmed();
            else if (element.typeId() == QMetaType::QVariantMap)
                text = trimmedText(element.toMap().value(QStringLiteral("value")));
            if (!text.isEmpty())
                parameter.values.append(text);
        }
    }
    return parameter;
}

std::optional<CursorModelDefinition> parseModel(const QVariant& item)
{
    if (item.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = item.toMap();
    CursorModelDefinition definition;
    definition.id = trimmedText(map.value(QStringLiteral("id")));
    if (definition.id.isEmpty())
        return std::nullopt;
    const QVariant parameters = map.value(QStringLiteral("parameters"));
    if (parameters.typeId() == QMetaType::QVariantList) {
        for (const QVariant& parameter : parameters.toList()) {
            if (auto parsed = parseParameter(parameter))
                definition.parameters.append(*parsed);
        }
    }
    return definition;
}
} // namespace

QList<CursorModelDefinition> builtInDefinitions()
{
    const QStringList thinking = {QStringLiteral("false"), QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")};
    const QStringList effortMax = {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high"), QStringLiteral("max")};
    const QStringList effortXhigh = {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high"), QStringLiteral("xhigh")};
    const QStringList levels = {QStringLiteral("MINIMAL"), QStringLiteral("LOW"), QStringLiteral("MEDIUM"), QStringLiteral("HIGH")};
    const QStringList proLevels = {QStringLiteral("LOW"), QStringLiteral("MEDIUM"), QStringLiteral("HIGH")};
    return {
        define("composer-2.5", "fast", {QStringLiteral("false"), QStringLiteral("true")}),
        define("claude-haiku-4-5", "thinking", thinking),
        define("claude-sonnet-4-6", "thinking", thinking),
        define("claude-sonnet-5", "thinking", thinking),
        define("claude-opus-4-7", "reasoning_effort", effortMax),
        define("claude-opus-5", "reasoning_effort", effortMax),
        define("claude-fable-5", "reasoning_effort", effortMax),
        define("grok-4.6", "reasoning_effort", effortXhigh),
        define("gemini-2.5-flash", "thinking_level", levels),
        define("gemini-3-flash", "thinking_level", levels),
        define("gemini-3.1-pro", "thinking_level", proLevels),
        define("gemini-3.6-flash", "thinking_level", levels),
    };
}

std::optional<CursorModelDefinition> definitionFor(const QString& modelId)
{
    const QString id = modelId.trimmed();
    if (id.isEmpty())
        return std::nullopt;
    const auto cached = cacheById.constFind(id);
    if (cached != cacheById.constEnd())
        return *cached;
    for (const CursorModelDefinition& definition : builtInDefinitions()) {
        if (definition.id == id)
            return definition;
    }
    return std::nullopt;
}

QList<CursorModelDefinition> parseModelsResponse(const QVariant& decoded)
{
    QVariant items;
    if (decoded.typeId() == QMetaType::QVariantList) {
        items = decoded;
    } else if (decoded.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = decoded.toMap();
        if (map.value(QStringLiteral("models")).typeId() == QMetaType::QVariantList)
            items = map.value(QStringLiteral("models"));
        else if (map.value(QStringLiteral("items")).typeId() == QMetaType::QVariantList)
            items = map.value(QStringLiteral("items"));
    }
    QList<CursorModelDefinition> definitions;
    for (const QVariant& item : items.toList()) {
        if (auto parsed = parseModel(item))
            definitions.append(*parsed);
    }
    return definitions;
}

void replaceCache(const QList<CursorModelDefinition>& definitions)
{
    cacheById.clear();
    for (const CursorModelDefinition& definition : definitions)
        cacheById.insert(definition.id, definition);
    lastFetch = AppClock::instance().nowUtc();
}

bool shouldRefresh()
{
    if (!lastFetch || cacheById.isEmpty())
        return true;
    return lastFetch->secsTo(AppClock::instance().nowUtc()) >= refreshInterval.count();
}

void clearCache()
{
    cacheById.clear();
    lastFetch.reset();
}

} // namespace CursorModelCatalogHelper
