// The live query of the project's chats, how each snapshot merges with what is
// in memory, the reconciliation of tabs and selection after it, and the
// panel's read-only views (history, watch keys, busy queries).

#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"
#include "services/ai/conversations/ai_chat_records.h"
#include "services/ai/conversations/ai_chat_timestamp_helper.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/message/ai_chat_message_snapshot_cache.h"

#include <QDebug>
#include <QHashFunctions>

#include <algorithm>

namespace {

// Yields nullopt for a missing field, a value of another type and an invalid date alike, so the
// snapshot sort has one case for "no timestamp".
std::optional<QDateTime> updatedAtOf(const QVariantMap& document)
{
    const QVariant value = document.value(QStringLiteral("updatedAt"));
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return std::nullopt;
    return value.toDateTime();
}

// The pointer refers into the given list, so it holds only while that list lives unchanged. Null
// means that no chat has this id.
const ChatSessionModel* findIn(const QList<ChatSessionModel>& chats, const QString& chatId)
{
    for (const ChatSessionModel& chat : chats)
        if (chat.uid == chatId)
            return &chat;
    return nullptr;
}

} // namespace

// The QObject created here marks this object's lifetime. Callbacks hold a QPointer to it and
// return early once it has turned null.
AiAssistantChatList::AiAssistantChatList(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns)
    : m_host(host),
      m_chats(chats),
      m_turns(turns),
      m_context(std::make_unique<QObject>())
{
}

// Defined here because the header only forward-declares AppTimer, and the unique_ptr member needs
// the complete type to delete it.
AiAssistantChatList::~AiAssistantChatList() = default;

void AiAssistantChatList::setNeighbours(AiChatComposerSide* composer, AiChatUsageSide* usage,
                                        AiChatTranscriptSide* transcript, AiChatTurnWorkSide* turnWork)
{
    if (composer)
        m_composerSide = composer;
    if (usage)
        m_usageSide = usage;
    if (transcript)
        m_transcriptSide = transcript;
    if (turnWork)
        m_turnWorkSide = turnWork;
}

// --- Project load ----------------------------------------------------------

QString AiAssistantChatList::projectId() const
{
    return m_chats.sessionProjectId().value_or(QString());
}

void AiAssistantChatList::loadForProject()
{
    const std::optional<ProjectModel> project = m_host.selectedProject();
    const QString openProjectId = project ? project->uid : QString();
    // Set before the rest, so that projectId() already names the newly opened project for the
    // steps below. An empty project id counts as no project.
    m_chats.setSessionProjectId(openProjectId.isEmpty() ? std::nullopt : std::optional(openProjectId));
    // The old query ends before the list is emptied, so a late snapshot of the previous project
    // cannot fill it again.
    cancelChatsSubscription();
    m_transcriptSide->resetMessagePagination(true);
    m_chats.setChatList({});
    m_draftChatIds.clear();
    m_openChatTabIds = readPersistedOpenChatTabIds();
    m_lastPersistedOpenChatTabIds = m_openChatTabIds;
    m_allChatTabsClosed = readPersistedAllTabsClosed();
    m_chats.setSelectedChatId(
        AiChatOpenTabsRestoreHelper::selectedIdForOpenTabs(m_openChatTabIds, readPersistedSelectedChatId()));
    m_composerSide->resetAgentModes();
    m_chats.clearQuestionAnswers();
    m_chatsLoading = true;
    // Messages count as loading only if a chat was restored as selected; a blank id has no
    // transcript to wait for.
    m_chats.setMessagesLoading(!m_chats.selectedChatId().value_or(QString()).trimmed().isEmpty());
    m_transcriptSide->bumpTranscriptGeneration();
    m_usageSide->invalidateContextCaches();
    m_chats.messageDisplays().clear();
    m_chats.messageSnapshots().clear();
    maybeOpenDefaultChatOnFirstEntry();
    m_host.notifyUi();
    loadChats();
    // Without a path loadChats() returns before subscribing, so no snapshot would come to end the
    // loading state. It is ended here instead.
    if (m_chats.chatsPath().isEmpty())
        markChatsLoaded();
}

