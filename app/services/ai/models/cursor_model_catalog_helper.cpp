// The agent models' parameter definitions.
#include "services/ai/models/cursor_model_catalog_helper.h"

#include "infra/clock/app_clock.h"

#include <QHash>
#include <QVariantList>

namespace CursorModelCatalogHelper {
namespace {
// Keyed by the id exactly as the definition carries it; entries here take precedence over the
// built-in table.
QHash<QString, CursorModelDefinition> cacheById;
std::optional<QDateTime> lastFetch;

CursorModelDefinition define(const char* id, const char* parameter, const QStringList& values)
{
    return {QLatin1String(id), {{QLatin1String(parameter), values}}};
}
} // namespace

QList<CursorModelDefinition> builtInDefinitions()
{
    // "false" is an off word to the thinking helper, so these models get a switch as well as
    // levels. The two effort lists below hold no off word, which makes thinking always on.
    const QStringList thinking = {QStringLiteral("false"), QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")};
    const QStringList effortMax = {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high"), QStringLiteral("max")};
    const QStringList effortXhigh = {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high"), QStringLiteral("xhigh")};
    // Off words are compared in lower case, so MINIMAL counts as off and not as an effort level;
    // proLevels has no such value.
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
    // Age is not checked here: an old cached definition stays in use until replaceCache or
    // clearCache runs.
    const auto cached = cacheById.constFind(id);
    if (cached != cacheById.constEnd())
        return *cached;
    for (const CursorModelDefinition& definition : builtInDefinitions()) {
        if (definition.id == id)
            return definition;
    }
    return std::nullopt;
}

void replaceCache(const QList<CursorModelDefinition>& definitions)
{
    // Clearing first drops models that the new answer no longer lists; for a repeated id the last
    // definition stays.
    cacheById.clear();
    for (const CursorModelDefinition& definition : definitions)
        cacheById.insert(definition.id, definition);
    lastFetch = AppClock::instance().nowUtc();
}

bool shouldRefresh()
{
    // replaceCache with an empty list records a fetch time, yet the empty cache still asks for a
    // refresh.
    if (!lastFetch || cacheById.isEmpty())
        return true;
    // After a fetch at 08:00:00, 13:59:59 answers false and 14:00:00 answers true.
    return lastFetch->secsTo(AppClock::instance().nowUtc()) >= refreshInterval.count();
}

void clearCache()
{
    // From here lookups fall back to the built-in table and shouldRefresh answers true.
    cacheById.clear();
    lastFetch.reset();
}

} // namespace CursorModelCatalogHelper
