/*
 * Stands between the chat list and a working document store: reads, writes and document listeners
 * go through, while each live query is parked in a list. push and fail build a result and hand it
 * to the newest parked query, calling its listener directly within the test's call. The transcript
 * side works on the messages and the snapshot cache of the AiAssistantChats it is given, so what a
 * switch of chats paints can be checked without a transcript read.
 */
#pragma once
// Fakes for the assistant's chat list: a document store whose live queries the
// test drives (snapshots from the cache or the server, query errors), and a
// transcript side that records how each selected chat was painted.

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_chat_list_neighbours.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "orvane/platform/firebase/document_store.h"

#include <QList>

#include <memory>

namespace chat_list_test {

using namespace orvane::platform::firebase;

// Passes everything to the real store, except live queries: those are kept
// for the test to answer with push() or fail().
class ScriptedQueryStore final : public DocumentStore {
public:
    explicit ScriptedQueryStore(std::shared_ptr<DocumentStore> inner) : m_inner(std::move(inner)) {}

    // The live flag is shared with the registration handed to the caller, so removal is seen here
    // wherever the list moves its elements, and either side may be destroyed first.
    struct Listen {
        Query query;
        QueryListener listener;
        std::shared_ptr<bool> live = std::make_shared<bool>(true);
    };
    // In order of registration, the newest last. Entries stay after removal, so the size counts
    // the queries ever made and liveListens those still open.
    QList<Listen> listens;

    // Answers the newest live query with these documents (by data; "id" keys name them).
    void push(const QList<QVariantMap>& documents, bool fromCache)
    {
        // Each push is a whole new snapshot: documents from an earlier push that are not passed
        // again are absent.
        QuerySnapshot snapshot;
        snapshot.isFromCache = fromCache;
        for (const QVariantMap& data : documents) {
            DocumentSnapshot document;
            // The name is read from the "uid" field; a document without one gets an empty id.
            document.id = data.value(QStringLiteral("uid")).toString();
            // The path is put together from the newest query, so a push with documents needs a
            // query registered first. Collection "a/b" and uid "c1" give "a/b/c1".
            document.path = listens.last().query.collectionPath + QLatin1Char('/') + document.id;
            document.exists = true;
            document.data = data;
            snapshot.documents << document;
        }
        deliver(StoreResult<QuerySnapshot>(snapshot));
    }
    void fail(StoreErrorCode code)
    {
        // The query stays live after an error, so a test can fail it and then push to the same
        // listener.
        deliver(StoreResult<QuerySnapshot>(StoreError{code, QStringLiteral("scripted failure")}));
    }
    int liveListens() const
    {
        int count = 0;
        for (const Listen& listen : listens)
            count += *listen.live ? 1 : 0;
        return count;
    }

    ActingUser actingUser() const override { return m_inner->actingUser(); }
    QCoro::Task<StoreResult<DocumentSnapshot>> getDocument(QString path) override { return m_inner->getDocument(path); }
    QCoro::Task<StoreResult<QuerySnapshot>> runQuery(Query query) override { return m_inner->runQuery(query); }
    QCoro::Task<StoreResult<void>> setDocument(QString path, QVariantMap data, bool merge) override
    {
        return m_inner->setDocument(path, data, merge);
    }
    QCoro::Task<StoreResult<void>> updateDocument(QString path, QVariantMap fields) override
    {
        return m_inner->updateDocument(path, fields);
    }
    QCoro::Task<StoreResult<void>> deleteDocument(QString path) override { return m_inner->deleteDocument(path); }
    QCoro::Task<StoreResult<void>> commitBatch(WriteBatch batch) override { return m_inner->commitBatch(batch); }
    QCoro::Task<StoreResult<QVariant>> runTransaction(TransactionFunction function, TransactionOptions options) override
    {
        return m_inner->runTransaction(std::move(function), options);
    }
    std::unique_ptr<ListenerRegistration> listenDocument(const QString& path, DocumentListener listener,
                                                         QObject* context) override
    {
        return m_inner->listenDocument(path, std::move(listener), context);
    }
    std::unique_ptr<ListenerRegistration> listenQuery(const Query& query, QueryListener listener, QObject*) override
    {
        // The context object is not kept, so destroying it does not end the query here; only the
        // registration does.
        listens << Listen{query, std::move(listener)};
        return std::make_unique<Registration>(listens.last().live);
    }

private:
    class Registration final : public ListenerRegistration {
    public:
        explicit Registration(std::shared_ptr<bool> live) : m_live(std::move(live)) {}
        // Dropping the handle ends the query just as remove() does, and a second remove() changes
        // nothing.
        ~Registration() override { remove(); }
        void remove() override { *m_live = false; }

