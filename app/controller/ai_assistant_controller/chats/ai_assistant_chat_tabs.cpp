// Selecting a chat, local draft chats and their first write, the open tabs
// and their storage per project, closing and reordering tabs, the tab strip,
// and the rule that opens a default chat on the first entry into a project.

#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "infra/locale/get_storage_helper.h"
#include "services/ai/display/ai_chat_display_titles.h"
#include "services/ai/conversations/ai_chat_records.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "services/scrivel/frame_scheduler.h"
#include "infra/async/event_loop_yield.h"

#include <QDebug>
#include <QHashFunctions>
#include <QUuid>

#include <algorithm>

// --- Selection -------------------------------------------------------------

void AiAssistantChatList::selectChat(QString chatId)
{
    if (chatId.isEmpty())
        return;
    // The tab is added before anything else, so every selected chat has an open tab. The result
    // matters only when the chat is already selected, because a real switch notifies the UI
    // anyway.
    const bool tabAdded = openChatTab(chatId);
    // The order of the tests matters: a draft that already has a message snapshot counts as
    // memory, not emptyDraft. Only a stored chat without a snapshot needs a restore.
    const auto paintKind = [&] {
        if (m_chats.messageSnapshots().contains(chatId))
            return AiChatSessionPaintKind::memory;
        return isDraft(chatId) ? AiChatSessionPaintKind::emptyDraft : AiChatSessionPaintKind::needsRestore;
    };

    // Reselecting the current chat must not go through the stash and restore below, so it only
    // repairs a transcript that belongs to another chat, or redraws the strip if a tab was just
    // added.
    if (m_chats.selectedChatId() == chatId) {
        if (!m_transcriptSide->visibleTranscriptMatchesSelectedChat()) {
            m_transcriptSide->bumpTranscriptGeneration();
            m_transcriptSide->resetMessagePagination(true);
            if (!isDraft(chatId))
                m_chats.setMessagesLoading(true);
            m_transcriptSide->restoreMessageSnapshotForChat(chatId, true);
            m_host.notifyUiImmediate();
            m_transcriptSide->scheduleTranscriptHydrateAfterChrome(chatId, paintKind());
        } else if (tabAdded) {
            m_host.notifyUi();
        }
        return;
    }

    // Everything is stashed while the previous chat is still the selected one. After
    // setSelectedChatId and applyComposerDraftForChat, the live composer and chip belong to the
    // new chat, and stashing then would file them under the wrong id.
    const QString previous = m_chats.selectedChatId().value_or(QString());
    if (!previous.isEmpty()) {
        m_composerSide->cancelQueuedPromptEditForChat(previous);
        m_composerSide->stashComposerDraftForChat(previous);
        m_usageSide->stashUsageChipForChat(previous);
        m_transcriptSide->stashVisibleTranscriptInMemory(previous);
    }
    // Stays true until the post-frame callback at the end of this method, so it covers the whole
    // switch and the first frame after it.
    m_chatSwitchInProgress = true;
    // Evaluated once, so the hydrate flag, the switch below and the scheduled hydrate all act on
    // the same answer even if the restore changes the snapshot cache in between.
    const AiChatSessionPaintKind kind = paintKind();

    m_chats.setSelectedChatId(chatId);
    // A tab id can exist without a listed chat, for instance one restored from storage, so the
    // lookup is checked before it is dereferenced.
    if (hasChat(chatId))
        m_usageSide->hydrateContextUsageFromChat(*m_chats.chatSessionById(chatId));
    m_composerSide->applyComposerDraftForChat(chatId);
    m_composerSide->applyAgentModeForChat(chatId);
    m_transcriptSide->bumpTranscriptGeneration();
    if (kind == AiChatSessionPaintKind::needsRestore)
        m_transcriptSide->beginTranscriptHydrate();
    else
        m_transcriptSide->clearTranscriptHydrateActive();

    m_chats.setLocalHydrateInProgress(false);
    // Only needsRestore leaves the loading state on, since its messages are still to come. A
    // memory chat gets its snapshot and usage chip back at once, and an empty draft has nothing to
    // restore.
    switch (kind) {
    case AiChatSessionPaintKind::memory:
        m_transcriptSide->resetMessagePagination(false);
        m_chats.setMessagesLoading(false);
        m_transcriptSide->restoreMessageSnapshotForChat(chatId, false);
        m_usageSide->restoreUsageChipForChat(chatId);
        break;
    case AiChatSessionPaintKind::emptyDraft:
        m_transcriptSide->resetMessagePagination(true);
        m_chats.setMessagesLoading(false);
        m_usageSide->clearUsageChipIfViewingEmptyChat();
        break;
    case AiChatSessionPaintKind::needsRestore:
        m_transcriptSide->resetMessagePagination(true);
        m_chats.setMessagesLoading(true);
        m_usageSide->clearUsageChipIfViewingEmptyChat();
        m_transcriptSide->restoreMessageSnapshotForChat(chatId, true);
        break;
    }

    // By the time this runs the user may have moved on to another chat, so the id is compared with
    // the selection again before any work is done.
    later([this, chatId] {
        if (m_chats.selectedChatId() == chatId)
            m_transcriptSide->hydrateConversationEditedFiles(chatId);
    });
    // The new chat's parses go before those queued for the chat just left.
    later([this] { m_chats.messageDisplays().deprioritizeQueuedParses(); });
    persistSelectedChatId();
    m_host.notifyUiImmediate();
    if (!previous.isEmpty())
        later([this, previous] { m_transcriptSide->debouncePersistCachedTranscript(previous); });
    m_transcriptSide->scheduleTranscriptHydrateAfterChrome(chatId, kind);
    afterNextFrame([this] { m_chatSwitchInProgress = false; });
}

