/*
 * Keeps entries from one parse to the next while the existing files, baselines and project type
 * stay equal; a change in one of them drops every entry.
 */
#include "services/ai/core/ai_block_parse_cache.h"

void AiBlockParseCache::beginParse(const QMap<QString, QString>& existingFiles,
                                   const QMap<QString, QString>& fileBaselines,
                                   const std::optional<QString>& projectTypeId)
{
    if (existingFiles != m_existingFiles || fileBaselines != m_fileBaselines || projectTypeId != m_projectTypeId) {
        m_entries.clear();
        m_existingFiles = existingFiles;
        m_fileBaselines = fileBaselines;
        m_projectTypeId = projectTypeId;
    }
    // Compared before the counter moves on, so only entries marked with the latest parse's number
    // survive.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->usedIn != m_parse)
            it = m_entries.erase(it);
        else
            ++it;
    }
    ++m_parse;
    m_reused = 0;
}

void AiBlockParseCache::clear()
{
    m_entries.clear();
    m_reused = 0;
}
