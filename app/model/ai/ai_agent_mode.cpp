/*
 * Turns agent modes and reasoning efforts into their stored names and back, and supplies the texts
 * shown for a mode. In both namespaces a switch maps the enumerator to its name, and a reader maps
 * a name back, falling to a default instead of failing. For modes, fromId() finds its answer by
 * comparing against id(), so the two directions use the same spelling; fromEffectiveId() builds on
 * it to rule out auto. The functions keep no state and need no order of calls.
 */
#include "model/ai/ai_agent_mode.h"

#include "kernels/js/js_text.h"

namespace AiAgentModeX {

namespace {
// fromId() can find only the modes listed here. A new mode needs an entry as well as its case in
// id(), or its stored name reads back as auto.
constexpr AiAgentMode all[] = {AiAgentMode::autoMode, AiAgentMode::agent,     AiAgentMode::plan,
                                AiAgentMode::debug,    AiAgentMode::multitask, AiAgentMode::ask};
}

QString id(AiAgentMode mode)
{
    switch (mode) {
    case AiAgentMode::autoMode: return QStringLiteral("auto");
    case AiAgentMode::agent: return QStringLiteral("agent");
    case AiAgentMode::plan: return QStringLiteral("plan");
    case AiAgentMode::debug: return QStringLiteral("debug");
    case AiAgentMode::multitask: return QStringLiteral("multitask");
    case AiAgentMode::ask: return QStringLiteral("ask");
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can still
    // warn about a mode that has no name.
    return QStringLiteral("auto");
}

QString label(AiAgentMode mode)
{
    switch (mode) {
    case AiAgentMode::autoMode: return QStringLiteral("Auto");
    case AiAgentMode::agent: return QStringLiteral("Agent");
    case AiAgentMode::plan: return QStringLiteral("Plan");
    case AiAgentMode::debug: return QStringLiteral("Debug");
    case AiAgentMode::multitask: return QStringLiteral("Multitask");
    case AiAgentMode::ask: return QStringLiteral("Ask");
    }
    return QStringLiteral("Auto");
}

QString hint(AiAgentMode mode)
{
    switch (mode) {
    case AiAgentMode::autoMode:
        return QStringLiteral("Orvane picks the best mode and reply style for each message.");
    case AiAgentMode::agent:
        return QStringLiteral("Build and edit the project with full code generation. Parallel chats use isolated git "
                              "worktrees until you Apply.");
    case AiAgentMode::plan: return QStringLiteral("Plan features and architecture without writing files.");
    case AiAgentMode::debug:
        return QStringLiteral("Diagnose errors and apply focused fixes. Parallel chats use isolated git worktrees until "
                              "you Apply.");
    case AiAgentMode::multitask:
        return QStringLiteral("Handle several related tasks in one response. Run parallel chats safely with isolated "
                              "git worktrees until you Apply.");
    case AiAgentMode::ask: return QStringLiteral("Ask questions without changing the project.");
    }
    // An unlisted value gets no hint, whereas id() and label() fall back to auto.
    return {};
}

AiAgentMode fromId(const std::optional<QString>& value)
{
    if (!value)
        return AiAgentMode::autoMode;
    for (AiAgentMode mode : all)
        if (id(mode) == *value)
            return mode;
    return AiAgentMode::autoMode;
}

AiAgentMode fromEffectiveId(const QString& value)
{
    const QString trimmed = jsTrim(value);
    if (trimmed.isEmpty() || trimmed.toLower() == QLatin1String("auto"))
        return AiAgentMode::agent;
    // An unknown id such as "foo" comes back from fromId() as auto, so the test below turns it
    // into agent too and the result is never auto.
    const AiAgentMode mode = fromId(value);
    return mode == AiAgentMode::autoMode ? AiAgentMode::agent : mode;
}

QString autoSwitchNotice(bool fromAuto, AiAgentMode previous, AiAgentMode next)
{
    // A switch out of auto takes precedence, even when the next mode is ask. Otherwise the ask
    // case names the previous mode: (false, plan, ask) gives "Skipped switch to Plan Mode", while
    // (false, agent, plan) gives "Switched to Plan Mode".
    if (fromAuto)
        return QStringLiteral("Auto → ") + label(next);
    if (next == AiAgentMode::ask)
        return QStringLiteral("Skipped switch to ") + label(previous) + QStringLiteral(" Mode");
    return QStringLiteral("Switched to ") + label(next) + QStringLiteral(" Mode");
}

QString modeSuggestionNotice() { return QStringLiteral("Agent suggests Plan mode"); }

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
    // Medium shares the final return with values outside the enumerators, matching the default of
    // fromId().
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
    // "xhigh" is accepted on reading only; name() writes such an effort back as "extraHigh".
    if (text == QLatin1String("extraHigh") || text == QLatin1String("xhigh"))
        return AiModelEffort::extraHigh;
    if (text == QLatin1String("max"))
        return AiModelEffort::max;
    return AiModelEffort::medium;
}

} // namespace AiModelEffortX