bool AiAssistantChatList::isSelectedChatDraft() const
{
    const std::optional<QString>& selected = m_chats.selectedChatId();
    return selected && !selected->isEmpty() && isDraft(*selected);
}

// --- Drafts ----------------------------------------------------------------

std::optional<QString> AiAssistantChatList::createChat(std::optional<QString> title)
{
    if (isChatsLoading())
        return std::nullopt;
    // The default title is numbered from the current list plus one, and drafts count because they
    // sit in the same list: with three chats listed, the new one gets index 4.
    const QString chosen =
        title.value_or(AiChatDisplayTitles::defaultChatTitleForIndex(int(m_chats.chatList().size()) + 1));
    return createLocalDraftChat(chosen);
}

std::optional<QString> AiAssistantChatList::createLocalDraftChat(const QString& title)
{
    // A draft needs both a project to belong to and a path for its later write, so without either
    // nothing is created and the caller gets nullopt.
    const std::optional<ProjectModel> project = m_host.selectedProject();
    if (m_chats.chatsPath().isEmpty() || !project)
        return std::nullopt;
    const QDateTime now = AppClock::instance().nowUtc().toLocalTime();
    ChatSessionModel draft;
    // The id is made locally and persistDraftChat later uses it as the document id, so tabs,
    // snapshots and selection keep their key when the draft becomes a stored chat.
    draft.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    draft.projectId = project->uid;
    draft.title = title;
    draft.contextTokenBudget = m_usageSide->defaultContextBudgetForCurrentModel();
    draft.agentModeId = m_composerSide->preferredAgentModeId();
    draft.createdAt = now;
    draft.updatedAt = now;

    // The id must be marked as a draft before selectChat runs. Otherwise paintKind would answer
    // needsRestore and the new chat would show as loading messages that do not exist.
    m_draftChatIds.insert(draft.uid);
    QList<ChatSessionModel> next{draft};
    for (const ChatSessionModel& chat : m_chats.chatList())
        if (chat.uid != draft.uid)
            next << chat;
    // The list is set before selection because selectChat looks the session up there, and the tab
    // strip skips ids that have no session.
    m_chats.setChatList(next);
    // Done before selectChat, which stashes the composer for the chat being left and then applies
    // the draft kept for the new one.
    m_composerSide->carryLiveComposerDraftToChat(draft.uid);
    selectChat(draft.uid);
    return draft.uid;
}

