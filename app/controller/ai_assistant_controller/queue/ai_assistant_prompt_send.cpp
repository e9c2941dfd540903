// The prompt send: its guards, the send step bound to the chat, the uploads,
// the launch of the agent turn and the wind-up of a stopped send.

#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_send.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/context/ai_assistant_outgoing_context.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_guard.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_turn_road.h"
#include "infra/analytics/product_analytics_helper.h"
#include "infra/async/shared_future.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/context/ai_composer_mention_formatter.h"
#include "services/ai/conversations/chat_attachment_helper.h"
#include "services/message/ai_chat_message_snapshot_cache.h"

#include <QDebug>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace {

using BytesCache = QHash<QString, std::optional<QByteArray>>;

// Chooses which attachments may appear in the image names handed to media staging. The match is
// case-sensitive: "image/png" passes, while "image/svg+xml" and "application/pdf" do not.
bool isImageForAgent(const QString& mimeType)
{
    return mimeType.startsWith(QStringLiteral("image/")) && mimeType != QStringLiteral("image/svg+xml");
}

} // namespace

// Takes the addresses of the objects behind the references, not of the by-value parameter, so the
// pointers stay valid as long as those objects live. The queue slot stays null until `useQueue`;
// `send` dereferences it without a check.
AiAssistantPromptSend::AiAssistantPromptSend(Pieces pieces, Neighbours neighbours)
    : m_pieces(pieces),
      m_neighbours{&neighbours.gate,           &neighbours.chatSide, &neighbours.stores, &neighbours.account,
                   nullptr,                    &neighbours.instantReplies, &neighbours.media, &neighbours.starter}
{
}

// The mark belongs to the chat, not to one send, and is read live. A result from before an await
// says nothing about the time after it, so ask again each time.
bool AiAssistantPromptSend::aborted(const AiTurnContext& context) const
{
    return m_pieces.turns.isUserAbortedTurn(context.chatId);
}

// --- The guards ------------------------------------------------------------

QCoro::Task<std::optional<QString>> AiAssistantPromptSend::sendPrompt(QString text, bool fromPromptQueue)
{
    return send(std::move(text), fromPromptQueue, std::nullopt);
}

QCoro::Task<std::optional<QString>> AiAssistantPromptSend::sendQueuedPrompt(QString text,
                                                                           QList<ChatPendingAttachmentModel> attachments)
{
    return send(std::move(text), true, std::move(attachments));
}

