/*
 * A list ordered by recency holds the bytes and a hash of iterators finds them, with m_size kept
 * equal to the sum of the listed entries.
 */
#include "services/ai/conversations/ai_attachment_byte_cache.h"

std::optional<QByteArray> AiAttachmentByteCache::get(const QString& storagePath)
{
    const auto found = m_index.constFind(storagePath);
    if (found == m_index.cend())
        return std::nullopt;
    // Splicing moves the node without invalidating its iterator, so the index stays right.
    m_entries.splice(m_entries.begin(), m_entries, found.value());
    return m_entries.front().bytes;
}

void AiAttachmentByteCache::put(const QString& storagePath, const QByteArray& bytes)
{
    // The old entry goes even when the new bytes prove too large to keep.
    if (const auto found = m_index.constFind(storagePath); found != m_index.cend())
        erase(found.value());
    if (bytes.size() > m_capacity)
        return;
    while (!m_entries.empty() && m_size + bytes.size() > m_capacity)
        erase(std::prev(m_entries.end()));
    m_entries.push_front(Entry{storagePath, bytes});
    m_index.insert(storagePath, m_entries.begin());
    m_size += bytes.size();
}

void AiAttachmentByteCache::clear()
{
    m_entries.clear();
    m_index.clear();
    m_size = 0;
}

void AiAttachmentByteCache::erase(std::list<Entry>::iterator it)
{
    // Size and path are read before the entry is destroyed.
    m_size -= it->bytes.size();
    m_index.remove(it->path);
    m_entries.erase(it);
}