void AiAssistantChatList::cancelChatsSubscription()
{
    cancelEmptyChatsCacheFallback();
    // A failed query may already have queued its hand-over to the unordered one. Invalidating the
    // generation makes that deferred call do nothing, where it would otherwise subscribe again
    // after the cancel.
    m_chatsQuery.invalidate();
    m_chatsSubscription.reset();
}

// --- The live query --------------------------------------------------------

void AiAssistantChatList::loadChats()
{
    subscribeChats({QStringLiteral("updatedAt"), true, chatsQueryLimit}, QStringLiteral("_loadChats"),
                   [this](quint64 generation) {
                       // Handing over destroys the failed subscription: leave its
                       // callback first, and only while no newer query replaced it.
                       later([this, generation] {
                           if (m_chatsQuery.isCurrent(generation))
                               subscribeChatsWithoutOrder();
                       });
                   });
}

void AiAssistantChatList::subscribeChatsWithoutOrder()
{
    // The default options carry no order or limit; the sort in onChatsStreamDocs() puts the chats
    // in order. If this query fails as well there is no further fallback, so loading ends with
    // what is in memory.
    subscribeChats({}, QStringLiteral("_subscribeChatsWithoutOrder"), [this](quint64) { markChatsLoaded(); });
}

// Both queries start here and differ in options and in what follows a failure. The failure
// callback gets the generation of its own query, so it can tell whether a newer one has taken
// over.
void AiAssistantChatList::subscribeChats(const FirestoreStreamOptions& options, const QString& operation,
                                         std::function<void(quint64 generation)> onQueryFailed)
{
    const QString path = m_chats.chatsPath();
    if (path.isEmpty())
        return;
    // The old subscription goes before the new one starts, so two queries do not feed the list at
    // once. next() then makes hand-overs of earlier queries outdated.
    m_chatsSubscription.reset();
    const quint64 generation = m_chatsQuery.next();
    const QString prefix = QStringLiteral("ControllerAiAssistant.") + operation + QStringLiteral(": ");
    QPointer<QObject> alive(m_context.get());
    m_chatsSubscription = CRUDFirestore::streamDocumentSnapshots(
        path, options,
        [this, alive, prefix](const FirestoreSnapshotEvent& event) {
            if (!alive)
                return;
            // A failed snapshot is printed; the subscription stays for the next one.
            try {
                onChatsStreamDocs(event.documents, event.isFromCache);
            } catch (const std::exception& error) {
                qWarning().noquote() << prefix + ErrorText::of(error);
            }
        },
        [alive, prefix, generation, onQueryFailed = std::move(onQueryFailed)](const CRUDFirestore::StoreError& error) {
            if (!alive)
                return;
            qWarning().noquote() << prefix + error.toString();
            onQueryFailed(generation);
        },
        m_context.get());
}

