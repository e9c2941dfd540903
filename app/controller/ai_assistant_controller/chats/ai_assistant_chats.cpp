// The chat list, the visible transcript and its local layers (message cache,
// first-paint record, transcript file), question answers and last-message times.

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_paths.h"
#include "infra/clock/app_clock.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/ai/display/ai_chat_display_helpers.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/ai/conversations/ai_chat_timestamp_helper.h"
#include "services/message/ai_chat_first_paint_store.h"
#include "services/message/ai_chat_local_transcript_store.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "services/ai/conversations/ai_chat_transcript_restore_helper.h"
#include "infra/locale/get_storage_helper.h"

#include <QSet>

// Holds the open project's chat state in memory and passes transcripts on to the local layers. A
// stored list goes through persistLocalTranscript(), which asks the memory cache's current copy
// first, then updates the cache, the first-paint record and, with a session project, the
// transcript file. While m_localHydrateInProgress is set, snapshot storing and answer rehydration
// do nothing and lastKnownMessageAt() skips m_messages, so a loader has to lower it, as
// showMessages() does, before relying on them. Store paths follow the host's selected project at
// the moment of the call, whereas files are saved under m_sessionProjectId, which is set
// separately.
AiAssistantChats::AiAssistantChats(AiAssistantHost& host)
    : m_host(host),
      m_messageSnapshots(std::make_unique<AiChatMessageSnapshotCache>()),
      m_localTranscripts(std::make_unique<AiChatLocalTranscriptStore>()),
      m_messageDisplays(std::make_unique<AiMessageDisplayCache>())
{
}

AiAssistantChats::~AiAssistantChats() = default;

// --- Chat list and selection -----------------------------------------------

bool AiAssistantChats::replaceChat(const ChatSessionModel& chat)
{
    for (qsizetype i = 0; i < m_chats.size(); ++i) {
        if (m_chats.at(i).uid != chat.uid)
            continue;
        // Writing to the copy detaches it, so m_chats ends up on another buffer. Pointers from an
        // earlier chatSessionById() must not be used after a replacement.
        QList<ChatSessionModel> list = m_chats;
        list[i] = chat;
        m_chats = list;
        return true;
    }
    return false;
}

void AiAssistantChats::endSessionReset()
{
    m_messagesLoading = false;
    m_chatSelection.invalidate();
}

// --- Visible transcript ----------------------------------------------------

void AiAssistantChats::showMessages(QList<MessageModel> messages)
{
    m_messagesLoading = false;
    // From here the visible list counts as the chat's transcript again, so snapshots of it are
    // stored. m_hydratingChatId stays until finishLocalHydrate().
    m_localHydrateInProgress = false;
    m_messages = std::move(messages);
}

void AiAssistantChats::beginLocalHydrate(const QString& chatId)
{
    m_localHydrateInProgress = true;
    m_hydratingChatId = chatId;
}

void AiAssistantChats::finishLocalHydrate(const QString& chatId)
{
    // Begin A, begin B, finish A leaves B as the hydrating chat. The in-progress flag is not
    // lowered here; that is up to showMessages() or setLocalHydrateInProgress().
    if (m_hydratingChatId == chatId)
        m_hydratingChatId.reset();
}

void AiAssistantChats::suppressTranscriptAutoScroll()
{
    // Each call counts two seconds from now: calls at second 10 and 11 move the end from 12 to 13.
    // An end that already lies later is kept, so a call never shortens the pause.
    const QDateTime until = AppClock::instance().nowUtc().addSecs(autoScrollSuppression.count());
    if (!m_autoScrollSuppressedUntil || *m_autoScrollSuppressedUntil < until)
        m_autoScrollSuppressedUntil = until;
}

bool AiAssistantChats::isTranscriptAutoScrollSuppressed() const
{
    return m_autoScrollSuppressedUntil && AppClock::instance().nowUtc() < *m_autoScrollSuppressedUntil;
}

// --- Open project and paths ------------------------------------------------

QString AiAssistantChats::selectedProjectId() const
{
    const std::optional<ProjectModel> project = m_host.selectedProject();
    return project ? project->uid : QString();
}

std::optional<QString> AiAssistantChats::selectedProjectTypeId() const
{
    const std::optional<ProjectModel> project = m_host.selectedProject();
    if (!project)
        return std::nullopt;
    return project->typeId;
}