// Both public entries end here. An engaged `queued`, even with an empty list, means the prompt
// brings its own attachments and the composer is left alone; nullopt means the attachments are
// taken from the composer.
QCoro::Task<std::optional<QString>> AiAssistantPromptSend::send(QString text, bool fromPromptQueue,
                                                               QueuedAttachments queued)
{
    AiSendGate& gate = *m_neighbours.gate;
    AiPromptSendQueueSide& queue = *m_neighbours.queue;
    AiAssistantComposerDraft& draft = m_pieces.draft;
    if (std::optional<QString> refusal = AiPromptSendGuard::openConversationRefusal(gate))
        co_return refusal;
    const QString raw = text.trimmed();
    const QString outgoing = draft.composeOutgoingUserMessage(raw, !fromPromptQueue);
    // A queued prompt is judged by its own list alone; otherwise both the staged files and the
    // chips must be missing. So blank text with one staged file goes on, and blank text with
    // neither is refused.
    const bool nothingAttached =
        queued ? queued->isEmpty() : draft.pendingAttachments().isEmpty() && draft.composerContextChips().isEmpty();
    if (outgoing.trimmed().isEmpty() && nothingAttached)
        co_return AiPromptSendGuard::emptyMessage;
    // Typing something other than an answer drops the bridge work. The empty-message check has
    // already returned by now, so an empty send leaves that work pending.
    if (!fromPromptQueue && !AiChatDisplayHelper::isUserAnswerMessage(raw))
        m_pendingFirebaseBridgeWork.reset();
    if (std::optional<QString> refusal = AiPromptSendGuard::workspaceRefusal(gate))
        co_return refusal;
    QString chatId = gate.selectedChatId().value_or(QString());
    if (AiActiveTurnSession* session = m_pieces.turns.turnOrNull(chatId))
        session->setResumeFromDurableCheckpoint(false); // an ordinary send never resumes an old run
    // While a queued prompt of this chat is being edited, the composer's send means "store the
    // edit". Nothing is sent, and nullopt tells the composer there is no refusal to show.
    if (!queued && queue.isEditingQueuedPromptForChat(chatId)) {
        auto committing = queue.commitQueuedPromptEditFromComposer(raw);
        co_await committing;
        co_return std::nullopt;
    }
    const AiActiveTurnSession* session = m_pieces.turns.findTurn(chatId);
    const bool busy = session && session->isBusy();
    // Keeps prompts in order. With two prompts queued and an idle turn, a typed message would
    // overtake them, so it is refused; with two queued and a busy turn, it goes on to the branch
    // below and joins the queue.
    if (!fromPromptQueue && (queue.isDrainingQueue(chatId) || (!busy && queue.queuedPromptCount(chatId) > 0)))
        co_return waitForQueueRefusal;
    if (busy) {
        // The queue sends only into an idle turn; its prompt stays queued.
        if (queued)
            co_return queueFailedRefusal;
        // The raw text is queued, not the composed one. The composer is emptied only after the
        // queue has accepted the prompt, so a refusal leaves the user's text in place.
        if (!queue.enqueuePrompt(raw, chatId))
            co_return queueFailedRefusal;
        draft.setPromptText(QString(), false);
        draft.persistLiveComposerDraftToSelectedChat();
        m_pieces.host.notifyUi();
        co_return std::nullopt;
    }
    // A draft chat has to be persisted before the messages path is looked up, because the later
    // steps save into that path.
    if (m_neighbours.chatSide->isDraftChat(chatId)) {
        auto persisting = m_neighbours.chatSide->persistDraftChat(chatId);
        if (!co_await persisting)
            co_return draftPersistRefusal;
    }
    // A chat without a messages path cannot take a message, so a new one is created and `chatId`
    // moves to it. The new chat's path is checked as well, since an id alone does not prove that
    // there is somewhere to save.
    if (m_pieces.chats.messagesPathForChat(chatId).value_or(QString()).isEmpty()) {
        auto creating = m_neighbours.chatSide->createChat();
        const std::optional<QString> created = co_await creating;
        if (!created || m_pieces.chats.messagesPathForChat(*created).value_or(QString()).isEmpty())
            co_return workspaceNotReadyRefusal;
        chatId = *created;
    }
    // From here on the send is tied to this chat id, even if the user selects another chat. The
    // lambda is no coroutine itself: `sendStep` takes its arguments by value, so its frame holds
    // its own copies across the awaits.
    auto sending =
        m_pieces.turns.runWithTurn(chatId, [this, raw, outgoing, fromPromptQueue, queued](AiTurnContext context) {
            return sendStep(context, raw, outgoing, fromPromptQueue, queued);
        });
    co_return co_await sending;
}

// --- The send step ---------------------------------------------------------

void AiAssistantPromptSend::beginOutgoingTurn(AiActiveTurnSession& session, const QString& userMessageId)
{
    // Expects a session that has already begun (see `markStreaming`). The old display is dropped
    // before the label is patched in; the other way round, the new label would be lost with it.
    session.answerUserMessage(userMessageId);
    session.rewriteStreamingText(QString());
    session.resetToolState();
    session.markStreamStarted(AppClock::instance().nowUtc().toLocalTime());
    session.resetEditTracking();
    session.dropDisplay();
    AiAssistantOutgoingContext::patchOutgoingPrepDisplay(session, QStringLiteral("Sending…"));
}

void AiAssistantPromptSend::markStreaming(const AiTurnContext& context)
{
    AiActiveTurnSession& session = m_pieces.turns.turnFor(context);
    session.begin();
}

void AiAssistantPromptSend::clearStreaming(const AiTurnContext& context)
{
    // Unlike `markStreaming`, this accepts a missing turn, as it runs after awaits during which
    // the turn may have gone. The session is stopped before the busy flags of idle turns are
    // cleared, so that it can count as idle by then.
    if (AiActiveTurnSession* session = m_pieces.turns.turnOrNull(context.chatId)) {
        session->stop();
        session->dropDisplay();
    }
    m_pieces.turns.clearIdleTurnBusyFlags();
}