// A snapshot takes one of three ways: an empty cached one during loading only arms the fallback,
// any other empty one clears all but the drafts, and one with documents replaces the stored part
// of the list.
void AiAssistantChatList::onChatsStreamDocs(const QList<QVariantMap>& documents, bool fromCache)
{
    if (documents.isEmpty()) {
        if (fromCache && m_chatsLoading) {
            // An empty cache is not trusted: the server or the fallback decides.
            scheduleEmptyChatsCacheFallback();
            return;
        }
        clearStaleOpenChatTabsForEmptyServer();
        reconcileActiveChat();
        maybeOpenDefaultChatOnFirstEntry();
        m_host.notifyUi();
        // A cached answer gets this far only if loading had already ended, so only a server answer
        // can have loading to finish.
        if (!fromCache)
            markChatsLoaded();
        return;
    }

    // Loading ends after a snapshot with documents, also when a step throws.
    struct LoadedOnExit {
        AiAssistantChatList* self;
        ~LoadedOnExit()
        {
            // An exception leaving a destructor would terminate the program, so it is caught and
            // printed here.
            try {
                self->markChatsLoaded();
            } catch (const std::exception& error) {
                qWarning().noquote() << "ControllerAiAssistant._markChatsLoaded: " + ErrorText::of(error);
            }
        }
    } loadedOnExit{this};

    // Documents have arrived, so the wait for an answer to an empty cache is over.
    cancelEmptyChatsCacheFallback();
    // Newest "updatedAt" first; documents without a timestamp go last.
    QList<QVariantMap> sorted = documents;
    // The sort is needed for the unordered query. Being stable, it leaves documents with equal
    // timestamps, and those without one, in the order they were delivered.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QVariantMap& a, const QVariantMap& b) {
        const std::optional<QDateTime> left = updatedAtOf(a);
        const std::optional<QDateTime> right = updatedAtOf(b);
        // If just one side has a timestamp, that side goes first. If neither has one, the last
        // line returns false both ways, which makes them equal as the sort requires.
        if (left.has_value() != right.has_value())
            return left.has_value();
        return left && *left > *right;
    });

    // Kept from before the replacement: the drafts are taken over from it, and the two preserve
    // methods look up newer local values in it.
    const QList<ChatSessionModel> previous = m_chats.chatList();
    QList<ChatSessionModel> stored;
    for (const QVariantMap& document : std::as_const(sorted)) {
        ChatSessionModel chat;
        try {
            chat = ChatSessionModel::fromMap(document);
        } catch (const std::exception& error) {
            // One bad document must not hold back everyone else's chats.
            qWarning().noquote() << "ControllerAiAssistant._onChatsStreamDocs: skipped chat \""
                                        + document.value(QStringLiteral("uid")).toString()
                                        + "\": " + ErrorText::of(error);
            continue;
        }
        if (chat.uid.isEmpty())
            continue;
        // Each step returns the chat as it is or a copy with one field replaced, so the local
        // budget and the local message time are decided independently.
        stored << preserveNewerLocalLastMessageAt(preserveNewerLocalContextBudget(chat, previous), previous);
    }

    QList<ChatSessionModel> next;
    for (const ChatSessionModel& chat : previous)
        if (m_draftChatIds.contains(chat.uid))
            next << chat;
    next << stored;
    m_chats.setChatList(next);

    for (const ChatSessionModel& chat : std::as_const(stored))
        m_usageSide->hydrateContextUsageFromChat(chat);
    // Tabs may be missing in memory although the user did not close them, for instance after the
    // cache fallback cleared them without saving. The stored ones are then read again, now that
    // chats are known.
    if (m_openChatTabIds.isEmpty() && !m_allChatTabsClosed)
        m_openChatTabIds << readPersistedOpenChatTabIds();
    // The tabs are settled first, because the turn ownership and the selection below are both
    // checked against the open tab ids.
    syncOpenChatTabs();
    reconcileActiveTurnOwnership();
    reconcileActiveChat();
    maybeOpenDefaultChatOnFirstEntry();
    m_host.notifyUi();
}

// The local budget wins when it differs and the local chat is not older. With a local update at
// 10:05, a snapshot from 10:04 or 10:05 keeps the local budget, and one from 10:06 brings its own.
ChatSessionModel AiAssistantChatList::preserveNewerLocalContextBudget(const ChatSessionModel& chat,
                                                                      const QList<ChatSessionModel>& previous) const
{
    const ChatSessionModel* local = findIn(previous, chat.uid);
    if (!local || local->contextTokenBudget == chat.contextTokenBudget || local->updatedAt < chat.updatedAt)
        return chat;
    return chat.copyWith({.contextTokenBudget = local->contextTokenBudget});
}

// The last message time does not move backwards. With 10:05 in memory, a snapshot saying 10:03 or
// nothing keeps 10:05, and one saying 10:07 is taken over.
ChatSessionModel AiAssistantChatList::preserveNewerLocalLastMessageAt(const ChatSessionModel& chat,
                                                                      const QList<ChatSessionModel>& previous) const
{
    const ChatSessionModel* local = findIn(previous, chat.uid);
    if (!local || !local->lastMessageAt || (chat.lastMessageAt && *chat.lastMessageAt >= *local->lastMessageAt))
        return chat;
    return chat.copyWith({.lastMessageAt = local->lastMessageAt});
}

void AiAssistantChatList::markLoadingUntilProjectLoad()
{
    if (m_chatsLoading)
        return;
    m_chatsLoading = true;
    m_host.notifyUiImmediate();
}

void AiAssistantChatList::markChatsLoaded()
{
    // Several paths end loading, so repeated calls must do nothing. The flag is cleared before the
    // first-entry rule runs, because no chat is created while the list is loading.
    if (!m_chatsLoading)
        return;
    m_chatsLoading = false;
    maybeOpenDefaultChatOnFirstEntry();
    m_host.notifyUi();
}

