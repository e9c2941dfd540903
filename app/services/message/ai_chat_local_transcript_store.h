#pragma once
// One JSON file per chat on disk: the chat's messages in their local form and
// the answers to its question cards, so a chat opens before (or without) the
// cloud load.
//
// Files live at ~/.orvane/builder/transcripts/<project id>/<chat id>.json.
// Ids become path segments only when they are made of letters, digits, "_"
// and "-" (after trimming); anything else, or no home folder, means no file.
// Folders are 0700 and files 0600. A write replaces the file atomically
// (unique temporary file, flush, rename), so a reader or a crash sees the old
// transcript or the new one, never a part; when two writes of one chat
// overlap, the one started last wins. A file that cannot be parsed is
// reported, renamed aside ("<name>.damaged-<time>") and never replaced by an
// empty transcript.

#include "infra/async/lifetime_guard.h"
#include "model/message/message_model.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QSet>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class AppTimer;

using QuestionAnswers = QHash<QString, QString>;

struct AiChatLocalTranscriptSnapshot {
    QList<MessageModel> messages; // oldest first
    QuestionAnswers questionAnswers;
};

class AiChatLocalTranscriptStore {
public:
    static constexpr std::chrono::milliseconds debounce{280};

    AiChatLocalTranscriptStore();
    ~AiChatLocalTranscriptStore();

    // .orvane/builder/transcripts in the real user home (UserHome), else in
    // HOME, else in USERPROFILE; none without any.
    static std::optional<QString> transcriptRoot();
    // The trimmed id when it is a safe path segment; else none.
    static std::optional<QString> safeSegment(const QString& id);
    // The file of a chat; none when an id is unsafe or there is no home.
    static std::optional<QString> transcriptPath(const QString& chatId, const QString& projectId);

    void saveDebounced(const QString& chatId, const QList<MessageModel>& messages, const QString& projectId,
                       const QuestionAnswers& answers);
    QCoro::Task<void> saveNow(QString chatId, QList<MessageModel> messages, QString projectId,
                              QuestionAnswers answers);
    bool exists(const QString& chatId, const QString& projectId);
    QCoro::Task<std::optional<AiChatLocalTranscriptSnapshot>> loadAsync(QString chatId, QString projectId);
    void remove(const QString& chatId, const QString& projectId);
    void removeProject(const QString& projectId);

    bool hasPendingWrite(const QString& chatId) const { return m_timers.count(chatId) > 0; }

    // The file's JSON text for the messages (overflow parts left out); empty
    // when no message remains.
    static QByteArray encode(const QString& chatId, const QString& projectId, const QList<MessageModel>& messages,
                             const QuestionAnswers& answers, const QDateTime& now);
    // The snapshot of a decoded file, or none; throws on text that is no JSON.
    static std::optional<AiChatLocalTranscriptSnapshot> decode(const QByteArray& text, const QString& chatId,
                                                               const QString& projectId);

private:
    enum class Mark { present, absent };
    static QString cacheKey(const QString& chatId, const QString& projectId);
    void setMark(const QString& key, Mark mark);

    std::map<QString, std::unique_ptr<AppTimer>> m_timers;
    QSet<QString> m_present;
    QSet<QString> m_absent;
    // Per cache key, the transcript of the save under way (encoding or
    // writing): a save of the same transcript meanwhile has nothing to add.
    struct SaveUnderWay {
        QList<MessageModel> messages;
        QuestionAnswers answers;
        quint64 generation = 0;
    };
    QHash<QString, SaveUnderWay> m_underWay;
    // Per cache key: the generation of the newest save started (a removal
    // starts one that writes nothing), which the file's writes check on their
    // workers, one write at a time; a write of an older save gives way.
    struct FileWrites {
        std::mutex mutex;
        std::atomic<quint64> newest{0};
    };
    std::shared_ptr<FileWrites> fileWrites(const QString& key);
    // Makes every save of the file started so far write nothing, and waits for
    // a write of it under way to end.
    void stopWrites(const QString& key);
    QHash<QString, std::shared_ptr<FileWrites>> m_fileWrites;
    // A save still encoding when the store goes writes nothing; a read still
    // decoding gives its result without marking the file.
    LifetimeGuard m_lifetime;
};