QCoro::Task<bool> AiAssistantChatList::persistDraftChat(QString chatId)
{
    // An id outside the draft set returns true without a write. That holds for stored chats and
    // also for a draft whose write is still under way, because its mark is removed before the
    // wait.
    if (!isDraft(chatId))
        co_return true;
    const ChatSessionModel* chat = m_chats.chatSessionById(chatId);
    if (!chat) {
        m_draftChatIds.remove(chatId);
        co_return false;
    }
    // The document and path are copied out before the coroutine suspends. The chat list can be
    // replaced while the write runs, so the chat pointer is not used after this point.
    const QVariantMap document = chat->toMap();
    const QString path = m_chats.chatsPath();
    // The chat stops being a draft as soon as the write starts, so closing its tab meanwhile takes
    // the stored-chat route and keeps it in the list. A failure puts the mark back.
    m_draftChatIds.remove(chatId);
    // This object may be destroyed during the wait. The pointer turns null with m_context, and
    // after the wait members are touched only if it is still set.
    QPointer<QObject> alive(m_context.get());
    QString failure;
    // A thrown exception and a missing document id both end up as failure text, so an empty string
    // means the write succeeded.
    try {
        auto write = CRUDFirestore::setDocument(path, document, chatId, false);
        const std::optional<QString> written = co_await write;
        if (!written)
            failure = QStringLiteral("the document store gave no document id");
    } catch (const std::exception& error) {
        failure = ErrorText::of(error);
    }
    if (failure.isEmpty())
        co_return true;
    if (alive)
        m_draftChatIds.insert(chatId);
    qWarning().noquote() << "ControllerAiAssistant._persistDraftChat: " + failure;
    co_return false;
}

void AiAssistantChatList::discardEmptyDraft(const QString& chatId, int index, bool wasSelected)
{
    // Unlike closing a stored chat, this removes the session itself from the list, along with its
    // composer draft and backfill state, since no stored copy exists to reopen.
    m_draftChatIds.remove(chatId);
    m_turnWorkSide->forgetArtifactBackfill(chatId);
    m_composerSide->removeComposerDraftForChat(chatId);
    QList<ChatSessionModel> kept = m_chats.chatList();
    kept.removeIf([&](const ChatSessionModel& chat) { return chat.uid == chatId; });
    m_chats.setChatList(kept);
    m_openChatTabIds.removeAll(chatId);
    persistOpenChatTabIds();
    if (wasSelected && !m_openChatTabIds.isEmpty()) {
        // The discarded draft is no chat to stash a draft, chip or transcript for.
        m_chats.setSelectedChatId(std::nullopt);
        // The index is where the tab stood before removal, so it now points at the right-hand
        // neighbour. Closing D in A, D, B selects B at index 1; closing D in A, B, D gives min(2,
        // 1) = 1, again B.
        selectChat(m_openChatTabIds.at(std::min<qsizetype>(index, m_openChatTabIds.size() - 1)));
        return;
    }
    // Reached only when the selected draft was the last tab. It resets the view much as
    // detachActiveChat does, but stashes nothing for the discarded id.
    if (wasSelected) {
        m_chats.setSelectedChatId(std::nullopt);
        markAllOpenTabsClosed(true);
        m_transcriptSide->resetMessagePagination(true);
        m_chats.clearQuestionAnswers();
        m_composerSide->clearLiveComposerDraft();
        m_usageSide->clearUsageChipIfViewingEmptyChat();
        persistSelectedChatId();
    }
    m_host.notifyUiImmediate();
}

// --- Tabs ------------------------------------------------------------------

QList<ChatSessionModel> AiAssistantChatList::openChatTabs() const
{
    QList<ChatSessionModel> tabs;
    // Ids whose chat is not listed are skipped but stay in m_openChatTabIds, so the result can be
    // shorter than the id list and its positions need not match it.
    for (const QString& id : m_openChatTabIds)
        if (const ChatSessionModel* chat = m_chats.chatSessionById(id))
            tabs << *chat;
    return tabs;
}