void AiAssistantChatList::scheduleEmptyChatsCacheFallback()
{
    // Further empty cached snapshots do not restart the wait: the two seconds count from the first
    // one.
    if (m_emptyChatsCacheFallbackTimer)
        return;
    m_emptyChatsCacheFallbackTimer = AppClock::instance().createTimer();
    QPointer<QObject> alive(m_context.get());
    m_emptyChatsCacheFallbackTimer->start(emptyChatsCacheFallback, false, [this, alive] {
        if (!alive)
            return;
        // The timer is destroyed after its callback has returned.
        later([this] { m_emptyChatsCacheFallbackTimer.reset(); });
        // Loading may have ended in the meantime through another path; the tabs must then stay as
        // they are.
        if (!m_chatsLoading)
            return;
        // The cache may simply be cold: the stored tabs stay for the next start.
        clearStaleOpenChatTabsForEmptyServer(false);
        reconcileActiveChat();
        markChatsLoaded();
        m_host.notifyUi();
    });
}

void AiAssistantChatList::cancelEmptyChatsCacheFallback()
{
    if (!m_emptyChatsCacheFallbackTimer)
        return;
    m_emptyChatsCacheFallbackTimer->stop();
    m_emptyChatsCacheFallbackTimer.reset();
}

// Only drafts survive, in the tabs as well as in the list, since they exist in memory alone and an
// empty collection says nothing about them. With persist false the stored tabs are left untouched.
void AiAssistantChatList::clearStaleOpenChatTabsForEmptyServer(bool persist)
{
    const QSet<QString> drafts = m_draftChatIds;
    const qsizetype before = m_openChatTabIds.size();
    m_openChatTabIds.removeIf([&](const QString& id) { return !drafts.contains(id); });
    if (persist && m_openChatTabIds.size() < before)
        persistOpenChatTabIds();
    QList<ChatSessionModel> kept;
    for (const ChatSessionModel& chat : m_chats.chatList())
        if (drafts.contains(chat.uid))
            kept << chat;
    m_chats.setChatList(kept);
    m_chats.messageSnapshots().clear();
    m_chats.messageDisplays().clear();
    // A selected draft is still there after the clearing, so its pagination stays. For any other
    // selection it starts over.
    const std::optional<QString>& selected = m_chats.selectedChatId();
    if (!selected || !drafts.contains(*selected))
        m_transcriptSide->resetMessagePagination(true);
}

// Brings the selection in line with the open tabs: without tabs nothing stays selected, and a
// selection whose tab or chat is gone moves to the first tab.
void AiAssistantChatList::reconcileActiveChat()
{
    if (m_openChatTabIds.isEmpty()) {
        if (m_chats.selectedChatId() || !m_chats.messages().isEmpty())
            detachActiveChat();
        return;
    }
    markAllOpenTabsClosed(false);
    removeMissingAndDuplicateTabs();
    // Checked a second time because the removal above may have taken the last tab, and first()
    // below needs a list that is not empty.
    if (m_openChatTabIds.isEmpty()) {
        detachActiveChat();
        return;
    }
    persistOpenChatTabIds();
    const std::optional<QString> previous = m_chats.selectedChatId();
    if (!previous || !m_openChatTabIds.contains(*previous) || !hasChat(*previous)) {
        // The composer text is stashed under the old chat before the new chat's draft is applied,
        // which would otherwise replace it.
        if (previous)
            m_composerSide->stashComposerDraftForChat(*previous);
        m_chats.setSelectedChatId(m_openChatTabIds.first());
        m_composerSide->applyComposerDraftForChat(m_openChatTabIds.first());
        persistSelectedChatId();
    }
    const QString selected = m_chats.selectedChatId().value_or(QString());
    m_transcriptSide->hydrateConversationEditedFiles(selected);
    m_composerSide->applyAgentModeForChat(selected);
    if (selected.isEmpty())
        return;
    const bool changed = previous != m_chats.selectedChatId();
    // Messages are requested when none are shown or those shown belong to another chat. The last
    // two conditions keep repeated snapshots from starting a second load, or from reloading a chat
    // known to be empty.
    const bool needsMessages = !isDraft(selected)
                               && (m_chats.messages().isEmpty()
                                   || !m_transcriptSide->visibleTranscriptMatchesSelectedChat())
                               && !m_transcriptSide->isTranscriptLoadRunning(selected)
                               && !m_transcriptSide->isCloudTranscriptKnownEmpty(selected);
    if (changed || needsMessages)
        m_transcriptSide->loadMessagesForSelectedChat();
}

