#pragma once
// The agent models' parameter definitions: what the sidecar's ListModels last
// returned (kept in memory, refreshed after six hours), else a built-in table.
// Reading a ListModels answer (parseModelsResponse) is declared with the
// definitions, in remote/cursor/cursor_model_definition.h.

#include "remote/cursor/cursor_model_definition.h"

#include <QVariant>

#include <chrono>
#include <optional>

namespace CursorModelCatalogHelper {
inline constexpr std::chrono::seconds refreshInterval{6 * 60 * 60};

// Cached, else built-in, else none; the id is trimmed.
std::optional<CursorModelDefinition> definitionFor(const QString& modelId);
void replaceCache(const QList<CursorModelDefinition>& definitions);
// No fetch yet, an empty cache, or the last fetch six hours ago or more.
bool shouldRefresh();
// Empties the cache and forgets the last fetch (tests, sign-out).
void clearCache();
QList<CursorModelDefinition> builtInDefinitions();
} // namespace CursorModelCatalogHelper