QCoro::Task<std::optional<QString>> AiAssistantPromptSend::sendStep(AiTurnContext context, QString raw,
                                                                    QString outgoing, bool fromPromptQueue,
                                                                    QueuedAttachments queued)
{
    AiAssistantTurns& turns = m_pieces.turns;
    AiAssistantChats& chats = m_pieces.chats;
    AiAssistantComposerDraft& draft = m_pieces.draft;
    AiAssistantHost& host = m_pieces.host;
    const QString chatId = context.chatId;
    // Evaluated anew at each call, because the user may switch chats during any await below.
    // Storing the answer once would let this send write into another chat's list or composer.
    const auto isSelected = [&] { return chats.selectedChatId().value_or(QString()) == chatId; };
    // Whether this send writes the composer: a queued prompt with its own
    // attachments never does.
    const bool ownsComposer = !queued.has_value();
    const auto composerIsOurs = [&] { return ownsComposer && isSelected(); };

    // A stop left over from an earlier turn must be cleared before the first `aborted` check, or
    // it would end this send too. Only a prompt not sent by the queue lifts the drain block, such
    // as the one set by `launchAgentTurn` when billing halts.
    turns.clearUserAbortedTurn(chatId);
    if (!fromPromptQueue)
        m_neighbours.queue->unblockPromptQueueDrain(chatId);
    // Taken before the new message is added, so `firstPrompt` looks at earlier messages only. The
    // selected chat is read from the live list, another one from its snapshot; a missing snapshot
    // counts as an empty history.
    const QList<MessageModel> captured =
        isSelected() ? chats.messages()
                     : m_pieces.chats.messageSnapshots().peek(chatId).value_or(QList<MessageModel>());
    turns.turnFor(context).captureContextMessages(captured);
    // An empty history, or one with only assistant messages, gives true; a single earlier user
    // message gives false. The result decides further down whether the chat may be renamed.
    const bool firstPrompt = std::none_of(captured.cbegin(), captured.cend(), [](const MessageModel& message) {
        return message.role == MessageRole::user;
    });

    // The refusals from here to the token check come before the staged files are taken and before
    // a message is shown, so they have nothing to put back.
    if (!m_neighbours.account->isSignedInMember())
        co_return signInRefusal;
    const AiAssistantComposer& composer = m_pieces.composer;
    if (!AiModelCatalog::isChatCapableSelection(composer.autoModel(), composer.maxMode(), composer.selectedModelId()))
        co_return unsupportedModelRefusal;
    const std::optional<ProjectModel> project = host.selectedProject();
    if (!project)
        co_return noProjectRefusal;
    // Held for the whole send: the uploads, the message and the launch use this id even if the
    // user selects another project during an await.
    const QString projectId = project->uid;
    if (std::optional<QString> refusal = m_neighbours.account->insufficientTokensMessage(outgoing))
        co_return refusal;

    // Created before the uploads because the storage path of each file contains it. The message
    // built later must carry the same id, and `takeMessageBack` finds it by that id.
    const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // This copy is what a stop or a failure restores from. The composer's own list is emptied
    // before the first await, so the same files cannot be picked up by a following message.
    const QList<ChatPendingAttachmentModel> taken = queued ? *queued : draft.pendingAttachments();
    if (ownsComposer)
        draft.setPendingAttachments({});
    QList<MessageAttachmentModel> uploaded;
    if (!taken.isEmpty()) {
        markStreaming(context);
        AiAssistantOutgoingContext::patchOutgoingPrepDisplay(turns.turnFor(context), QStringLiteral("Uploading files…"));
        host.notifyUi();
        auto uploading = uploadPendingAttachments(chatId, messageId, taken, projectId);
        const UploadResult result = co_await uploading;
        // Must come before the error check: a stopped upload returns an empty result without an
        // error, which would otherwise pass for a success with no files, and the message would go
        // out without its attachments.
        if (aborted(context)) {
            if (ownsComposer)
                draft.restoreOutgoingDraftOnAbort(chatId, taken, raw);
            else
                draft.restoreQueuedOutgoingOnAbort(chatId, taken, raw);
            co_return std::nullopt;
        }
        if (result.error) {
            if (ownsComposer)
                draft.setPendingAttachments(taken);
            clearStreaming(context);
            if (composerIsOurs())
                draft.setPromptText(raw, false);
            host.notifyUi();
            co_return result.error;
        }
        uploaded = result.attachments;
    }

    turns.turnFor(context).setTurnHasAttachments(!uploaded.isEmpty());
    // `finalText` carries the attachment tokens and is what gets shown, saved and used for a
    // title. `raw` stays as typed, for restoring the composer and for the instant replies.
    const QString finalText = finalizeOutgoingUserMessage(uploaded, outgoing);
    MessageModel message;
    message.uid = messageId;
    message.projectId = projectId;
    message.chatId = chatId;
    message.role = MessageRole::user;
    message.content = finalText;
    message.createdAt = AppClock::instance().nowUtc().toLocalTime();
    message.attachments = uploaded;
    message.assistantDeliveryStatus = MessageAssistantDeliveryStatus::pending;
    message.isOverflowPart = false;
    // The message is shown before it is saved, so the user sees it at once. `takeMessageBack`
    // makes the same choice between live list and snapshot and undoes this if the save fails.
    if (isSelected()) {
        QList<MessageModel> shown = chats.messages();
        shown.append(message);
        chats.setMessages(shown);
        chats.storeMessageSnapshotForSelectedChat();
    } else {
        m_pieces.chats.messageSnapshots().appendMessage(chatId, message);
    }
    // The context was captured before this message existed, so it has to be added by hand;
    // otherwise the captured context would end with the previous message.
    turns.turnFor(context).appendContextMessage(message);

    // The composer belongs to the selected chat: another chat's typing stays.
    if (composerIsOurs())
        draft.setPromptText(QString(), false);
    if (ownsComposer)
        draft.clearComposerDraftForChat(chatId);
    // For a message without files this is the first start of streaming; after an upload it is a
    // repeat. `beginOutgoingTurn` then clears what the previous answer left in the session.
    markStreaming(context);
    beginOutgoingTurn(turns.turnFor(context), messageId);
    host.notifyUi();
    // Gives the interface one frame to draw the new message and its label before the save starts.
    auto frame = AiAssistantTurns::yieldUiFrame();
    co_await frame;
    m_pieces.context.refreshContextUsageReport();

    const QString messagesPath = chats.messagesPathForChat(chatId).value_or(QString());
    auto saving = saveUserMessage(messagesPath, message);
    const std::optional<QString> saveError = co_await saving;
    // A stop takes precedence over a failed save: the wind-up runs, and no save error is reported
    // for a send the user has already ended.
    if (aborted(context)) {
        finalizeAbortedOutgoingPipeline(chatId);
        co_return std::nullopt;
    }
    // Undoes the steps since the upload: the message leaves the chat and the context, streaming
    // ends, and the session no longer answers this message. The text returns only if this chat is
    // still selected, so another chat's typing is not overwritten.
    if (saveError) {
        qWarning().noquote() << QStringLiteral("ControllerAiAssistant.sendPrompt (persist user): ") + *saveError;
        takeMessageBack(context, message);
        clearStreaming(context);
        if (AiActiveTurnSession* session = turns.turnOrNull(chatId))
            session->answerUserMessage(std::nullopt);
        if (composerIsOurs())
            draft.setPromptText(raw, false);
        if (ownsComposer)
            draft.setPendingAttachments(taken);
        host.notifyUi();
        co_return saveFailedRefusal;
    }

    // Looked up after the awaits and used at once, since a pointer into the chat list should not
    // be kept across them. A title is set only for the first prompt of a chat that still has a
    // default title; in other cases nullopt is passed.
    const ChatSessionModel* chat = chats.chatSessionById(chatId);
    const bool rename = firstPrompt && chat && AiChatDisplayHelper::isDefaultChatTitle(chat->title);
    m_neighbours.chatSide->touchChat(
        chatId, rename ? std::optional(AiChatDisplayHelper::chatTitleFromMessage(finalText)) : std::nullopt);
    if (aborted(context)) {
        finalizeAbortedOutgoingPipeline(chatId);
        co_return std::nullopt;
    }
    const bool withChips = ownsComposer && !draft.composerContextChips().isEmpty();
    // By now the message is saved and the chat touched, so an instant reply only has to add the
    // answer. It returns before the agent note is consumed, so a pending note waits for a later
    // send that reaches the agent.
    if (m_neighbours.instantReplies->answersWithoutAgent(!taken.isEmpty(), withChips, raw)) {
        auto replying = m_neighbours.instantReplies->deliverInstantComposerReply(context, raw);
        co_await replying;
        co_return std::nullopt;
    }

    // The note is added only to the agent's text. `finalText`, already shown and saved, does not
    // contain it.
    const QString agentText = consumeFirebaseAgentNote(finalText);
    auto preparing = m_pieces.context.prepareContextForOutgoingTurn(context, agentText);
    co_await preparing;
    if (aborted(context)) {
        finalizeAbortedOutgoingPipeline(chatId);
        co_return std::nullopt;
    }
    // The chips are cleared only now, after the instant-reply check has read them and the context
    // has been prepared. Text and staged files are written back as they stand, because the user
    // may have begun the next message during the awaits.
    if (composerIsOurs())
        draft.replaceLiveComposer({draft.promptText(), {}, draft.pendingAttachments()});
    if (ownsComposer)
        draft.clearComposerDraftForChat(chatId);
    bindLiveComposerConfigForTurn(context);
    auto launching = launchAgentTurn(context, projectId, agentText, uploaded);
    co_await launching;
    if (aborted(context))
        finalizeAbortedOutgoingPipeline(chatId);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AiAssistantPromptSend::saveUserMessage(QString messagesPath, MessageModel message)
{
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(userMessageSaveBound);
    const SharedFuture<std::optional<QString>> saved =
        startShared(m_neighbours.stores->saveUserMessage(messagesPath, message));
    try {
        auto waiting = saved.wait(bound);
        // Two levels of optional: an empty outer one means the wait ran out after 20 s (20000 ms),
        // an empty inner one means the message was saved, and an inner text is the store's error.
        // Swapping the levels would turn a timeout into a success.
        const std::optional<std::optional<QString>> outcome = co_await waiting;
        if (!outcome)
            co_return QStringLiteral("timed out after %1 s").arg(userMessageSaveBound.count());
        co_return *outcome;
    } catch (const std::exception& error) {
        // A standard exception from the wait becomes an ordinary error text, so `sendStep` takes
        // the message back in the same way as for a reported failure.
        co_return ErrorText::of(error);
    }
}

void AiAssistantPromptSend::takeMessageBack(const AiTurnContext& context, const MessageModel& message)
{
    AiAssistantChats& chats = m_pieces.chats;
    if (chats.selectedChatId().value_or(QString()) == context.chatId) {
        QList<MessageModel> shown = chats.messages();
        // Removed by id rather than from the end, as other messages may have been appended while
        // the save was running.
        shown.removeIf([&](const MessageModel& item) { return item.uid == message.uid; });
        chats.setMessages(shown);
        chats.storeMessageSnapshotForSelectedChat();
    } else {
        m_pieces.chats.messageSnapshots().removeMessage(context.chatId, message.uid);
    }
    if (AiActiveTurnSession* session = m_pieces.turns.turnOrNull(context.chatId); session
                                                                                  && session->agentContextMessages())
        session->dropContextMessage(message.uid);
}

// --- The outgoing message --------------------------------------------------

QString AiAssistantPromptSend::finalizeOutgoingUserMessage(const QList<MessageAttachmentModel>& attachments,
                                                           const QString& text)
{
    // Tokens are added in attachment order. The default sentence is used only if text and tokens
    // together leave nothing; blank text without attachments gives an empty string.
    QString result = text.trimmed();
    for (const MessageAttachmentModel& attachment : attachments)
        result = AiComposerMentionFormatter::appendAttachmentToken(attachment.fileName, result).trimmed();
    if (!result.isEmpty())
        return result;
    return attachments.isEmpty() ? QString() : defaultContentForAttachments(attachments);
}

QString AiAssistantPromptSend::defaultContentForAttachments(const QList<MessageAttachmentModel>& attachments)
{
    // One file "a.pdf" gives "Please review the attached file: a.pdf"; two give "Please review the
    // attached files: a.pdf, b.png". The caller passes a list that is not empty.
    if (attachments.size() == 1)
        return QStringLiteral("Please review the attached file: ") + attachments.first().fileName;
    QStringList names;
    for (const MessageAttachmentModel& attachment : attachments)
        names << attachment.fileName;
    return QStringLiteral("Please review the attached files: ") + names.join(QStringLiteral(", "));
}

QString AiAssistantPromptSend::attachmentStoragePath(const QString& projectId, const QString& chatId,
                                                     const QString& messageId, const QString& fileName)
{
    // For project p1, chat c1, message m1 and a file name a.txt that sanitizing leaves as it is,
    // the path is "Projects/p1/Chats/c1/attachments/m1/a.txt". The message id keeps equal names in
    // different messages apart. The path is also the key of the byte cache.
    return QStringLiteral("Projects/") + projectId + QStringLiteral("/Chats/") + chatId
           + QStringLiteral("/attachments/") + messageId + QLatin1Char('/')
           + ChatAttachmentHelper::sanitizeFileName(fileName);
}

QString AiAssistantPromptSend::consumeFirebaseAgentNote(const QString& text)
{
    // The exchange empties the field while reading it, so a note reaches one message at most. A
    // blank note is used up too, but leaves the text unchanged; otherwise it follows after an
    // empty line.
    const QString note = std::exchange(m_pendingFirebaseAgentNote, std::nullopt).value_or(QString()).trimmed();
    return note.isEmpty() ? text : text + QStringLiteral("\n\n") + note;
}

// --- Uploads and bytes -----------------------------------------------------

QCoro::Task<AiAssistantPromptSend::UploadResult>
AiAssistantPromptSend::uploadPendingAttachments(QString chatId, QString messageId,
                                                QList<ChatPendingAttachmentModel> pending, QString projectId)
{
    AiAssistantTurns& turns = m_pieces.turns;
    UploadResult result;
    // Files go up one after another, so the result keeps their order. The first failure ends the
    // loop with an error, and the caller then ignores the files already uploaded.
    for (const ChatPendingAttachmentModel& attachment : pending) {
        if (turns.isUserAbortedTurn(chatId))
            co_return UploadResult{};
        const QString storagePath = attachmentStoragePath(projectId, chatId, messageId, attachment.fileName);
        const std::optional<QByteArray> bytes = m_neighbours.stores->readLocalBytes(attachment.localPath);
        if (turns.isUserAbortedTurn(chatId))
            co_return UploadResult{};
        if (!bytes) {
            result.error = QStringLiteral("Could not read ") + attachment.fileName + QLatin1Char('.');
            co_return result;
        }
        // The bytes are cached under the storage path, so that `readAttachmentBytesForCursor` can
        // serve them to the agent launch without downloading what was just uploaded.
        m_pieces.draft.attachmentBytes().put(storagePath, *bytes);
        auto uploading = m_neighbours.stores->uploadBytes(*bytes, attachment.mimeType, storagePath);
        const std::optional<QString> url = co_await uploading;
        if (turns.isUserAbortedTurn(chatId))
            co_return UploadResult{};
        if (!url) {
            result.error =
                QStringLiteral("Could not upload ") + attachment.fileName + QStringLiteral(". Check your connection.");
            co_return result;
        }
        MessageAttachmentModel uploaded;
        uploaded.id = attachment.id;
        uploaded.fileName = attachment.fileName;
        uploaded.mimeType = attachment.mimeType;
        uploaded.sizeBytes = attachment.sizeBytes;
        uploaded.storageUrl = *url;
        uploaded.storagePath = storagePath;
        result.attachments.append(uploaded);
    }
    co_return result;
}

QCoro::Task<std::optional<QByteArray>> AiAssistantPromptSend::readAttachmentBytesForCursor(
    MessageAttachmentModel attachment)
{
    const QString path = attachment.storagePath;
    if (path.isEmpty())
        co_return std::nullopt;
    AiAttachmentByteCache& cache = m_pieces.draft.attachmentBytes();
    if (cache.contains(path))
        co_return cache.get(path);
    auto downloading = m_neighbours.stores->downloadBytes(path);
    const std::optional<QByteArray> bytes = co_await downloading;
    // Only successful downloads are kept. A failed one is not remembered here, so a later launch
    // can try again.
    if (bytes)
        cache.put(path, *bytes);
    co_return bytes;
}

// --- The launch ------------------------------------------------------------

void AiAssistantPromptSend::bindLiveComposerConfigForTurn(const AiTurnContext& context)
{
    // One model option sets both the turn's rates and its billing tier, so the two agree. The
    // model the session uses comes separately from the composer. Parameters left from an earlier
    // turn are cleared in between.
    const AiModelOption model = m_neighbours.account->billingExecutionModel();
    m_neighbours.account->bindTurnBillingRates(context.chatId, model);
    AiActiveTurnSession& session = m_pieces.turns.turnFor(context);
    session.billAtModelTier(model.firebaseModelId);
    session.setCursorTurnModelParams(std::nullopt);
    session.useModel(m_pieces.composer.resolvedFirebaseModelId());
}

namespace {

// One launch's reads of attachment bytes: each attachment at most once.
QCoro::Task<std::optional<QByteArray>> readOncePerLaunch(std::shared_ptr<BytesCache> cache,
                                                         AiAssistantPromptSend* send,
                                                         MessageAttachmentModel attachment)
{
    const QString path = attachment.storagePath.trimmed();
    // Attachments without a storage path are keyed by their id; under the empty path they would
    // all share one entry and get each other's result.
    const QString key = path.isEmpty() ? attachment.id : path;
    // A hit may hold nullopt: a failed read is remembered for this launch and not tried again. The
    // iterator is used before any await, as an insert by another read could invalidate it.
    if (const auto hit = cache->constFind(key); hit != cache->constEnd())
        co_return *hit;
    auto reading = send->readAttachmentBytesForCursor(attachment);
    const std::optional<QByteArray> bytes = co_await reading;
    cache->insert(key, bytes);
    co_return bytes;
}

QString composerModeForAnalytics(const AiAssistantComposer& composer)
{
    // Auto wins over max: with both switched on, the answer is "auto". "manual" means that neither
    // is on.
    if (composer.autoModel())
        return QStringLiteral("auto");
    return composer.maxMode() ? QStringLiteral("max") : QStringLiteral("manual");
}

} // namespace

QCoro::Task<void> AiAssistantPromptSend::launchAgentTurn(AiTurnContext context, QString projectId,
                                                         QString text, QList<MessageAttachmentModel> attachments)
{
    AiAssistantTurns& turns = m_pieces.turns;
    const QString chatId = context.chatId;
    if (aborted(context)) {
        finalizeAbortedOutgoingPipeline(chatId);
        co_return;
    }
    {
        // The block ends the life of this reference before the awaits below, during which the turn
        // may be retired. Later code looks the session up again and allows for null.
        AiActiveTurnSession& session = turns.turnFor(context);
        session.begin();
        session.rewriteStreamingText(QString());
        session.setOrchestrationDisplayActive(true);
        AiAssistantOutgoingContext::patchOutgoingPrepDisplay(session, QStringLiteral("Planning turn…"));
        session.openAgentTurn();
    }
    m_pieces.host.notifyUi();
    if (aborted(context)) {
        finalizeAbortedOutgoingPipeline(chatId);
        co_return;
    }

    // Image resolving, the name loop and staging share one reader and so one cache. The shared
    // pointer keeps the cache alive for as long as a read is running.
    const auto cache = std::make_shared<BytesCache>();
    const AiAttachmentBytesReader reader = [cache, this](MessageAttachmentModel attachment) {
        return readOncePerLaunch(cache, this, std::move(attachment));
    };
    AiAgentMediaStaging& media = *m_neighbours.media;
    auto resolving = media.imagesForAttachments(attachments, reader);
    const QVariantList images = co_await resolving;
    QStringList imageNames;
    for (const MessageAttachmentModel& attachment : attachments) {
        if (!isImageForAgent(attachment.mimeType))
            continue;
        auto reading = reader(attachment);
        // Only images whose bytes could be read are named. The reader answers from the launch
        // cache if the image was read before, so this costs no second download.
        if (co_await reading)
            imageNames << attachment.fileName;
    }
    const std::optional<ProjectModel> project = m_pieces.host.selectedProject();
    const QString projectRoot = project ? project->localDiskPath.value_or(QString()).trimmed() : QString();
    QStringList staged;
    // A root that is not empty also proves that `project` has a value, which the dereference below
    // relies on. Without a local path, staging is skipped and the list stays empty.
    if (!projectRoot.isEmpty()) {
        auto staging = media.stageMediaAttachments(projectRoot, project->typeId, attachments, reader, imageNames);
        staged = co_await staging;
    }
    AiUserRequest request{text.trimmed(), attachments, std::nullopt};
    if (!attachments.isEmpty())
        request.notes = media.buildAgentOverlay(attachments, int(images.size()), staged);

    // The monotonic clock keeps the duration right when the system time changes. It starts after
    // images and staging are done, so the reported time covers the agent run and not the
    // preparation.
    const qint64 startedMs = AppClock::instance().monotonicMs();
    ProductAnalyticsHelper::aiPromptSent(composerModeForAnalytics(m_pieces.composer),
                                         m_neighbours.queue->isDrainingQueue(chatId), attachments.size());
    QString outcome = QStringLiteral("success");
    // Captures `outcome` by reference and so reports its value at the time of the call. The
    // exception path and the normal path call it once each.
    const auto reportFinished = [&] {
        ProductAnalyticsHelper::aiRunFinished(outcome == QStringLiteral("success"),
                                              AppClock::instance().monotonicMs() - startedMs, outcome);
    };
    try {
        auto starting = m_neighbours.starter->startAgentStream(context, {chatId, std::move(request), images, projectId});
        co_await starting;
        AiActiveTurnSession* session = turns.turnOrNull(chatId);
        if (aborted(context)) {
            outcome = QStringLiteral("aborted");
            finalizeAbortedOutgoingPipeline(chatId);
        } else if (session && session->billing().streamBillingHalted) {
            // The turn is closed here instead of waiting for its completer. The queue is blocked
            // as well, so that waiting prompts do not run into the same halt; the next prompt sent
            // from the composer lifts the block in `sendStep`.
            outcome = QStringLiteral("billing_halted");
            session->setStreaming(false);
            session->dropDisplay();
            m_neighbours.account->clearPendingTurnBilling(chatId);
            turns.blockPromptQueueDrain(chatId);
            turns.completeAgentTurn(chatId);
            m_pieces.host.notifyUi();
        } else {
            if (session && session->agentTurnCompleter()) {
                // The future is copied out of the session, because the turn may be retired while
                // this waits. Its value is not used: a stop settles it with false, and the
                // `aborted` check afterwards tells the two endings apart.
                const SharedFuture<bool> completer = *session->agentTurnCompleter();
                auto waiting = completer.wait();
                co_await waiting;
            }
            if (aborted(context)) {
                outcome = QStringLiteral("aborted");
                finalizeAbortedOutgoingPipeline(chatId);
            }
        }
    } catch (...) {
        reportFinished();
        throw;
    }
    reportFinished();
}

// --- The wind-up of a stopped send -----------------------------------------

void AiAssistantPromptSend::finalizeAbortedOutgoingPipeline(const QString& chatId)
{
    AiAssistantTurns& turns = m_pieces.turns;
    // Callers may call this at any point and more than once: for a chat that was not stopped it
    // does nothing.
    if (chatId.isEmpty() || !turns.isUserAbortedTurn(chatId))
        return;
    const bool selected = m_pieces.chats.selectedChatId().value_or(QString()) == chatId;
    // With the turn already gone, only the busy flags are left to clear, and the interface is told
    // only if this chat is the one on display.
    if (!turns.turnOrNull(chatId)) {
        turns.clearIdleTurnBusyFlags();
        if (selected)
            m_pieces.host.notifyUi();
        return;
    }
    // Declared outside the lambda so that the completer outlives the retired session and can be
    // settled at the very end.
    std::optional<SharedFuture<bool>> completer;
    turns.runWithTurnSync(chatId, [&](const AiTurnContext&) {
        AiActiveTurnSession& session = *turns.turnOrNull(chatId);
        // Taking the subscription removes it from the session, so a repeated call does not cancel
        // it twice. The cancel is started without being awaited, as this method is not a
        // coroutine.
        if (std::shared_ptr<AiStreamSubscription> subscription = session.takeStreamSubscription())
            GuardedScope::start(subscription->cancel());
        completer = session.finish();
        session.clearStreamStart();
        session.cancelTimers();
        session.dropDisplay();
        // Comes after the last use of `session`, since retiring the turn may end the object behind
        // that reference.
        turns.retireIdleTurn(chatId);
        turns.clearIdleTurnBusyFlags();
    });
    m_pieces.host.notifyUi();
    // Last: settling resumes the launch that waits for the turn.
    if (completer && !completer->isSettled())
        completer->settle(false);
}
