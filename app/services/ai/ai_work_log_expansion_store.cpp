/*
 * Remembers fold choices per key in one shared hash, where a missing entry means that no choice
 * was made.
 */
#include "services/ai/ai_work_log_expansion_store.h"

AiWorkLogExpansionStore& AiWorkLogExpansionStore::instance()
{
    static AiWorkLogExpansionStore store;
    return store;
}

void AiWorkLogExpansionStore::setExpanded(bool expanded, const QString& key)
{
    m_expanded.insert(key, expanded);
}

std::optional<bool> AiWorkLogExpansionStore::expandedOrNull(const QString& key) const
{
    const auto it = m_expanded.constFind(key);
    if (it == m_expanded.cend())
        return std::nullopt;
    return it.value();
}

bool AiWorkLogExpansionStore::isCollapsedOnMount(const QString& key, bool defaultExpanded) const
{
    // With false stored the log starts collapsed even if defaultExpanded is true; the default
    // counts for unknown keys alone.
    return !expandedOrNull(key).value_or(defaultExpanded);
}
