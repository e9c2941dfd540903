#pragma once
// Parsed displays of assistant messages by message id, for the whole
// application (at most 96, least recently used evicted first). A display
// seeded from the live stream at the end of a reply is never replaced by a
// later parse of the stored text, only merged with it; a provisional display
// is always replaced by a real parse. Changes are announced once per turn of
// the event loop. Lives on the UI thread.

#include "model/ai/parsed_ai_chat_display.h"
#include "model/message/message_model.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AiMessageDisplayCache : public QObject {
    Q_OBJECT
public:
    static constexpr int maxEntries = 96;

    static AiMessageDisplayCache& instance();
    AiMessageDisplayCache() = default;

    void seed(const ParsedAiChatDisplay& display, const QString& messageId, const QString& text,
              const FileBaselines& fileBaselines = {});
    // A background parse's result (or a provisional placeholder) for a message.
    void store(const ParsedAiChatDisplay& display, const FileBaselines& fileBaselines, const QString& messageId,
               const QString& text, bool provisional = false, bool sealedFromLive = false);
    static ParsedAiChatDisplay mergeHistoryParseIntoSealed(const ParsedAiChatDisplay& history,
                                                           const ParsedAiChatDisplay& sealed);
    void clear();

    // The cached display of a message (refreshing its last use), if any.
    std::optional<ParsedAiChatDisplay> peek(const QString& messageId);
    bool contains(const QString& messageId) const { return m_entries.contains(messageId); }
    int size() const { return int(m_entries.size()); }
    qint64 seedGeneration(const QString& messageId) const { return m_seedGenerations.value(messageId); }

    // Background parses: queued and run by the renderer's parse queue.
    // Least form until that queue lands: a prefetch records which replies were
    // asked for, so nothing is parsed twice once the queue is there.
    void prefetch(const FileBaselines& fileBaselines, const QString& messageId, const QString& projectTypeId,
                  const QString& content);
    bool wasRequested(const QString& messageId) const { return m_requested.contains(messageId); }

    static qint64 baselinesSignature(const FileBaselines& fileBaselines);
    static bool hasVisibleProse(const ParsedAiChatDisplay& display);
    static bool hasRenderableBody(const ParsedAiChatDisplay& display);
    static int substanceScore(const ParsedAiChatDisplay& display);

Q_SIGNALS:
    void changed();

private:
    struct CacheEntry {
        QString content;
        qint64 baselinesSignature = 0;
        ParsedAiChatDisplay display;
        QDateTime lastUsed;
        quint64 useOrder = 0; // orders uses within one clock tick
        bool sealedFromLive = false;
        bool provisional = false;
    };
    struct QueuedResolve {
        QString inFlightKey;
        QString messageId;
        std::function<void(const ParsedAiChatDisplay&)> complete;
        qint64 seedGeneration = 0;
    };

    void touch(CacheEntry& entry);
    void evictIfNeeded();
    void scheduleNotify();

    QHash<QString, CacheEntry> m_entries;
    QSet<QString> m_inFlight;
    QList<QueuedResolve> m_queue;
    QHash<QString, qint64> m_seedGenerations;
    QSet<QString> m_requested;
    quint64 m_useCounter = 0;
    bool m_notifyScheduled = false;
};

// Whether a new streaming display differs visibly from the last one published.
class AiStreamDisplayFastPath {
public:
    static QString fingerprint(const ParsedAiChatDisplay& display);
    static bool fingerprintsEqual(const std::optional<QString>& last, const QString& next)
    {
        return last.has_value() && *last == next;
    }
};
