/*
 * Turns a decoded model list into definitions and picks parameter values from them, including the
 * allowed value closest to a wanted level. Parsing trims ids and values and drops entries without
 * an id; the lookups build on that and only ignore case. The order of values is kept as received,
 * and the lowest, middle and highest choices depend on it.
 */
#include "remote/cursor/cursor_model_definition.h"

#include "infra/json/cursor_json.h"

#include <QVariantList>

namespace {
// The index is the rank, and distances are counted in indexes, so inserting a level changes which
// value counts as nearest. Spellings of one level have ranks of their own: "medium" is 6 and "med"
// is 7. Entries must be lower case, as callers lower the text before looking it up.
const QStringList levelLadder = {
    QStringLiteral("false"), QStringLiteral("off"), QStringLiteral("none"), QStringLiteral("minimal"),
    QStringLiteral("min"), QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("med"),
    QStringLiteral("high"), QStringLiteral("extra_high"), QStringLiteral("xhigh"), QStringLiteral("max"),
};

const QStringList thinkingParameterIds = {
    QStringLiteral("thinking"), QStringLiteral("reasoning"), QStringLiteral("reasoning_effort"),
    QStringLiteral("effort"), QStringLiteral("thinking_level"), QStringLiteral("thinkinglevel"),
};

// -1 when the level is not on the ladder.
int ladderPosition(const QString& level)
{
    // "true" is not an entry of its own; it takes the rank of "high", which is 8.
    if (level == QLatin1String("true"))
        return int(levelLadder.indexOf(QStringLiteral("high")));
    return int(levelLadder.indexOf(level));
}
} // namespace

std::optional<QString> CursorModelParameter::nearestValue(const QString& wanted) const
{
    if (values.isEmpty())
        return std::nullopt;
    const QString w = wanted.trimmed().toLower();
    // A match by name comes first and returns the value as the model spells it, not as it was
    // asked for.
    for (const QString& value : values) {
        if (value.trimmed().toLower() == w)
            return value;
    }
    const int target = ladderPosition(w);
    // A level unknown to the ladder gets the middle value by position: index 2 of four values,
    // index 0 of one.
    if (target < 0)
        return values.at(values.size() / 2);
    std::optional<QString> best;
    int bestDistance = 0;
    for (const QString& value : values) {
        const int position = ladderPosition(value.trimmed().toLower());
        // Values off the ladder have no distance and cannot win here.
        if (position < 0)
            continue;
        const int distance = std::abs(position - target);
        // The strict comparison keeps the earlier value on a tie. Wanted "medium" (6) with "low"
        // (5) and "med" (7) gives distance 1 twice, so "low" stays. Wanted "xhigh" (10) with
        // "low", "medium" and "high" gives 5, 4 and 2, so "high" wins.
        if (!best || distance < bestDistance) {
            best = value;
            bestDistance = distance;
        }
    }
    // Reached without a best value when the wanted level is on the ladder but none of the model's
    // values is.
    return best ? best : std::optional<QString>(values.first());
}

std::optional<QString> CursorModelParameter::lowestValue() const
{
    if (values.isEmpty())
        return std::nullopt;
    // Goes by position alone and does not consult the ladder; highestValue() does the same from
    // the other end.
    return values.first();
}

std::optional<QString> CursorModelParameter::highestValue() const
{
    if (values.isEmpty())
        return std::nullopt;
    return values.last();
}

std::optional<CursorModelParameter> CursorModelDefinition::thinkingParameter() const
{
    // The model's own parameter order decides, not the order of the id list.
    for (const CursorModelParameter& candidate : parameters) {
        if (thinkingParameterIds.contains(candidate.id.toLower()))
            return candidate;
    }
    return std::nullopt;
}

std::optional<CursorModelParameter> CursorModelDefinition::parameter(const QString& wantedId) const
{
    const QString wanted = wantedId.trimmed().toLower();
    for (const CursorModelParameter& candidate : parameters) {
        // Stored ids are only lowered, not trimmed, because parsing has trimmed them already.
        if (candidate.id.toLower() == wanted)
            return candidate;
    }
    return std::nullopt;
}

bool CursorModelDefinition::supportsFast() const
{
    // Same spelling rule as the settings panel's fast switch, so a switch the
    // panel offers is also sent with the run.
    return parameter(QStringLiteral("fast")).has_value();
}

namespace CursorModelCatalogHelper {
namespace {
QString trimmedText(const QVariant& value)
{
    // Empty text stands for a missing value as well as a blank one, so callers need a single
    // check.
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
    // A parameter without a value list is kept with no values; the value lookups then return none.
    if (values.typeId() == QMetaType::QVariantList) {
        for (const QVariant& element : values.toList()) {
            QString text;
            // A value is either a plain string or an object with a "value" field. Other elements,
            // such as a bare number, leave the text empty and are skipped.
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
            // An unusable parameter is left out without losing the model.
            if (auto parsed = parseParameter(parameter))
                definition.parameters.append(*parsed);
        }
    }
    return definition;
}
} // namespace

QList<CursorModelDefinition> parseModelsResponse(const QVariant& decoded)
{
    // Stays invalid when no list is found; toList() then gives an empty list and the result is
    // empty.
    QVariant items;
    if (decoded.typeId() == QMetaType::QVariantList) {
        items = decoded;
    } else if (decoded.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = decoded.toMap();
        // The type is tested, not just the presence, so a "models" entry that is no list still
        // lets "items" be used.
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
} // namespace CursorModelCatalogHelper
