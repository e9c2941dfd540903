#pragma once
// What the parses of one message read from its single blocks, kept from one
// parse to the next while the message streams: a block whose text has not
// changed since the previous parse keeps what was read from it, so a parse
// pays mostly for the blocks that are new or still growing.
//
// A result is keyed by everything it was read from: the kind of reading, the
// block's text (and, where they matter, its path and whether it is open); the
// inputs every reading shares (the files, their baselines, the project type)
// are compared at the start of each parse and a change drops every entry. An
// entry therefore never stands in for another text. Entries the previous
// parse did not use are dropped when the next one begins, so the cache holds
// about one message's blocks.
//
// Keep one per message, next to its file-card cache. The stages of one parse
// may read it from several threads; parses of one message run one at a time.

#include <QHash>
#include <QMap>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class AiBlockParseCache {
public:
    enum class Reading : quint8 {
        thinkingProse,
        timelineThinking,
        exploreItems,
        command,
        openCommand,
        fileDiff,
        openFileDiff,
        statusLines,
    };

    // Starts a parse with the inputs every reading shares.
    void beginParse(const QMap<QString, QString>& existingFiles, const QMap<QString, QString>& fileBaselines,
                    const std::optional<QString>& projectTypeId);

    // The result of `read()` for `key`, computed once and kept while parses
    // keep asking for it. The reference lives until the next parse begins.
    template <class T, class Read>
    const T& get(Reading reading, const QString& key, Read&& read)
    {
        Key entryKey{reading, key};
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_entries.find(entryKey);
            if (it != m_entries.end()) {
                if (it->usedIn != m_parse)
                    ++m_reused;
                it->usedIn = m_parse;
                return *static_cast<const T*>(it->value.get());
            }
        }
        // Read outside the lock, so that other stages go on meanwhile; a
        // stage that read the same block first keeps its result.
        auto value = std::make_shared<const T>(read());
        const std::lock_guard<std::mutex> lock(m_mutex);
        Entry& entry = m_entries[std::move(entryKey)];
        if (!entry.value)
            entry.value = std::move(value);
        entry.usedIn = m_parse;
        return *static_cast<const T*>(entry.value.get());
    }

    // Results kept from the previous parse and used again by this one.
    int reusedCount() const { return m_reused; }
    qsizetype size() const { return m_entries.size(); }
    void clear();

private:
    struct Key {
        Reading reading;
        QString text;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, quint8(key.reading), key.text); }

    struct Entry {
        std::shared_ptr<const void> value;
        quint64 usedIn = 0;
    };

    std::mutex m_mutex; // guards m_entries and m_reused while a parse runs
    QHash<Key, Entry> m_entries;
    quint64 m_parse = 0;
    int m_reused = 0;
    QMap<QString, QString> m_existingFiles;
    QMap<QString, QString> m_fileBaselines;
    std::optional<QString> m_projectTypeId;
};