// Drops the queued prompts of the active chat when its tab is no longer open. A session that is
// still busy keeps its queue, and a later snapshot checks again.
void AiAssistantChatList::reconcileActiveTurnOwnership()
{
    const std::optional<QString> active = activeChatSessionId();
    if (!active || active->isEmpty() || m_openChatTabIds.contains(*active))
        return;
    const AiActiveTurnSession* session = m_turns.findTurn(*active);
    if (session && session->isBusy())
        return;
    if (m_turnWorkSide->dropPromptQueue(*active))
        m_turnWorkSide->markPromptQueuesChanged();
}

// --- What the panel reads --------------------------------------------------

bool AiAssistantChatList::isChatsLoading() const
{
    return m_chatsLoading || hasPersistedOpenTabsPendingHydration();
}

bool AiAssistantChatList::isAnyChatStreaming() const
{
    for (const QString& chatId : m_turns.turnKeys())
        if (const AiActiveTurnSession* session = m_turns.findTurn(chatId); session && session->isStreaming())
            return true;
    return false;
}

QList<ChatSessionModel> AiAssistantChatList::chatHistorySessions() const
{
    return AiChatTimestampHelper::sortedHistorySessions(
        m_draftChatIds, [this](const QString& chatId) { return m_chats.lastKnownMessageAt(chatId); },
        m_chats.chatList());
}

// The hash is chained in list order, so a changed order alters it as well as a changed chat.
// Drafts are left out, as the history does not list them.
size_t AiAssistantChatList::chatHistoryStatusWatchKey() const
{
    size_t key = 0;
    for (const ChatSessionModel& chat : m_chats.chatList()) {
        if (isDraft(chat.uid))
            continue;
        // The -1 for "no message" is also a real time, one millisecond before the epoch, so
        // has_value() goes into the hash separately.
        const qint64 lastMs = chat.lastMessageAt ? chat.lastMessageAt->toMSecsSinceEpoch() : -1;
        key = qHashMulti(key, chat.uid, chat.lastMessageAt.has_value(), lastMs, isChatSessionBusy(chat.uid),
                         m_turns.queuedPromptCount(chat.uid));
    }
    return key;
}

// --- Busy and active chats -------------------------------------------------

bool AiAssistantChatList::isTurnBusy(const QString& chatId) const
{
    const AiActiveTurnSession* session = m_turns.findTurn(chatId);
    return (session && session->isBusy()) || m_turns.queuedPromptCount(chatId) > 0;
}

bool AiAssistantChatList::isChatSessionBusy(const QString& chatId) const
{
    // The queue is checked before the session, since a chat can have prompts waiting without
    // having a session.
    if (m_turns.isProcessingPromptQueue(chatId) || m_turns.queuedPromptCount(chatId) > 0)
        return true;
    const AiActiveTurnSession* session = m_turns.findTurn(chatId);
    return session && (session->isStreaming() || session->isActiveTurn() || session->agentTurnCompleter().has_value());
}

// The selected chat comes first if it is busy, then the first busy session, then the first listed
// chat with queued prompts. With A selected but idle, B only queued and C busy, the result is C,
// even if B is listed before it.
std::optional<QString> AiAssistantChatList::activeChatSessionId() const
{
    const std::optional<QString>& selected = m_chats.selectedChatId();
    if (selected && !selected->isEmpty() && isTurnBusy(*selected))
        return selected;
    for (const QString& chatId : m_turns.turnKeys())
        if (const AiActiveTurnSession* session = m_turns.findTurn(chatId); session && session->isBusy())
            return chatId;
    // The queues keep no creation order yet: the chat list's order stands in.
    QStringList queued;
    for (const ChatSessionModel& chat : m_chats.chatList())
        if (m_turns.queuedPromptCount(chat.uid) > 0)
            queued << chat.uid;
    if (!queued.isEmpty())
        return queued.first();
    return std::nullopt;
}