QString AiAssistantChats::projectBasePath() const
{
    return AiAssistantPaths::projectBasePath(selectedProjectId());
}

QString AiAssistantChats::chatsPath() const
{
    return AiAssistantPaths::chatsPath(selectedProjectId());
}

std::optional<QString> AiAssistantChats::messagesPathForChat(const std::optional<QString>& chatId) const
{
    return AiAssistantPaths::messagesPathForChat(selectedProjectId(), chatId);
}

std::optional<QString> AiAssistantChats::activeMessagesPath() const
{
    return messagesPathForChat(m_selectedChatId);
}

QString AiAssistantChats::messagesPath() const
{
    // No path becomes an empty string here, so callers test isEmpty().
    return activeMessagesPath().value_or(QString());
}

// --- Local transcript layers -----------------------------------------------

void AiAssistantChats::storeMessageSnapshotForSelectedChat()
{
    if (m_selectedChatId)
        storeMessageSnapshotForChat(*m_selectedChatId);
}

void AiAssistantChats::storeMessageSnapshotForChat(const QString& chatId, bool flushDisk)
{
    // While the chat's file is being read, the visible list is not its transcript yet.
    if (m_localHydrateInProgress)
        return;
    persistLocalTranscript(chatId, flushDisk, m_messages);
}

void AiAssistantChats::persistLocalTranscript(const QString& chatId, bool flushDisk,
                                              const QList<MessageModel>& messages)
{
    // An empty list is never stored, so emptying the view does not wipe a chat's local copies.
    if (chatId.isEmpty() || messages.isEmpty())
        return;
    // A list that belongs to another chat is never stored under this one.
    for (const MessageModel& message : messages)
        if (!message.chatId.isEmpty() && message.chatId != chatId)
            return;
    AiChatMessageSnapshotCache& cache = *m_messageSnapshots;
    // The cached list is the baseline for all layers: when the helper refuses the new one, the
    // first-paint record and the file stay as they are too, even if a flush was asked for.
    if (!AiChatTranscriptRestoreHelper::shouldReplaceLocalTranscript(cache.view(chatId), messages))
        return;
    cache.put(chatId, messages);
    AiChatFirstPaintStore::saveLastUser(appContainer().read(localKeyValueStore), chatId, messages);
    // Only the file needs the project id. Without a session project the cache and the first-paint
    // record are already updated, and the method ends here.
    const QString projectId = m_sessionProjectId.value_or(QString());
    if (projectId.isEmpty())
        return;
    const QHash<QString, QString> answers = questionAnswersForMessages(messages);
    AiChatLocalTranscriptStore& store = *m_localTranscripts;
    if (flushDisk) {
        // The result is not awaited, so a return from this method does not mean that the file is
        // written.
        auto write = store.saveNow(chatId, messages, projectId, answers);
        Q_UNUSED(write);
    } else {
        store.saveDebounced(chatId, messages, projectId, answers);
    }
}

QHash<QString, QString> AiAssistantChats::questionAnswersForMessages(const QList<MessageModel>& messages) const
{
    if (messages.isEmpty() || m_questionAnswers.isEmpty())
        return {};
    QSet<QString> ids;
    for (const MessageModel& message : messages)
        if (!message.uid.isEmpty())
            ids.insert(message.uid);
    if (ids.isEmpty())
        return {};
    QHash<QString, QString> answers;
    for (auto it = m_questionAnswers.cbegin(); it != m_questionAnswers.cend(); ++it) {
        const qsizetype colon = it.key().indexOf(QLatin1Char(':'));
        // The part before the first colon is the message id: in "m1:q2" the colon is at 2 and
        // left(2) gives "m1". A position of -1 (no colon) or 0 (no message id) drops the entry, as
        // does a blank answer.
        if (colon < 1 || !ids.contains(it.key().left(colon)) || it.value().trimmed().isEmpty())
            continue;
        answers.insert(it.key(), it.value());
    }
    return answers;
}

// --- Question answers ------------------------------------------------------