bool AiAssistantChatList::openChatTab(const QString& chatId)
{
    if (chatId.isEmpty() || m_openChatTabIds.contains(chatId))
        return false;
    m_openChatTabIds << chatId;
    // Opening any tab cancels the every-tab-closed state, which firstEntryAction would otherwise
    // take as a reason to use up the default-chat rule.
    markAllOpenTabsClosed(false);
    persistOpenChatTabIds();
    return true;
}

void AiAssistantChatList::removeMissingAndDuplicateTabs()
{
    // Keeps the first occurrence and the order: A, B, A, X with X not listed becomes A, B.
    QStringList kept;
    for (const QString& id : std::as_const(m_openChatTabIds))
        if (hasChat(id) && !kept.contains(id))
            kept << id;
    m_openChatTabIds = kept;
}

void AiAssistantChatList::syncOpenChatTabs()
{
    // Call this only once the chats are listed. Against an empty chat list every tab counts as
    // missing, and the emptied list would then be saved over the stored one.
    removeMissingAndDuplicateTabs();
    m_turnWorkSide->prunePromptQueuesForClosedTabs(m_openChatTabIds);
    persistOpenChatTabIds();
}

void AiAssistantChatList::reorderOpenChatTabs(int from, int to)
{
    const int count = int(m_openChatTabIds.size());
    if (from < 0 || to < 0 || from >= count || to >= count || from == to)
        return;
    // The target is the position after removal. Moving 0 to 2 in A, B, C first leaves B, C and
    // then inserts at 2, giving B, C, A. Since to is below the old count, the insert position is
    // always valid.
    const QString id = m_openChatTabIds.takeAt(from);
    m_openChatTabIds.insert(to, id);
    persistOpenChatTabIds();
    m_host.notifyUi();
}

void AiAssistantChatList::closeChatTab(QString chatId)
{
    const qsizetype index = m_openChatTabIds.indexOf(chatId);
    if (index < 0)
        return;
    // Read before any branch runs, because the branches change both the selection and the tab
    // list.
    const bool wasSelected = m_chats.selectedChatId() == chatId;
    if (isDraft(chatId)) {
        discardEmptyDraft(chatId, int(index), wasSelected);
    } else if (wasSelected && m_openChatTabIds.size() == 1) {
        // The last selected tab has no neighbour to move to, so the chat is detached and the
        // closed state is recorded, which keeps the default chat from being opened again on entry.
        m_openChatTabIds.removeAt(index);
        persistOpenChatTabIds();
        markAllOpenTabsClosed(true);
        detachActiveChat();
        m_host.notifyUiImmediate();
    } else {
        m_openChatTabIds.removeAt(index);
        persistOpenChatTabIds();
        // The closed chat is still the selected one here, so selectChat stashes its composer, chip
        // and transcript before moving to the neighbour, picked by the same clamped index as for
        // drafts.
        if (wasSelected)
            selectChat(m_openChatTabIds.at(std::min(index, m_openChatTabIds.size() - 1)));
        else
            m_host.notifyUiImmediate();
    }
    // A closed chat that is not busy loses its queued prompts.
    afterNextFrame([this] { reconcileActiveTurnOwnership(); });
}

void AiAssistantChatList::detachActiveChat()
{
    const QString selected = m_chats.selectedChatId().value_or(QString());
    // The stashes need the old id and the live state, so they come before the selection and
    // composer are cleared.
    if (!selected.isEmpty()) {
        m_chats.storeMessageSnapshotForChat(selected, false);
        m_usageSide->stashUsageChipForChat(selected);
        m_composerSide->stashComposerDraftForChat(selected);
    }
    m_chats.setSelectedChatId(std::nullopt);
    m_composerSide->resetAgentModes();
    m_chats.setMessagesLoading(false);
    m_transcriptSide->resetMessagePagination(true);
    m_chats.clearQuestionAnswers();
    m_composerSide->clearLiveComposerDraft();
    // The selection is already empty at this point, so this removes the stored key instead of
    // writing an id.
    persistSelectedChatId();
    m_usageSide->clearUsageChipIfViewingEmptyChat();
    m_usageSide->invalidateContextCaches();
}

