// The selected chat's transcript in layers (cache, first paint, local file,
// cloud), merged by message id and published while its load is current.

#include "controller/ai_assistant_controller/turn/ai_assistant_transcript_loader.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "infra/async/event_loop_yield.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/message/ai_chat_first_paint_store.h"
#include "services/message/ai_chat_local_transcript_store.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "services/ai/conversations/ai_chat_transcript_restore_helper.h"
#include "services/message/message_firestore_persistence_helper.h"
#include "services/scrivel/frame_scheduler.h"
#include "infra/locale/get_storage_helper.h"

#include <QDebug>

#include <algorithm>
#include <coroutine>
#include <exception>

namespace {

// co_await endOfFrame(): resumes when the current frame ends.
struct EndOfFrame {
    // Answering false makes each co_await suspend, so the code after it runs in a later callback
    // and not straight on.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        // The coroutine continues inside this callback. The loader may have been destroyed in
        // between, which is why callers test their lifetime token after the await.
        FrameScheduler::instance().addPostFrameCallback([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

EndOfFrame endOfFrame()
{
    return {};
}

void printFailure(const char* operation, const std::exception& error)
{
    qWarning().noquote() << QStringLiteral("ControllerAiAssistant.%1: ").arg(QLatin1String(operation)) +
                                ErrorText::of(error) + QLatin1Char('\n');
}

// Runs `action` when the scope ends, however it ends.
template <class Action>
struct OnExit {
    Action action;
    // Runs on co_return, on an exception and when a suspended coroutine is destroyed. A destructor
    // is noexcept by default, so an action that throws would end the program.
    ~OnExit() { action(); }
};
// Lets OnExit take its type from a lambda, whose type has no name to write out.
template <class Action>
OnExit(Action) -> OnExit<Action>;

} // namespace

AiAssistantTranscriptLoader::AiAssistantTranscriptLoader(AiAssistantHost& host, AiAssistantChats& chats,
                                                         const AiChatListNeighbour& chatList, AiAssistantTurns& turns,
                                                         AiAssistantDelivery& delivery, AiTurnContextNeighbour& context)
    : m_host(host), m_chats(chats), m_turns(turns), m_delivery(delivery), m_chatList(chatList), m_context(context)
{
}

AiAssistantTranscriptLoader::~AiAssistantTranscriptLoader()
{
    // From here on the tokens held by suspended coroutines and queued frame callbacks test false,
    // so these return without touching the destroyed loader.
    m_lifetime.end();
}

// The id alone is not enough: after going from chat A to B and back to A it matches again, while a
// load begun under the first selection should no longer publish.
bool AiAssistantTranscriptLoader::isLoadCurrent(quint64 generation, const QString& chatId) const
{
    return m_chats.isChatSelectionCurrent(generation) && m_chats.selectedChatId() == chatId;
}

// --- Loading the selected chat ---------------------------------------------

void AiAssistantTranscriptLoader::loadMessagesForSelectedChat()
{
    const std::optional<QString> path = m_chats.activeMessagesPath();
    const std::optional<QString> selected = m_chats.selectedChatId();
    // With nothing to load, the loading mark and the hydrate are both ended, so that neither stays
    // on from the chat shown before.
    if (!path || path->isEmpty() || !selected || selected->isEmpty()) {
        m_chats.setMessagesLoading(false);
        endTranscriptHydrate();
        return;
    }
    const QString chatId = *selected;
    const bool matches = visibleTranscriptMatchesSelectedChat();
    // A list that already belongs to the chat and holds messages is kept, so loading again does
    // not blank it.
    if (!matches || m_chats.messages().isEmpty()) {
        // The staged rows belong to another chat. The merge reads them without checking their chat
        // id, so they must go before the next publish.
        if (!matches)
            m_stagedCloudMessages.clear();
        // May fill the message list before it returns; the branches below go by the state it
        // leaves behind.
        restoreMessageSnapshotForChat(chatId);
    }

    if (m_chatList.isDraft(chatId)) {
        m_chats.setMessagesLoading(false);
        endTranscriptHydrate();
    } else if (!m_chats.messages().isEmpty() && visibleTranscriptMatchesSelectedChat()) {
        m_chats.setMessagesLoading(false);
        // While the local file is being read, the list may hold just the first-paint record. The
        // hydrate is then left for the end of that read.
        if (!m_chats.isLocalHydrateInProgress())
            endTranscriptHydrate();
    } else if (m_cloudEmptyChatIds.contains(chatId)) {
        // An earlier load settled that the cloud has nothing for this chat, so the import is not
        // started again.
        m_chats.setMessagesLoading(false);
        endTranscriptHydrate();
    } else {
        if (!m_chats.isMessagesLoading()) {
            m_chats.setMessagesLoading(true);
            m_host.notifyUi();
        }
        // If this chat's file is being read, nothing is started here: hydrateLocalTranscriptAsync
        // goes on to the cloud import itself.
        if (m_chats.hydratingChatId() != chatId) {
            const QString projectId = m_chats.sessionProjectId().value_or(QString());
            if (m_chats.localTranscripts().exists(chatId, projectId))
                restoreMessageSnapshotForChat(chatId);
            else
                startCloudImport(chatId, *path);
        }
    }
}

bool AiAssistantTranscriptLoader::isTranscriptLoadRunning(const QString& chatId) const
{
    // The empty id is refused first, so that "no chat" cannot match an idle hydrating id.
    return !chatId.isEmpty() && (m_cloudImportChatIds.contains(chatId) || m_chats.hydratingChatId() == chatId);
}

void AiAssistantTranscriptLoader::restoreMessageSnapshotForChat(const QString& chatId)
{
    const std::optional<QList<MessageModel>> cached = m_chats.messageSnapshots().peek(chatId);
    // The memory cache comes first, as it can be shown at once without reading the file. An empty
    // cached list counts as no cache.
    if (cached && !cached->isEmpty()) {
        m_chats.setLocalHydrateInProgress(false);
        applyRestoredTranscript(chatId, *cached);
        return;
    }
    if (m_chats.hydratingChatId() == chatId)
        return; // its read is under way
    m_chats.setLocalHydrateInProgress(false);
    const QString projectId = m_chats.sessionProjectId().value_or(QString());
    if (m_chats.localTranscripts().exists(chatId, projectId)) {
        // The stored last user message stands in for the transcript until the file has been read,
        // so the chat does not open blank.
        if (const std::optional<MessageModel> record = AiChatFirstPaintStore::loadLastUser(appContainer().read(localKeyValueStore),
                                                                                           chatId)) {
            m_chats.setMessages({*record});
            // The staged list is replaced along with the shown one, so no rows of the previous
            // chat are left for the next merge.
            m_stagedCloudMessages = {*record};
            m_chats.setMessagesLoading(false);
        } else if (!m_chatList.isDraft(chatId)) {
            m_chats.setMessagesLoading(true);
        }
        // Has to come before the start: the coroutine may run right away up to its first wait, and
        // its exit action finishes the hydrate that is begun here.
        m_chats.beginLocalHydrate(chatId);
        GuardedScope::start(hydrateLocalTranscriptAsync(chatId, m_chats.chatSelectionGeneration()));
        return;
    }
    // With neither cache nor file, passing nothing makes the restore fall back on the rows already
    // shown or the first-paint record.
    applyRestoredTranscript(chatId, std::nullopt);
}

// The parameters are taken by value, because the coroutine goes on after the caller's references
// may have ended.
QCoro::Task<void> AiAssistantTranscriptLoader::hydrateLocalTranscriptAsync(QString chatId, quint64 generation)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // Finishes the hydrate on each way out, the early return for a chat left meanwhile included,
    // and names the chat whose read it was.
    OnExit clearHydrating{[this, alive, chatId] {
        if (alive)
            m_chats.finishLocalHydrate(chatId);
    }};
    const QString projectId = m_chats.sessionProjectId().value_or(QString());
    auto reading = m_chats.localTranscripts().loadAsync(chatId, projectId);
    const std::optional<AiChatLocalTranscriptSnapshot> snapshot = co_await reading;
    // The token is tested first, as isLoadCurrent reads members that are gone once the loader is
    // destroyed.
    if (!alive || !isLoadCurrent(generation, chatId))
        co_return;
    const std::optional<QString> path = m_chats.messagesPathForChat(chatId);
    if (snapshot && !snapshot->messages.isEmpty()) {
        // Cached here so that the next selection of this chat is served from memory.
        m_chats.messageSnapshots().put(chatId, snapshot->messages);
        // The answers go in before the messages, because applyRestoredTranscript notifies the view
        // and the questions should then already show as answered.
        m_chats.mergeQuestionAnswers(snapshot->questionAnswers);
        applyRestoredTranscript(chatId, snapshot->messages);
        m_host.notifyUi();
        // The file holds what this device saw; messages written on another
        // device come from the cloud and are merged in by id.
        if (path && !m_chatList.isDraft(chatId))
            startCloudImport(chatId, *path);
        co_return;
    }
    // Reached when the file gave no messages, whether the read had no result or an empty one.
    m_chats.setLocalHydrateInProgress(false);
    if (m_chatList.isDraft(chatId)) {
        m_chats.setMessagesLoading(false);
        endTranscriptHydrate();
        m_host.notifyUi();
        co_return;
    }
    m_chats.setMessagesLoading(true);
    if (path) {
        startCloudImport(chatId, *path);
    } else {
        // Without a path the cloud cannot be asked, so the chat is marked empty.
        // applyRestoredTranscript takes the mark off once it has messages to show.
        m_cloudEmptyChatIds.insert(chatId);
        m_chats.setMessagesLoading(false);
        endTranscriptHydrate();
    }
    m_host.notifyUi();
}

void AiAssistantTranscriptLoader::startCloudImport(const QString& chatId, const QString& messagesPath)
{
    GuardedScope::start(importMessagesFromFirestoreOnce(chatId, messagesPath));
}

// --- The cloud import ------------------------------------------------------

QCoro::Task<void> AiAssistantTranscriptLoader::importMessagesFromFirestoreOnce(QString chatId, QString messagesPath)
{
    // One import per chat at a time. A refused call returns before the exit action exists, so it
    // cannot remove the mark of the import that is running.
    if (chatId.isEmpty() || messagesPath.isEmpty() || m_cloudImportChatIds.contains(chatId))
        co_return;
    m_cloudImportChatIds.insert(chatId);
    const LifetimeGuard::Token alive = m_lifetime.token();
    OnExit leave{[this, alive, chatId] {
        if (alive)
            m_cloudImportChatIds.remove(chatId);
    }};
    const quint64 generation = m_chats.chatSelectionGeneration();
    // The newest page shows while the rest of a long chat is read; the whole
    // list replaces it when it is in (merged by id, so nothing shown meanwhile
    // is lost).
    const auto newestPage = [this, alive, generation, chatId](const QList<QVariantMap>& primaries) {
        // A page that is no longer than the list on screen adds little and is skipped: 50
        // documents against 80 shown rows are dropped, against 1 shown row they are published.
        if (!alive || !isLoadCurrent(generation, chatId) || m_chats.messages().size() >= primaries.size())
            return;
        // Published as incomplete and without document maps, so a single page cannot make the
        // merge forget deletions of messages it does not list.
        publishLiveList(chatId, generation, MessageFirestorePersistenceHelper::mapPrimaryMessages(primaries), {},
                        false, false);
    };
    try {
        auto listing = MessageFirestorePersistenceHelper::fetchAllPrimaryMessageDocsDesc(messagesPath, true, newestPage);
        QList<QVariantMap> documents = co_await listing;
        if (!alive)
            co_return;
        // Firestore leaves documents that lack the sort field out of an ordered query, so an empty
        // answer is asked for again without order before the chat is taken as empty.
        if (documents.isEmpty()) {
            auto unordered = MessageFirestorePersistenceHelper::fetchAllPrimaryMessageDocsDesc(messagesPath, false);
            documents = co_await unordered;
            if (!alive)
                co_return;
        }
        // Just the id is compared here. If the user left the chat and came back, the documents are
        // still good, and the rebuild below takes the generation current at that time.
        if (m_chats.selectedChatId() != chatId)
            co_return;
        if (documents.isEmpty()) {
            m_cloudEmptyChatIds.insert(chatId);
            m_chats.setMessagesLoading(false);
            m_host.notifyUi();
            co_return;
        }
        // The rebuild publishes the list itself and catches its own standard exceptions; what
        // remains here is the empty mark and the snapshot.
        auto rebuilding = rebuildMessageModelsFromFirestore(documents);
        co_await rebuilding;
        if (alive && m_chats.selectedChatId() == chatId) {
            m_cloudEmptyChatIds.remove(chatId);
            m_chats.storeMessageSnapshotForChat(chatId, true);
        }
    } catch (const std::exception& error) {
        printFailure("_importMessagesFromFirestoreOnce", error);
        // Loading is switched off so the view does not wait forever. The chat is not marked empty,
        // so a later load can try the cloud again.
        if (alive && m_chats.selectedChatId() == chatId) {
            m_chats.setMessagesLoading(false);
            m_host.notifyUi();
        }
    }
}

QCoro::Task<void> AiAssistantTranscriptLoader::rebuildMessageModelsFromFirestore(QList<QVariantMap> maps)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // The generation, chat and path are read before the first wait, so that they all describe the
    // same selection.
    const quint64 generation = m_chats.chatSelectionGeneration();
    const QString chatId = m_chats.selectedChatId().value_or(QString());
    const QList<QVariantMap> primaries = MessageFirestorePersistenceHelper::primaryMessageDocs(maps);
    const std::optional<QString> path = m_chats.activeMessagesPath();
    try {
        QList<MessageModel> finalList;
        if (path) {
            auto progress = [this, alive, generation, chatId, primaries](const QList<MessageModel>& received) {
                // Progress is painted just while the list is empty; once rows are on screen, the
                // full list published below takes over.
                if (!alive || !isLoadCurrent(generation, chatId) || !m_chats.messages().isEmpty())
                    return;
                // The received rows are newest first and the first-paint helpers are given them
                // oldest first, hence the reversed copy.
                QList<MessageModel> oldestFirst(received.crbegin(), received.crend());
                QList<MessageModel> first = AiChatTranscriptRestoreHelper::ultraLightFirstPaint(oldestFirst);
                // If the light selection picks nothing, one message from the tail is used, so that
                // the first paint is not left empty by it.
                if (first.isEmpty())
                    first = AiChatTranscriptRestoreHelper::firstPaintTail(oldestFirst, 1);
                publishLiveList(chatId, generation, first, primaries, false);
            };
            auto loading = MessageFirestorePersistenceHelper::loadMessagesProgressive(*path, progress, primaries);
            finalList = co_await loading;
            if (!alive)
                co_return;
        } else {
            finalList = MessageFirestorePersistenceHelper::mapPrimaryMessages(primaries);
        }
        // The selection may have changed during the wait, and this result would then land in
        // another chat's list.
        if (!isLoadCurrent(generation, chatId))
            co_return;
        // A local transcript written meanwhile does not hide the cloud: both
        // are merged by message id, the richer copy of each message winning.
        publishLiveList(chatId, generation, finalList, primaries, true);
        m_context.maybeBackfillArtifactsFromHistory();
    } catch (const std::exception& error) {
        printFailure("_rebuildMessageModelsFromFirestore", error);
        if (alive && m_chats.isMessagesLoading()) {
            m_chats.setMessagesLoading(false);
            m_host.notifyUi();
        }
    }
}

void AiAssistantTranscriptLoader::publishLiveList(const QString& chatId, quint64 generation,
                                                  const QList<MessageModel>& newestFirst,
                                                  const QList<QVariantMap>& primaryMaps, bool heavy, bool complete)
{
    QList<MessageModel> staged;
    // Walks backwards to stage oldest first: m3, m2, m1 become m1, m2, m3. Rows without an id are
    // left out, as the merge could not match them.
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it)
        if (!it->uid.isEmpty())
            staged << *it;
    // Replaces the staged rows outright. Messages that are just on screen are not lost, because
    // the merge also reads the shown list.
    m_stagedCloudMessages = staged;
    publishMergedChatMessages(chatId, generation, primaryMaps, heavy, complete);
}

