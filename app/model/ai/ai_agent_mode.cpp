#include "model/ai/ai_agent_mode.h"

namespace AiModelEffortX {

QString name(AiModelEffort effort)
{
    switch (effort) {
    case AiModelEffort::low:
        return QStringLiteral("low");
    case AiModelEffort::high:
        return QStringLiteral("high");
    case AiModelEffort::extraHigh:
        return QStringLiteral("extraHigh");
    case AiModelEffort::max:
        return QStringLiteral("max");
    case AiModelEffort::medium:
        break;
    }
    return QStringLiteral("medium");
}

AiModelEffort fromId(const QString& text)
{
    if (text == QLatin1String("low"))
        return AiModelEffort::low;
    if (text == QLatin1String("high"))
        return AiModelEffort::high;
    if (text == QLatin1String("extraHigh") || text == QLatin1String("xhigh"))
        return AiModelEffort::extraHigh;
    if (text == QLatin1String("max"))
        return AiModelEffort::max;
    return AiModelEffort::medium;
}

} // namespace AiModelEffortX
