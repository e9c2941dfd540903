#include "model/ai/ai_agent_mode.h"

namespace AiAgentModeX {

QString id(AiAgentMode mode)
{
    switch (mode) {
    case AiAgentMode::agent:
        return QStringLiteral("agent");
    case AiAgentMode::plan:
        return QStringLiteral("plan");
    case AiAgentMode::debug:
        return QStringLiteral("debug");
    case AiAgentMode::multitask:
        return QStringLiteral("multitask");
    case AiAgentMode::ask:
        return QStringLiteral("ask");
    case AiAgentMode::autoMode:
        break;
    }
    return QStringLiteral("auto");
}

AiAgentMode fromId(const QString& text)
{
    for (AiAgentMode mode : {AiAgentMode::agent, AiAgentMode::plan, AiAgentMode::debug, AiAgentMode::multitask,
                             AiAgentMode::ask})
        if (id(mode) == text)
            return mode;
    return AiAgentMode::autoMode;
}

} // namespace AiAgentModeX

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