// --- Merging and publishing ------------------------------------------------

void AiAssistantTranscriptLoader::putRicherMessage(RicherMessages& into, const MessageModel& message)
{
    if (message.uid.isEmpty())
        return;
    const auto found = into.indexByUid.constFind(message.uid);
    // The index keeps the position of each id in the list, so a richer copy can take the place of
    // the first one without moving it.
    if (found == into.indexByUid.cend()) {
        into.indexByUid.insert(message.uid, into.messages.size());
        // The position is inserted before the message is appended, so the size at that moment is
        // the index the message will get.
        into.messages << message;
    } else if (into.messages.at(*found).content.size() < message.content.size()) {
        // Longer content wins: a shown text of 9 characters replaces a staged one of 5. At equal
        // length the copy put in first stays.
        into.messages[*found] = message;
    }
}

void AiAssistantTranscriptLoader::noteDeletedMessage(const QString& messageId)
{
    if (messageId.isEmpty())
        return;
    // The mark keeps the merge from bringing the message back from a staged cloud copy that was
    // read before the deletion.
    m_deletedMessageIds.insert(messageId);
    m_chats.messageDisplays().removeMessage(messageId);
}

bool AiAssistantTranscriptLoader::sameMessageList(const QList<MessageModel>& a, const QList<MessageModel>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const MessageModel& x = a.at(i);
        const MessageModel& y = b.at(i);
        // Qt lists that share storage give the very same element on both sides, which needs no
        // comparison.
        if (&x == &y)
            continue;
        // Equal lengths are not enough: an edit that keeps a message's length
        // must not be dropped as unchanged.
        if (x.uid != y.uid || x.role != y.role || x.content.size() != y.content.size() ||
            x.overflowNextPartId != y.overflowNextPartId || x.assistantDeliveryStatus != y.assistantDeliveryStatus ||
            x.assistantDeliveryError != y.assistantDeliveryError || qHash(x.content) != qHash(y.content))
            return false;
    }
    return true;
}

