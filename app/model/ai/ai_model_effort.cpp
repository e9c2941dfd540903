/*
 * Converts between effort levels and their id texts, with medium as the fallback both ways.
 */
#include "model/ai/ai_model_effort.h"

namespace AiModelEffortX {
QString id(AiModelEffort effort)
{
    switch (effort) {
    case AiModelEffort::low:
        return QStringLiteral("low");
    case AiModelEffort::medium:
        return QStringLiteral("medium");
    case AiModelEffort::high:
        return QStringLiteral("high");
    case AiModelEffort::extraHigh:
        return QStringLiteral("extraHigh");
    case AiModelEffort::max:
        return QStringLiteral("max");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new level is not handled.
    return QStringLiteral("medium");
}

AiModelEffort fromId(const std::optional<QString>& id)
{
    if (!id)
        return AiModelEffort::medium;
    if (*id == QLatin1String("low"))
        return AiModelEffort::low;
    if (*id == QLatin1String("high"))
        return AiModelEffort::high;
    // "xhigh" is accepted on reading only; id writes such a level back as "extraHigh".
    if (*id == QLatin1String("extraHigh") || *id == QLatin1String("xhigh"))
        return AiModelEffort::extraHigh;
    if (*id == QLatin1String("max"))
        return AiModelEffort::max;
    return AiModelEffort::medium;
}
} // namespace AiModelEffortX
