// What an agent model's thinking parameter allows, and one run's model parameters from the composer's settings.
#include "services/ai/models/cursor_model_thinking_helper.h"

#include "services/ai/models/cursor_model_catalog_helper.h"
#include "services/ai/models/ai_model_catalog.h"

namespace {
// The order matters to offValue, which tries the words from first to last. Entries must be lower
// case, because capabilitiesForAgentModel lowers a value before looking it up here.
const QStringList offWords = {
    QStringLiteral("false"), QStringLiteral("off"), QStringLiteral("none"), QStringLiteral("minimal"), QStringLiteral("min"),
};

// Off words and unknown spellings give none, so the caller leaves them out of the levels.
std::optional<AiModelEffort> effortFromApiValue(const QString& value)
{
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("low"))
        return AiModelEffort::low;
    if (v == QLatin1String("medium") || v == QLatin1String("med"))
        return AiModelEffort::medium;
    if (v == QLatin1String("high"))
        return AiModelEffort::high;
    if (v == QLatin1String("extra_high") || v == QLatin1String("xhigh"))
        return AiModelEffort::extraHigh;
    if (v == QLatin1String("max"))
        return AiModelEffort::max;
    return std::nullopt;
}
} // namespace

namespace CursorModelThinkingHelper {
QList<AiModelEffort> effortLevelsFromApiValues(const QStringList& values)
{
    QList<AiModelEffort> levels;
    for (const QString& value : values) {
        const auto effort = effortFromApiValue(value);
        // "extra_high" and "xhigh" both become extraHigh, which is listed once.
        if (effort && !levels.contains(*effort))
            levels.append(*effort);
    }
    return levels;
}

// Off words among the values decide the switch, and the recognised efforts become the levels.
// MINIMAL, LOW, MEDIUM, HIGH gives a switch plus low, medium and high; LOW, MEDIUM, HIGH gives the
// same levels with thinking always on.
CursorModelThinkingCapabilities capabilitiesForAgentModel(const QString& agentModelId)
{
    const auto definition = CursorModelCatalogHelper::definitionFor(agentModelId);
    if (!definition)
        return CursorModelThinkingCapabilities::none();
    const auto parameter = definition->thinkingParameter();
    if (!parameter || parameter->values.isEmpty())
        return CursorModelThinkingCapabilities::none();
    bool hasOff = false;
    for (const QString& value : parameter->values)
        hasOff = hasOff || offWords.contains(value.trimmed().toLower());
    const QList<AiModelEffort> levels = effortLevelsFromApiValues(parameter->values);
    if (levels.isEmpty())
        return hasOff ? CursorModelThinkingCapabilities::toggleOnly() : CursorModelThinkingCapabilities::none();
    // One level beside an off value, such as "false" and "high", leaves nothing to choose but on
    // or off.
    if (levels.size() == 1 && hasOff)
        return CursorModelThinkingCapabilities::toggleOnly();
    // A single level without an off value still gets here, as always on with one level;
    // supportsEffort is then false.
    return {hasOff, !hasOff, levels};
}

CursorModelThinkingCapabilities capabilitiesFor(const AiModelOption& option)
{
    return capabilitiesForAgentModel(option.firebaseModelId);
}

bool supportsThinkingToggle(const AiModelOption& option)
{
    return capabilitiesFor(option).supportsThinkingToggle;
}

bool supportsEffort(const AiModelOption& option)
{
    return capabilitiesFor(option).effortLevels.size() >= 2;
}

QString apiNameFor(AiModelEffort effort)
{
    // Only extra high is spelled differently from its stored id.
    return effort == AiModelEffort::extraHigh ? QStringLiteral("xhigh") : AiModelEffortX::id(effort);
}

std::optional<QString> offValue(const CursorModelParameter& parameter)
{
    for (const QString& word : offWords) {
        const auto nearest = parameter.nearestValue(word);
        // A nearest value of "true" would switch thinking on, so the next off word is tried
        // instead.
        if (nearest && nearest->toLower() != QLatin1String("true"))
            return nearest;
    }
    return parameter.lowestValue();
}
} // namespace CursorModelThinkingHelper

namespace AiCursorTurnModelParamsResolver {
AiCursorTurnModelParams resolve(bool /*hasAnalyzerErrors*/, const QString& /*effectiveMode*/, bool fastModeOn,
                                bool maxModeOn, const QString& agentModelId, const QString& /*turnPlan*/,
                                AiModelEffort effort, const QString& /*userMessage*/, bool thinkingOn)
{
    const auto definition = CursorModelCatalogHelper::definitionFor(agentModelId);
    if (!definition)
        return {};
    AiCursorTurnModelParams params;
    // MAX mode rules out fast even when its switch is on.
    params.fast = !maxModeOn && fastModeOn && definition->supportsFast();
    const auto parameter = definition->thinkingParameter();
    if (!parameter || parameter->values.isEmpty())
        return params;
    std::optional<QString> value;
    // Under MAX neither thinkingOn nor effort is read. Otherwise thinkingOn decides first, so the
    // effort counts only while thinking is on.
    if (maxModeOn)
        value = parameter->highestValue();
    else if (!thinkingOn)
        value = CursorModelThinkingHelper::offValue(*parameter);
    else
        value = parameter->nearestValue(CursorModelThinkingHelper::apiNameFor(effort));
    // Id and value are set together or not at all, so a run never gets one without the other.
    if (value) {
        params.thinkingParameterId = parameter->id;
        params.thinkingValue = value;
    }
    return params;
}
} // namespace AiCursorTurnModelParamsResolver