void AiAssistantTranscriptLoader::publishMergedChatMessages(const std::optional<QString>& chatId, quint64 generation,
                                                            const QList<QVariantMap>& primaryMaps,
                                                            bool runHeavySideEffects, bool complete)
{
    if (!m_chats.isChatSelectionCurrent(generation))
        return;
    // A call without a chat id passes and publishes for whichever chat is selected.
    if (chatId && m_chats.selectedChatId() != *chatId)
        return;

    // A tombstone lives only while the cloud still lists its message (which
    // only a complete listing tells).
    if (complete) {
        // With m2 and m5 marked as deleted and m1 to m4 listed, the mark of m5 is dropped and that
        // of m2 stays, since the cloud could still bring m2 back.
        QSet<QString> listed;
        for (const QVariantMap& map : primaryMaps)
            listed.insert(map.value(QStringLiteral("uid")).toString());
        // erase returns the next iterator, so the loop moves on in both cases and does not use an
        // erased position.
        for (auto it = m_deletedMessageIds.begin(); it != m_deletedMessageIds.end();)
            it = listed.contains(*it) ? std::next(it) : m_deletedMessageIds.erase(it);
    }

    RicherMessages richer;
    // Staged rows go in first, which makes the cloud copy win over a shown one with content of the
    // same length.
    for (const MessageModel& message : std::as_const(m_stagedCloudMessages))
        putRicherMessage(richer, message);
    for (const MessageModel& message : std::as_const(m_chats.messages()))
        if (!m_deletedMessageIds.contains(message.uid))
            putRicherMessage(richer, message);
    QList<MessageModel> result;
    // Staged rows were merged without looking at the deletion marks, so they are filtered here.
    for (const MessageModel& message : std::as_const(richer.messages))
        if (!m_deletedMessageIds.contains(message.uid))
            result << message;
    // Stable, so messages with the same creation time keep their merged order; if they swapped
    // places, sameMessageList would report a change.
    std::stable_sort(result.begin(), result.end(),
                     [](const MessageModel& a, const MessageModel& b) { return a.createdAt < b.createdAt; });

    const bool changed = !sameMessageList(result, m_chats.messages());
    if (changed)
        m_chats.setMessages(result);
    // Read before the flag is cleared, because the end of loading needs a notify even when the
    // list itself is unchanged.
    const bool wasLoading = m_chats.isMessagesLoading();
    m_chats.setMessagesLoading(false);
    if (changed || wasLoading) {
        // The newest answers' parses start with the first page of a long chat
        // too, before its rows are built.
        if ((runHeavySideEffects || !complete) && !result.isEmpty())
            m_delivery.prefetchRecentAssistantDisplayParses();
        m_host.notifyUi();
    }
    // No rows will be shown for this load, so the hydrate ends here and does not wait for restored
    // messages.
    if (result.isEmpty() && wasLoading)
        endTranscriptHydrate();
    if (runHeavySideEffects && !result.isEmpty()) {
        const QString target = chatId ? *chatId : m_chats.selectedChatId().value_or(QString());
        if (!target.isEmpty()) {
            // Stored after setMessages, so that the snapshot holds the merged list and not what
            // was shown before it.
            m_chats.storeMessageSnapshotForChat(target);
            m_chats.syncLastMessageAtFromMessages(target, m_chats.messages());
        }
    }
    if (runHeavySideEffects)
        GuardedScope::start(runHydrateHeavySideEffects());
}

