#pragma once
// Parsed displays of assistant messages by message id, for the whole
// application (at most 96, least recently used evicted first). A display
// seeded from the live stream at the end of a reply is never replaced by a
// later parse of the stored text, only merged with it; a provisional display
// is always replaced by a real parse. Changes are announced once per turn of
// the event loop. Lives on the UI thread.
//
// Stored messages are parsed off the UI thread: `resolve` queues a request
// (at most 64 waiting, high priority at the front) that at most three parses
// at a time take from the front. Identical requests (same message, content and
// baselines) share one pending result. A request's pending result always
// completes: with the model, with the parse's failure, or with an
// AiMessageDisplayCacheStateError ("... resolve dropped (queue full)" when the
// queue drops it, "... resolve cancelled" when its message or the whole cache
// is removed first).

#include "infra/async/shared_future.h"
#include "model/ai/parsed_ai_chat_display.h"
#include "model/message/message_model.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class AiDisplayParseRunner;
struct AiStreamDisplayParseResult;

class AiMessageDisplayCacheStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AiMessageDisplayCache : public QObject {
    Q_OBJECT
public:
    static constexpr int maxEntries = 96;
    static constexpr int maxQueuedResolves = 64;
    static constexpr int maxRunningParses = 3;
    // What switching chats leaves of the queue.
    static constexpr int keptOnDeprioritize = 2;
    // Longer messages show a light shell while their parse runs.
    static constexpr int metaShellMinLength = 8000;
    static inline const char* const droppedError = "AiMessageDisplayCache: resolve dropped (queue full)";
    static inline const char* const cancelledError = "AiMessageDisplayCache: resolve cancelled";

    AiMessageDisplayCache() = default;

    void seed(const ParsedAiChatDisplay& display, const QString& messageId, const QString& text,
              const FileBaselines& fileBaselines = {});
    // A background parse's result (or a provisional placeholder) for a message.
    void store(const ParsedAiChatDisplay& display, const FileBaselines& fileBaselines, const QString& messageId,
               const QString& text, bool provisional = false, bool sealedFromLive = false);
    static ParsedAiChatDisplay mergeHistoryParseIntoSealed(const ParsedAiChatDisplay& history,
                                                           const ParsedAiChatDisplay& sealed);
    void clear();

    // The cached display of a message (refreshing its last use), if any,
    // whatever text it was built from.
    std::optional<ParsedAiChatDisplay> peek(const QString& messageId);
    // The cached display of this content of the message, without waiting: a
    // display sealed from the live stream also serves a changed text when it
    // has a body. May be a provisional shell.
    std::optional<ParsedAiChatDisplay> peek(const FileBaselines& fileBaselines, const QString& messageId,
                                            const QString& content);
    bool contains(const QString& messageId) const { return m_entries.contains(messageId); }
    int size() const { return int(m_entries.size()); }
    qint64 seedGeneration(const QString& messageId) const { return m_seedGenerations.value(messageId); }

    // The display of the message's content: at once when a final one is
    // cached, else when its queued background parse is done.
    SharedFuture<ParsedAiChatDisplay> resolve(const AiFileTextMap& existingFiles, const FileBaselines& fileBaselines,
                                              bool highPriority, const QString& messageId,
                                              const std::optional<QString>& projectTypeId, const QString& content);
    // A high-priority resolve nobody waits for, unless the content is blank or
    // already cached or in flight.
    void prefetch(const AiFileTextMap& existingFiles, const FileBaselines& fileBaselines, const QString& messageId,
                  const std::optional<QString>& projectTypeId, const QString& content);
    // Keeps the first two queued requests; the others are answered from the
    // cache when it holds their message, else dropped.
    void deprioritizeQueuedParses();
    // Forgets a deleted message; its queued requests are cancelled.
    void removeMessage(const QString& messageId);

    // Whether a request of the message is queued or being parsed.
    bool hasPendingResolve(const QString& messageId) const;
    int queuedCount() const { return int(m_queue.size()); }
    int runningCount() const { return m_running; }
    // Null: the application's background workers.
    void setParseRunner(AiDisplayParseRunner* runner) { m_runner = runner; }
    static QString inFlightKey(const QString& messageId, const QString& content, const FileBaselines& fileBaselines);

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
        QString content;
        AiFileTextMap existingFiles;
        FileBaselines fileBaselines;
        std::optional<QString> projectTypeId;
        // A handle: completing it settles the shared outcome, the request stays.
        mutable SharedFuture<ParsedAiChatDisplay> result;
        qint64 seedGeneration = 0;
    };

    void touch(CacheEntry& entry);
    void evictIfNeeded();
    void scheduleNotify();
    void maybeSeedMetaDisplayShell(const FileBaselines& fileBaselines, const QString& messageId,
                                   const QString& content);
    void enqueue(QueuedResolve request, bool highPriority);
    void trimQueuedResolves();
    void pumpQueue();
    void finishParse(const QueuedResolve& request, std::optional<AiStreamDisplayParseResult> result,
                     std::exception_ptr failure);
    // The message's queued requests, taken out of the queue in order.
    QList<QueuedResolve> takeQueuedOf(const QString& messageId);
    // Removes the key only while it still names this request's result.
    void forgetInFlight(const QueuedResolve& request);
    AiDisplayParseRunner& runner() const;

    QHash<QString, CacheEntry> m_entries;
    QHash<QString, SharedFuture<ParsedAiChatDisplay>> m_inFlight;
    QList<QueuedResolve> m_queue;
    QHash<QString, qint64> m_seedGenerations;
    int m_running = 0;
    AiDisplayParseRunner* m_runner = nullptr;
    quint64 m_useCounter = 0;
    bool m_notifyScheduled = false;
};