void AiAssistantChats::mergeQuestionAnswers(const QHash<QString, QString>& answers)
{
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
        if (it.key().isEmpty() || it.value().isEmpty())
            continue;
        if (!m_questionAnswers.contains(it.key()))
            m_questionAnswers.insert(it.key(), it.value());
        const qsizetype colon = it.key().indexOf(QLatin1Char(':'));
        if (colon >= 1) {
            const QString questionId = it.key().mid(colon + 1);
            // The two maps are checked separately, since a question id can be known from another
            // message. If "m1:q" and "m2:q" both arrive, each gets its own full key, but only the
            // first one visited is kept under "q".
            if (!m_questionAnswersById.contains(questionId))
                m_questionAnswersById.insert(questionId, it.value());
        }
    }
}

void AiAssistantChats::rehydrateQuestionAnswersFromMessages()
{
    if (m_messages.isEmpty() || m_localHydrateInProgress)
        return;
    // Here the history wins, unlike in mergeQuestionAnswers(): known answers only fill keys the
    // messages do not give. With "m1:q" known as A and found as B, the result is B. The map by
    // question id still keeps the entries it has.
    QHash<QString, QString> found = AiChatDisplayHelper::questionAnswersFromHistory(m_messages);
    for (auto it = m_questionAnswers.cbegin(); it != m_questionAnswers.cend(); ++it)
        if (!found.contains(it.key()))
            found.insert(it.key(), it.value());
    m_questionAnswers = found;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        const qsizetype colon = it.key().indexOf(QLatin1Char(':'));
        if (colon >= 1 && !m_questionAnswersById.contains(it.key().mid(colon + 1)))
            m_questionAnswersById.insert(it.key().mid(colon + 1), it.value());
    }
}

// --- Last-message time -----------------------------------------------------

QCoro::Task<void> AiAssistantChats::rememberLastMessageAt(QDateTime time, QString chatId, bool fromTranscript)
{
    // The parameters are taken by value because the coroutine may still be suspended after the
    // caller's own strings are gone.
    if (chatId.isEmpty())
        co_return;
    int index = -1;
    for (int i = 0; i < m_chats.size(); ++i)
        if (m_chats.at(i).uid == chatId)
            index = i;
    // A chat that is not in the list has no current time to compare with. If the helper accepts
    // the new time, the list step is skipped but the chat document is still written.
    const std::optional<QDateTime> current = index >= 0 ? m_chats.at(index).lastMessageAt : std::nullopt;
    if (!AiChatTimestampHelper::shouldReplaceLastMessageAt(fromTranscript, time, current))
        co_return;
    if (index >= 0) {
        QList<ChatSessionModel> chats = m_chats;
        ChatSessionModel& chat = chats[index];
        chat.lastMessageAt = time; // copyWith cannot move it back; a transcript may
        m_chats = chats;
        // The list changes and the UI is told before the store write, so the new time shows
        // without waiting for it.
        m_host.notifyUi();
    }
    const QString path = chatsPath();
    if (path.isEmpty())
        co_return;
    auto write = CRUDFirestore::setDocument(path, {{QStringLiteral("lastMessageAt"), time.toUTC()}}, chatId,
                                            true);
    co_await write;
}

void AiAssistantChats::syncLastMessageAtFromMessages(const QString& chatId, const QList<MessageModel>& messages)
{
    if (const std::optional<QDateTime> latest = AiChatTimestampHelper::latestMessageAt(messages)) {
        // The task is not awaited. A QCoro task starts at once, so the chat list is already
        // updated when the call returns; only the store write may still be running.
        auto remember = rememberLastMessageAt(*latest, chatId, true);
        Q_UNUSED(remember);
    }
}

std::optional<QDateTime> AiAssistantChats::lastKnownMessageAt(const QString& chatId) const
{
    // The visible list answers only for the selected chat and only once it is fully loaded;
    // otherwise it could still hold another chat's messages. In all other cases the memory cache
    // is asked, and without a cached list the time is unknown.
    if (m_selectedChatId == chatId && !m_messages.isEmpty() && !m_localHydrateInProgress && !m_messagesLoading)
        return AiChatTimestampHelper::latestMessageAt(m_messages);
    const auto cached = m_messageSnapshots->view(chatId);
    if (cached && !cached->isEmpty())
        return AiChatTimestampHelper::latestMessageAt(*cached);
    return std::nullopt;
}