QCoro::Task<void> AiAssistantTranscriptLoader::runHydrateHeavySideEffects()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    const quint64 generation = m_chats.chatSelectionGeneration();
    const QString chatId = m_chats.selectedChatId().value_or(QString());
    // Asked again after each wait, since the loader may be gone or another chat selected by the
    // time the coroutine goes on.
    const auto current = [this, alive, generation, chatId] { return alive && isLoadCurrent(generation, chatId); };
    // Ends the hydrate on each way out, but not for a load that is no longer current: the hydrate
    // then belongs to the newer selection.
    OnExit ending{[this, current] {
        if (current())
            endTranscriptHydrate();
    }};
    // Giving up the thread and waiting for the end of the frame lets the published rows be painted
    // before the work below starts.
    co_await yieldToEventLoop();
    co_await endOfFrame();
    if (!current())
        co_return;
    m_chats.rehydrateQuestionAnswersFromMessages();
    m_delivery.reconcileAssistantDeliveryStatuses();
    co_await yieldToEventLoop();
    co_await endOfFrame();
    if (!current())
        co_return;
    // The context caches are left alone while a turn is streaming and are dropped just when none
    // is.
    if (!m_turns.isTurnStreaming())
        m_context.invalidateContextCaches();
    m_chats.storeMessageSnapshotForSelectedChat();
    if (!current())
        co_return;
    m_host.notifyUi();
    auto settle = AppClock::instance().delay(heavySideEffectsSettle);
    // Nothing follows this wait on purpose of order: it holds the coroutine open, so the exit
    // action ends the hydrate after the settle time.
    co_await settle;
}

