#pragma once
// Loading the selected chat's transcript in layers: the message cache, the
// first-paint record and the local transcript file paint first; the cloud
// documents are then read once and merged in by message id, so messages
// written on another device appear even when a local file exists. Every step
// that follows a wait goes on only while its load is current: the selection
// generation and the selected chat are still those it started with.
//
// The merge keeps, per message id, the copy with the longer content (the cloud
// copy on a tie), leaves out messages the user deleted while the cloud still
// lists them, and orders by creation time. The heavy work after a publish
// (answers, delivery statuses, context caches, the local write) waits for two
// frame ends so the first paint is not delayed.

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "infra/async/lifetime_guard.h"
#include "model/message/message_model.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AiAssistantDelivery;
class AiAssistantTurns;
class AiChatListNeighbour;
class AiTurnContextNeighbour;

class AiAssistantTranscriptLoader {
public:
    // The pause after the heavy side effects before the hydrate counts as ended.
    static constexpr std::chrono::milliseconds heavySideEffectsSettle{250};

    AiAssistantTranscriptLoader(AiAssistantHost& host, AiAssistantChats& chats, const AiChatListNeighbour& chatList,
                                AiAssistantTurns& turns, AiAssistantDelivery& delivery,
                                AiTurnContextNeighbour& context);
    ~AiAssistantTranscriptLoader();
    AiAssistantTranscriptLoader(const AiAssistantTranscriptLoader&) = delete;
    AiAssistantTranscriptLoader& operator=(const AiAssistantTranscriptLoader&) = delete;

    // (Re)loads the selected chat's transcript.
    void loadMessagesForSelectedChat();
    // Paints from the cache or the first-paint record and starts the local read.
    void restoreMessageSnapshotForChat(const QString& chatId);
    // Merges the staged cloud list with the visible one and publishes the
    // result, for `chatId` (or whatever is selected when none) while
    // `generation` is current. `primaryMaps` is the cloud's whole listing
    // unless `complete` is false (a first page).
    void publishMergedChatMessages(const std::optional<QString>& chatId, quint64 generation,
                                   const QList<QVariantMap>& primaryMaps, bool runHeavySideEffects,
                                   bool complete = true);
    // Empties the staged cloud list, and the visible one too when asked.
    void resetMessagePagination(bool clearMessageModels = true);

    // The visible transcript belongs to the selected chat (or is empty).
    bool visibleTranscriptMatchesSelectedChat() const;
    // Shows what a local layer restored (or, without it, what still fits the chat).
    void applyRestoredTranscript(const QString& chatId, const std::optional<QList<MessageModel>>& restored);
    void endTranscriptHydrate();

    // --- Bookkeeping ----------------------------------------------------------
    // The last cloud load of the selected chat, oldest first.
    const QList<MessageModel>& stagedCloudMessages() const { return m_stagedCloudMessages; }
    // Chats whose cloud import runs.
    const QSet<QString>& cloudImportChatIds() const { return m_cloudImportChatIds; }
    // The chat's local read or its cloud import runs.
    bool isTranscriptLoadRunning(const QString& chatId) const;
    // Chats whose cloud listing came back empty.
    const QSet<QString>& cloudEmptyChatIds() const { return m_cloudEmptyChatIds; }
    // Messages the user deleted; each stays until the cloud no longer lists it.
    const QSet<QString>& deletedMessageIds() const { return m_deletedMessageIds; }
    // Also drops the message's parsed display and its queued parses.
    void noteDeletedMessage(const QString& messageId);
    // A deletion the cloud refused: the id may be listed again.
    void forgetDeletedMessage(const QString& messageId) { m_deletedMessageIds.remove(messageId); }
    // Drops the messages from the staged cloud list.
    void dropStagedMessages(const std::function<bool(const MessageModel&)>& drop) { m_stagedCloudMessages.removeIf(drop); }
    // A session reset forgets which chats were imported or found empty.
    void clearCloudBookkeeping()
    {
        m_cloudImportChatIds.clear();
        m_cloudEmptyChatIds.clear();
    }

    // Messages by id, each the copy with the longest content; the first of
    // equal length stays. Ids keep the order they were first seen in.
    struct RicherMessages {
        QList<MessageModel> messages;
        QHash<QString, qsizetype> indexByUid;
    };
    static void putRicherMessage(RicherMessages& into, const MessageModel& message);
    // Same length, and pairwise the same id, role, content (length and hash),
    // overflow link and delivery status.
    static bool sameMessageList(const QList<MessageModel>& a, const QList<MessageModel>& b);

private:
    bool isLoadCurrent(quint64 generation, const QString& chatId) const;
    QCoro::Task<void> hydrateLocalTranscriptAsync(QString chatId, quint64 generation);
    QCoro::Task<void> importMessagesFromFirestoreOnce(QString chatId, QString messagesPath);
    QCoro::Task<void> rebuildMessageModelsFromFirestore(QList<QVariantMap> maps);
    void publishLiveList(const QString& chatId, quint64 generation, const QList<MessageModel>& newestFirst,
                         const QList<QVariantMap>& primaryMaps, bool heavy, bool complete = true);
    QCoro::Task<void> runHydrateHeavySideEffects();
    void startCloudImport(const QString& chatId, const QString& messagesPath);

    AiAssistantHost& m_host;
    AiAssistantChats& m_chats;
    AiAssistantTurns& m_turns;
    AiAssistantDelivery& m_delivery;
    const AiChatListNeighbour& m_chatList;
    AiTurnContextNeighbour& m_context;
    QList<MessageModel> m_stagedCloudMessages;
    QSet<QString> m_cloudImportChatIds;
    QSet<QString> m_cloudEmptyChatIds;
    QSet<QString> m_deletedMessageIds;
    // Tells a resumed step whether this object still exists.
    LifetimeGuard m_lifetime;
};