    private:
        std::shared_ptr<bool> m_live;
    };

    void deliver(const StoreResult<QuerySnapshot>& event)
    {
        // Only the newest query is considered. With two registered and the second removed,
        // liveListens is 1, yet an event reaches nobody.
        if (listens.isEmpty() || !*listens.last().live)
            return;
        // A copy, because the listener may register another query while it runs; that grows the
        // list and could move the stored callable from under the call.
        const QueryListener listener = listens.last().listener;
        listener(event);
    }

    std::shared_ptr<DocumentStore> m_inner;
};

// A transcript side that shows what the in-memory cache holds for a chat
// (nothing else is read) and records the paint kind of every hydrate after
// the chrome, leaving that load pending as a real restore does until its
// read ends.
class RecordingTranscriptSide final : public AiChatTranscriptSide {
public:
    // Keeps a reference to the chats, which must outlive this object; the host is not used.
    RecordingTranscriptSide(AiAssistantHost&, AiAssistantChats& chats) : m_chats(chats) {}

    QList<std::pair<QString, AiChatSessionPaintKind>> hydrates;
    int messageLoads = 0;

    bool visibleTranscriptMatchesSelectedChat() const override
    {
        const QString selected = m_chats.selectedChatId().value_or(QString()).trimmed();
        // The first message that names a chat decides for the whole list; messages with a blank
        // chat id are passed over.
        for (const MessageModel& message : m_chats.messages())
            if (!message.chatId.trimmed().isEmpty())
                return message.chatId.trimmed() == selected;
        // Reached when no message names a chat. An empty list matches with or without a selection;
        // unnamed messages match only when a chat is selected.
        return !selected.isEmpty() || m_chats.messages().isEmpty();
    }
    bool isTranscriptLoadRunning(const QString&) const override { return false; }
    bool isCloudTranscriptKnownEmpty(const QString&) const override { return false; }
    void resetMessagePagination(bool clear) override
    {
        if (clear)
            m_chats.setMessages({});
    }
    void stashVisibleTranscriptInMemory(const QString& id) override
    {
        // Nothing is stored during a local hydrate or from an empty list, so a half-loaded or
        // cleared transcript cannot replace a good snapshot.
        if (id.isEmpty() || m_chats.isLocalHydrateInProgress() || m_chats.messages().isEmpty())
            return;
        // One message of another chat stops the stash, which keeps that chat's text from being
        // cached under this id. Messages with a blank chat id do not stop it.
        for (const MessageModel& message : m_chats.messages())
            if (!message.chatId.trimmed().isEmpty() && message.chatId.trimmed() != id)
                return;
        m_chats.messageSnapshots().put(id, m_chats.messages());
    }
    void debouncePersistCachedTranscript(const QString&) override {}
    void restoreMessageSnapshotForChat(const QString& id, bool) override
    {
        // A chat without a snapshot gets an empty list, so the messages of the previous chat do
        // not stay visible.
        m_chats.setMessages(m_chats.messageSnapshots().view(id).value_or(QList<MessageModel>()));
    }
    void beginTranscriptHydrate() override {}
    void clearTranscriptHydrateActive() override {}
    void scheduleTranscriptHydrateAfterChrome(const QString& id, AiChatSessionPaintKind kind) override
    {
        // Records the request and starts no load, so the painted messages stay as they were.
        hydrates << std::pair(id, kind);
    }
    void loadMessagesForSelectedChat() override { ++messageLoads; }
    void hydrateConversationEditedFiles(const QString&) override {}
    void bumpTranscriptGeneration() override {}

private:
    AiAssistantChats& m_chats;
};

} // namespace chat_list_test