bool AiAssistantChatList::hasLiveDraftChatTab() const
{
    return std::any_of(m_openChatTabIds.cbegin(), m_openChatTabIds.cend(),
                       [&](const QString& id) { return isDraft(id); });
}

bool AiAssistantChatList::hasLiveOpenChatSession() const
{
    // Counts only tabs whose chat is stored and listed. Drafts do not count, nor do restored ids
    // whose chats have not arrived yet.
    return std::any_of(m_openChatTabIds.cbegin(), m_openChatTabIds.cend(),
                       [&](const QString& id) { return !id.isEmpty() && !isDraft(id) && hasChat(id); });
}

bool AiAssistantChatList::hasChat(const QString& chatId) const
{
    return m_chats.chatSessionById(chatId) != nullptr;
}

// --- The tab strip ---------------------------------------------------------

QList<AiChatTabStripEntry> AiAssistantChatList::chatTabStripEntries() const
{
    QList<AiChatTabStripEntry> entries;
    for (const QString& id : m_openChatTabIds) {
        const ChatSessionModel* chat = m_chats.chatSessionById(id);
        if (!chat)
            continue;
        const bool busy = isChatSessionBusy(id);
        // The fourth value is true only for an idle chat that is not a draft. chatTabStripWatchKey
        // repeats the same expression, so change both together.
        entries << AiChatTabStripEntry{id, busy, m_turnWorkSide->worktreeIsolatedForChat(id),
                                       !id.isEmpty() && !busy && !isDraft(id),
                                       AiChatDisplayTitles::displayTabTitle(chat->title)};
    }
    return entries;
}

std::pair<size_t, std::optional<QString>> AiAssistantChatList::chatTabStripWatchKey() const
{
    // Folds in everything the strip entries are built from, chaining the key so that tab order
    // counts too. A new input to chatTabStripEntries must be added here as well, or a change in it
    // leaves the key as it was. The selected id is returned beside the hash and so is compared
    // exactly.
    size_t key = 0;
    for (const QString& id : m_openChatTabIds) {
        const ChatSessionModel* chat = m_chats.chatSessionById(id);
        const bool busy = isChatSessionBusy(id);
        key = qHashMulti(key, id, chat != nullptr, chat ? chat->title : QString(), busy,
                         m_turnWorkSide->worktreeIsolatedForChat(id), !id.isEmpty() && !busy && !isDraft(id));
    }
    return {key, m_chats.selectedChatId()};
}

// --- Stored tabs, selection and the every-tab-closed flag -----------------

QString AiAssistantChatList::storageProjectId() const
{
    // An empty result means no project is selected; the persist methods then write nothing and the
    // read methods return their empty default.
    const std::optional<ProjectModel> project = m_host.selectedProject();
    return project ? project->uid : QString();
}

void AiAssistantChatList::persistOpenChatTabIds()
{
    const QString projectId = storageProjectId();
    // Comparing with the last saved list makes repeated calls cheap, so callers can persist after
    // every change without checking for one.
    if (projectId.isEmpty() || m_openChatTabIds == m_lastPersistedOpenChatTabIds)
        return;
    m_lastPersistedOpenChatTabIds = m_openChatTabIds;
    // The key and the ids are captured by value now, so a project switch before the deferred write
    // runs cannot send these tabs to the other project's key.
    later([key = openTabsKeyPrefix + projectId, ids = m_openChatTabIds] {
        appContainer().read(localKeyValueStore).setByKey(key, QVariantList(ids.cbegin(), ids.cend()));
    });
}

void AiAssistantChatList::persistSelectedChatId()
{
    const QString projectId = storageProjectId();
    if (projectId.isEmpty())
        return;
    later([key = selectedChatKeyPrefix + projectId, selected = m_chats.selectedChatId().value_or(QString())] {
        GetStorageHelper& storage = appContainer().read(localKeyValueStore);
        // No selection is stored as a missing key, which readPersistedSelectedChatId reports as
        // nullopt.
        if (!selected.isEmpty())
            storage.setByKey(key, selected);
        else
            storage.getStorage().remove(key);
    });
}

