#pragma once
// Attachment bytes already read or downloaded, by storage path, so one
// attachment is fetched once however many steps of a turn ask for it. The
// cache is bounded: it holds at most `capacityBytes` in all and drops the
// least recently used entries to make room; an entry larger than the whole
// capacity is not kept.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <list>
#include <optional>

class AiAttachmentByteCache {
public:
    static constexpr qint64 defaultCapacityBytes = 64LL * 1024 * 1024;

    explicit AiAttachmentByteCache(qint64 capacityBytes = defaultCapacityBytes) : m_capacity(capacityBytes) {}

    // The bytes under the path, now the most recently used; none when absent.
    std::optional<QByteArray> get(const QString& storagePath);
    bool contains(const QString& storagePath) const { return m_index.contains(storagePath); }
    // Stores (or replaces) the bytes as the most recently used entry.
    void put(const QString& storagePath, const QByteArray& bytes);
    void clear();

    qint64 sizeBytes() const { return m_size; }
    qint64 capacityBytes() const { return m_capacity; }

private:
    struct Entry {
        QString path;
        QByteArray bytes;
    };
    void erase(std::list<Entry>::iterator it);

    qint64 m_capacity;
    qint64 m_size = 0;
    std::list<Entry> m_entries; // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
};
