/*
 * Fits a requested thinking level to what a model offers and looks up the model's parameters by
 * id. Levels are compared by their place on one shared ladder, so differently spelled scales can
 * be matched. The lookups return a copy of the parameter, or nothing when no id matches.
 */
#include "services/ai/cursor/cursor_model_definition.h"

namespace {
// Order is meaning here: distances are counted in index steps, so inserting or moving an entry
// changes which value counts as nearest.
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
    // A plain switch turned on ranks as "high", index 8; "false" is itself the lowest rung.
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
    for (const QString& value : values) {
        if (value.trimmed().toLower() == w)
            return value;
    }
    const int target = ladderPosition(w);
    // An unknown level takes the middle entry, the upper one for an even count: index 2 of four.
    if (target < 0)
        return values.at(values.size() / 2);
    std::optional<QString> best;
    int bestDistance = 0;
    for (const QString& value : values) {
        const int position = ladderPosition(value.trimmed().toLower());
        if (position < 0)
            continue;
        const int distance = std::abs(position - target);
        // Strictly less, so a tie keeps the earlier value: "med" (7) against "medium" (6) and
        // "high" (8) gives "medium".
        if (!best || distance < bestDistance) {
            best = value;
            bestDistance = distance;
        }
    }
    return best ? best : std::optional<QString>(values.first());
}

std::optional<QString> CursorModelParameter::lowestValue() const
{
    // Nothing is sorted or ranked here, so the result is the lowest only if values are listed in
    // ascending order.
    if (values.isEmpty())
        return std::nullopt;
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
    for (const CursorModelParameter& candidate : parameters) {
        // The model's parameter order decides between several matches, not the order of the id
        // list.
        if (thinkingParameterIds.contains(candidate.id.toLower()))
            return candidate;
    }
    return std::nullopt;
}

std::optional<CursorModelParameter> CursorModelDefinition::parameter(const QString& wantedId) const
{
    const QString wanted = wantedId.trimmed().toLower();
    for (const CursorModelParameter& candidate : parameters) {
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