void AiAssistantChatList::markAllOpenTabsClosed(bool closed)
{
    // openChatTab passes false for each new tab, so storage is touched only when the flag really
    // changes.
    if (closed == m_allChatTabsClosed)
        return;
    m_allChatTabsClosed = closed;
    persistAllTabsClosed();
}

void AiAssistantChatList::persistAllTabsClosed()
{
    const QString projectId = storageProjectId();
    if (projectId.isEmpty())
        return;
    later([key = allTabsClosedKeyPrefix + projectId, closed = m_allChatTabsClosed] {
        GetStorageHelper& storage = appContainer().read(localKeyValueStore);
        // False is stored as a missing key; readPersistedAllTabsClosed reads anything but a stored
        // true as false.
        if (closed)
            storage.setByKey(key, true);
        else
            storage.getStorage().remove(key);
    });
}

QStringList AiAssistantChatList::readPersistedOpenChatTabIds() const
{
    const QString projectId = storageProjectId();
    if (projectId.isEmpty())
        return {};
    const QVariant stored = appContainer().read(localKeyValueStore).getByKey(openTabsKeyPrefix + projectId);
    // Both list types are accepted, and toList converts a string list. Any other type is treated
    // as no saved tabs.
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList)
        return {};
    QStringList ids;
    for (const QVariant& element : stored.toList()) {
        // Entries that are not strings, are empty or repeat an earlier id are dropped: "a", 5, "",
        // "a", "b" gives "a", "b".
        if (element.typeId() != QMetaType::QString)
            continue;
        const QString id = element.toString();
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    }
    return ids;
}

std::optional<QString> AiAssistantChatList::readPersistedSelectedChatId() const
{
    const QString projectId = storageProjectId();
    if (projectId.isEmpty())
        return std::nullopt;
    const QVariant stored = appContainer().read(localKeyValueStore).getByKey(selectedChatKeyPrefix + projectId);
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    return stored.toString();
}

bool AiAssistantChatList::readPersistedAllTabsClosed() const
{
    const QString projectId = storageProjectId();
    if (projectId.isEmpty())
        return false;
    const QVariant stored = appContainer().read(localKeyValueStore).getByKey(allTabsClosedKeyPrefix + projectId);
    // The stored value must be a real bool. A string such as "true" would convert with toBool, but
    // the type test rejects it.
    return stored.typeId() == QMetaType::Bool && stored.toBool();
}

// --- Session reset and reload ----------------------------------------------

void AiAssistantChatList::clearForSessionReset()
{
    // Clears memory only and leaves storage alone. Both tab lists are emptied together, so a
    // persist call before the next restore sees no change and does not write an empty list over
    // the saved tabs.
    m_draftChatIds.clear();
    m_openChatTabIds.clear();
    m_lastPersistedOpenChatTabIds.clear();
    m_allChatTabsClosed = false;
    m_chatsLoading = true;
}

void AiAssistantChatList::restorePersistedTabsForReload()
{
    m_chatsLoading = true;
    // Tabs already open in memory win over the stored ones, and the closed flag is then left as it
    // is too.
    if (!m_openChatTabIds.isEmpty())
        return;
    m_openChatTabIds = readPersistedOpenChatTabIds();
    m_allChatTabsClosed = readPersistedAllTabsClosed();
    // What was just read becomes the baseline, so the next persist writes only if the tabs have
    // changed since.
    m_lastPersistedOpenChatTabIds = m_openChatTabIds;
}

// --- First entry into a new project ----------------------------------------

void AiAssistantChatList::armOpenDefaultChatOnFirstEntry(const QString& projectId)
{
    const QString id = projectId.trimmed();
    if (id.isEmpty())
        return;
    // The set makes the rule hold at once in this session, while the stored flag carries it over a
    // restart. If the write fails, the error is logged and the rule still holds in memory.
    m_openDefaultChatOnFirstEntryProjectIds.insert(id);
    appContainer().read(localKeyValueStore).getStorage().write(
        AiChatFirstEntryHelper::storageKey(id), true, [](const std::exception_ptr& error) {
            qWarning().noquote() << "ControllerAiAssistant.armOpenDefaultChatOnFirstEntry: " + ErrorText::of(error);
        });
}

