#pragma once
// Whether the user unfolded or folded a message's work log, remembered per
// work-log key (the message id, or "streaming" for the answer still
// streaming) for the life of the program, in memory only. At most 256
// entries: the one updated longest ago goes first. A choice made while the
// answer streamed follows it to its final id when that comes within 30 minutes.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

class AiWorkLogExpansionStore {
public:
    static constexpr int maxEntries = 256;
    static constexpr std::chrono::minutes streamingTransferWindow{30};
    static inline const QString streamingKey = QStringLiteral("streaming");

    void setExpanded(bool expanded, const QString& key);
    std::optional<bool> expandedOrNull(const QString& key) const;
    // Moves the streaming answer's entry to `key` (unless `key` has one).
    void transferStreamingTo(const QString& key);
    // After the transfer: the remembered choice's opposite, else the opposite
    // of the default.
    bool isCollapsedOnMount(const QString& key, bool defaultExpanded);
    void clear() { m_entries.clear(); }
    int size() const { return int(m_entries.size()); }

private:
    struct Entry {
        bool expanded = false;
        QDateTime updatedAt;
        quint64 order = 0; // orders updates within one clock tick
    };
    QHash<QString, Entry> m_entries;
    quint64 m_order = 0;
};