void AiAssistantTranscriptLoader::resetMessagePagination(bool clearMessageModels)
{
    // Cleared even when the shown messages stay, because staged rows would otherwise come back
    // with the next merge.
    m_stagedCloudMessages.clear();
    if (clearMessageModels)
        m_chats.setMessages({});
}

// --- Restoring and ending a hydrate ----------------------------------------

bool AiAssistantTranscriptLoader::visibleTranscriptMatchesSelectedChat() const
{
    const QList<MessageModel>& messages = m_chats.messages();
    const QString selected = m_chats.selectedChatId().value_or(QString()).trimmed();
    if (selected.isEmpty())
        return messages.isEmpty();
    // The first message that carries a chat id speaks for the whole list. An empty list, or one
    // without ids, counts as matching the selected chat.
    for (const MessageModel& message : messages)
        if (!message.chatId.trimmed().isEmpty())
            return message.chatId.trimmed() == selected;
    return true;
}

void AiAssistantTranscriptLoader::applyRestoredTranscript(const QString& chatId,
                                                          const std::optional<QList<MessageModel>>& restored)
{
    QList<MessageModel> messages;
    if (restored && !restored->isEmpty()) {
        messages = *restored;
    } else {
        // The rows on screen are reused when all of them belong to this chat. For an empty list
        // the test is true as well, and the first-paint record is tried next.
        const bool allOfChat = std::all_of(m_chats.messages().cbegin(), m_chats.messages().cend(),
                                           [&](const MessageModel& message) { return message.chatId == chatId; });
        if (allOfChat)
            messages = m_chats.messages();
    }
    if (messages.isEmpty())
        if (const std::optional<MessageModel> record = AiChatFirstPaintStore::loadLastUser(appContainer().read(localKeyValueStore),
                                                                                           chatId))
            messages = {*record};
    // Nothing was found in any layer, so the list is emptied and shown as loading; a draft is not,
    // as it has no transcript to wait for.
    if (messages.isEmpty()) {
        m_chats.setLocalHydrateInProgress(false);
        m_chats.setMessages({});
        m_stagedCloudMessages.clear();
        m_chats.setMessagesLoading(!m_chatList.isDraft(chatId));
        return;
    }
    // Having messages disproves an earlier empty mark, which would otherwise keep later loads from
    // asking the cloud.
    m_cloudEmptyChatIds.remove(chatId);
    m_chats.showMessages(messages);
    // Staged too, so the restored rows take part in the next merge and rows of another chat do
    // not.
    m_stagedCloudMessages = messages;
    m_host.notifyUi();
    const LifetimeGuard::Token alive = m_lifetime.token();
    const quint64 generation = m_chats.chatSelectionGeneration();
    // Put off until the frame is done, so the restored rows appear before the parsing starts. The
    // chat may have changed by then, hence the token and the generation.
    FrameScheduler::instance().addPostFrameCallback([this, alive, generation, chatId] {
        if (!alive || !isLoadCurrent(generation, chatId))
            return;
        m_chats.rehydrateQuestionAnswersFromMessages();
        m_delivery.prefetchRecentAssistantDisplayParses();
        m_chats.syncLastMessageAtFromMessages(chatId, m_chats.messages());
        // Comes last, so the hydrate counts as running until the answers and the last message time
        // are in place.
        endTranscriptHydrate();
    });
}

void AiAssistantTranscriptLoader::endTranscriptHydrate()
{
    m_context.endTranscriptHydrate();
}