bool AiAssistantChatList::isOpenDefaultChatOnFirstEntryPending(const QString& projectId) const
{
    // The id is matched as given, while arming stores it trimmed, so callers must trim first, as
    // firstEntryAction does.
    if (m_openDefaultChatOnFirstEntryProjectIds.contains(projectId))
        return true;
    const QVariant stored = appContainer().read(localKeyValueStore).getByKey(AiChatFirstEntryHelper::storageKey(projectId));
    return stored.typeId() == QMetaType::Bool && stored.toBool();
}

void AiAssistantChatList::consumeOpenDefaultChatOnFirstEntry(const QString& projectId)
{
    const QString id = projectId.trimmed();
    // Either the set or the stored flag is enough to keep the rule pending, so both have to go.
    m_openDefaultChatOnFirstEntryProjectIds.remove(id);
    appContainer().read(localKeyValueStore).getStorage().remove(
        AiChatFirstEntryHelper::storageKey(id), [](const std::exception_ptr& error) {
            qWarning().noquote() << "ControllerAiAssistant._consumeOpenDefaultChatOnFirstEntry: "
                                        + ErrorText::of(error);
        });
}

AiChatFirstEntryAction AiAssistantChatList::firstEntryAction() const
{
    const QString loaded = projectId().trimmed();
    if (loaded.isEmpty() || !isOpenDefaultChatOnFirstEntryPending(loaded))
        return AiChatFirstEntryAction::none;
    // Without a chats path createLocalDraftChat would return nullopt, so the decision is left to a
    // later call.
    if (m_chats.chatsPath().isEmpty())
        return AiChatFirstEntryAction::wait;
    // The rule has served its purpose once a stored chat is open, or once the user has closed
    // every tab and should not have one forced open.
    if (m_allChatTabsClosed || hasLiveOpenChatSession())
        return AiChatFirstEntryAction::consume;
    // An open draft needs no second one, but the rule is not used up, because the draft may never
    // be written.
    if (hasLiveDraftChatTab())
        return AiChatFirstEntryAction::none;
    if (!m_openChatTabIds.isEmpty())
        return AiChatFirstEntryAction::wait; // restored tabs whose chats have not arrived
    return AiChatFirstEntryAction::open;
}

void AiAssistantChatList::maybeOpenDefaultChatOnFirstEntry()
{
    // Nothing here schedules another try. After none or wait the rule stays armed, and the next
    // call judges the state afresh.
    switch (firstEntryAction()) {
    case AiChatFirstEntryAction::none:
    case AiChatFirstEntryAction::wait:
        return;
    case AiChatFirstEntryAction::consume:
        consumeOpenDefaultChatOnFirstEntry(projectId());
        return;
    // Goes straight to createLocalDraftChat, so createChat's refusal while chats are loading does
    // not apply. The new draft gets a tab, so the next call finds it and answers none instead of
    // opening another.
    case AiChatFirstEntryAction::open: {
        // The rule stays armed until a stored chat is open or every tab was closed.
        auto created =
            createLocalDraftChat(AiChatDisplayTitles::defaultChatTitleForIndex(int(m_chats.chatList().size()) + 1));
        Q_UNUSED(created);
        return;
    }
    }
}

// --- Deferred work ---------------------------------------------------------

void AiAssistantChatList::later(std::function<void()> call)
{
    // The call runs after the caller has returned, so callers capture ids by value and recheck any
    // state that may have moved on.
    runAfterCurrentWork(m_context.get(), std::move(call));
}

void AiAssistantChatList::afterNextFrame(std::function<void()> call)
{
    // The scheduler is a shared instance that can outlive this object. Once m_context is gone the
    // pointer is null and the callback is dropped, which protects the this captured by callers.
    QPointer<QObject> alive(m_context.get());
    FrameScheduler::instance().addPostFrameCallback([alive, call = std::move(call)] {
        if (alive)
            call();
    });
}
