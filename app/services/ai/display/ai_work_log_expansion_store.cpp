/*
 * Keeps fold choices in one hash; each write stamps its entry with the time and a rising number,
 * and that pair decides which entry is evicted. Mounting a log first claims the streaming entry,
 * then reads the choice.
 */
#include "services/ai/display/ai_work_log_expansion_store.h"

#include "infra/clock/app_clock.h"

void AiWorkLogExpansionStore::setExpanded(bool expanded, const QString& key)
{
    m_entries.insert(key, Entry{expanded, AppClock::instance().nowUtc(), ++m_order});
    if (m_entries.size() <= maxEntries)
        return;
    auto oldest = m_entries.begin();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        const bool older = it->updatedAt < oldest->updatedAt
                           || (it->updatedAt == oldest->updatedAt && it->order < oldest->order);
        if (older)
            oldest = it;
    }
    // An insert adds at most one entry, so a single erase restores the limit.
    m_entries.erase(oldest);
}

std::optional<bool> AiWorkLogExpansionStore::expandedOrNull(const QString& key) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        return std::nullopt;
    return it->expanded;
}

void AiWorkLogExpansionStore::transferStreamingTo(const QString& key)
{
    if (key.isEmpty() || key == streamingKey)
        return;
    const auto it = m_entries.find(streamingKey);
    if (it == m_entries.end())
        return;
    const Entry entry = it.value();
    // Erased before the checks below, so an entry too old or not needed is dropped, not left for a
    // later answer.
    m_entries.erase(it);
    const qint64 age = entry.updatedAt.secsTo(AppClock::instance().nowUtc());
    const auto window = std::chrono::duration_cast<std::chrono::seconds>(streamingTransferWindow).count();
    // An age of 1800 seconds still passes, 1801 does not.
    if (age <= window && !m_entries.contains(key))
        m_entries.insert(key, entry);
}

bool AiWorkLogExpansionStore::isCollapsedOnMount(const QString& key, bool defaultExpanded)
{
    transferStreamingTo(key);
    return !expandedOrNull(key).value_or(defaultExpanded);
}
