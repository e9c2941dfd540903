/*
 * Answers what a prompt's send asks of the rest of the application by passing each question to the
 * assistant's own objects, to controllers read from appContainer(), or to shared instances such as
 * CRUDFirestore. Account, editor lock and project folder are read anew at each call, so two calls
 * in one send can give different answers. Failures come back as values where the interface allows
 * it, and the direction differs by method: in saveUserMessage a text means failure. The writes of
 * touchChat are started through GuardedScope and not awaited, while the tasks of the draft chat,
 * the stores and the reference lookup are awaited.
 */
#include "controller/ai_assistant_controller/ai_prompt_send_app_neighbours.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/ai_assistant_billing.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/project/ai_dashboard_projects.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_session_reset.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/context/ai_codebase_index_probe.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "infra/background/background_isolate_helper.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/ai/conversations/chat_attachment_helper.h"
#include "services/ide/workspace_diagnostics_source.h"

namespace {

// The workbench session's project folder on disk.
std::optional<QString> openProjectFolder()
{
    // A missing path, an empty one and one made only of spaces all become nullopt, so callers test
    // one case. A path such as " /work/app " comes back as "/work/app".
    const QString folder = appContainer().read(ideSessionController).lastExportPath().value_or(QString()).trimmed();
    return folder.isEmpty() ? std::nullopt : std::optional(folder);
}

} // namespace

// --- The send gate ---------------------------------------------------------

bool ApplicationSendGate::hasOpenChatTab() const
{
    return m_chatList.hasOpenConversation();
}

bool ApplicationSendGate::mayEditProject() const
{
    // The same lock question is answered by editorLockAllowsEdit for the conversation context, so
    // gate and context follow one source.
    return appContainer().read(projectEditorLockController).canEditProject();
}

std::optional<QString> ApplicationSendGate::indexSendBlockReason() const
{
    return m_index.sendBlockReason();
}

std::optional<QString> ApplicationSendGate::selectedChatId() const
{
    return m_chats.selectedChatId();
}

// --- The chat list ---------------------------------------------------------

bool ApplicationPromptSendChatSide::isDraftChat(const QString& chatId) const
{
    return m_chatList.isDraft(chatId);
}

// The id is taken by value because the coroutine's frame must own it while the task is suspended;
// a reference could dangle once the caller's string is gone.
QCoro::Task<bool> ApplicationPromptSendChatSide::persistDraftChat(QString chatId)
{
    auto persisting = m_chatList.persistDraftChat(chatId);
    co_return co_await persisting;
}

QCoro::Task<std::optional<QString>> ApplicationPromptSendChatSide::createChat()
{
    // The list creates the chat in a plain call, so this body never suspends; it is a task only
    // because the interface asks for one.
    co_return m_chatList.createChat();
}

void ApplicationPromptSendChatSide::touchChat(const QString& chatId, const std::optional<QString>& title)
{
    // The chat is looked up and not owned here. An unknown id ends the method before anything is
    // written, including the last message time.
    const ChatSessionModel* chat = m_chats.chatSessionById(chatId);
    if (!chat)
        return;
    ChatSessionModel::Changes changes;
    changes.updatedAt = AppClock::instance().nowUtc();
    // No title keeps the one the chat already has. A title that is present but empty is still a
    // value and replaces it.
    changes.title = title.value_or(chat->title);
    // The update is built as a full copy first and then started without waiting, so touchChat
    // returns before the write is done and its caller does not learn the outcome.
    GuardedScope::start(m_session.updateChatSession(chat->copyWith(changes)));
    if (const std::optional<QDateTime> last = m_chats.lastKnownMessageAt(chatId))
        GuardedScope::start(m_chats.rememberLastMessageAt(*last, chatId, true));
}

// --- The stores ------------------------------------------------------------

std::optional<QByteArray> ApplicationPromptSendStores::readLocalBytes(const QString& path)
{
    // This is a plain call and not a task, so the caller is held until the read has ended.
    return ChatAttachmentHelper::readLocalBytes(path);
}

QCoro::Task<std::optional<QString>> ApplicationPromptSendStores::uploadBytes(QByteArray bytes, QString mimeType,
                                                                             QString storagePath)
{
    auto uploading = CRUDFirebaseStorage::instance().uploadBytes(bytes, mimeType, storagePath);
    co_return co_await uploading;
}

QCoro::Task<std::optional<QByteArray>> ApplicationPromptSendStores::downloadBytes(QString storagePath)
{
    auto downloading = CRUDFirebaseStorage::instance().downloadBytes(storagePath);
    co_return co_await downloading;
}

QCoro::Task<std::optional<QString>> ApplicationPromptSendStores::saveUserMessage(QString messagesPath,
                                                                                MessageModel message)
{
    // Both building the map and awaiting the write sit inside the try, so an exception from either
    // becomes an error text for the caller.
    try {
        // The message's own uid names the document, so saving the same message again addresses the
        // same document and not a second one.
        auto writing = CRUDFirestore::instance().setDocument(messagesPath, message.toMap(MessageModel::Form::store),
                                                             message.uid, false);
        // A write that ends without an exception but gives no id also counts as failed; without
        // this check it would be reported as success.
        if (!co_await writing)
            co_return QStringLiteral("the document store gave no document id");
    } catch (const std::exception& error) {
        // Only exceptions derived from std::exception become a text; others pass through the task
        // to whoever awaits it.
        co_return ErrorText::of(error);
    }
    co_return std::nullopt;
}

// --- The account and billing -----------------------------------------------

bool ApplicationPromptSendAccount::isSignedInMember() const
{
    const ControllerAccount& account = appContainer().read(controllerAccount);
    // All three conditions must hold: a loaded user model, a signed-in state and no guest. A guest
    // who counts as signed in still gives false.
    return account.userModel().has_value() && account.isUserSignedIn() && !account.isUserGuest();
}

std::optional<QString> ApplicationPromptSendAccount::insufficientTokensMessage(const QString& text)
{
    return m_billing.insufficientTokensMessage(text);
}

AiModelOption ApplicationPromptSendAccount::billingExecutionModel() const
{
    return m_billing.billingExecutionModel();
}

void ApplicationPromptSendAccount::bindTurnBillingRates(const QString& chatId, const AiModelOption& model)
{
    m_billing.bindTurnBillingRates(chatId, model);
}

void ApplicationPromptSendAccount::clearPendingTurnBilling(const QString& chatId)
{
    // Billing works on the turn's session and not on a chat id, so the session is looked up first.
    // A chat without a turn has nothing to clear and is passed over.
    if (AiActiveTurnSession* session = m_turns.turnOrNull(chatId))
        m_billing.clearPendingTurnBilling(*session);
}

// --- The conversation context ----------------------------------------------

QList<MessageModel> ApplicationConversationContextSide::contextWindow()
{
    // Only the message list is handed on; the rest of the window's result is dropped here.
    return m_window.contextWindow().messages;
}

std::optional<QString> ApplicationConversationContextSide::ideProjectFolder() const
{
    return openProjectFolder();
}

QStringList ApplicationConversationContextSide::projectFilePathsSync() const
{
    // The paths keep the order of the assistant's file list, one for each entry, with no filtering
    // or check against the disk.
    QStringList paths;
    paths.reserve(m_files.files().size());
    for (const FileModel& file : m_files.files())
        paths.append(file.path);
    return paths;
}

std::optional<QString> ApplicationConversationContextSide::pendingApplyWorktreeFolder(const QString& chatId,
                                                                                      const QString& projectId) const
{
    return m_worktrees.pendingApplyFolder(chatId, projectId);
}

std::optional<QString> ApplicationConversationContextSide::signedInUserId() const
{
    const std::optional<UserModel>& user = appContainer().read(controllerAccount).userModel();
    // A loaded user model is enough for an id here. Unlike isSignedInMember, this does not exclude
    // guests.
    return user ? std::optional(user->uid()) : std::nullopt;
}

std::optional<QString> ApplicationConversationContextSide::editorLockUserId() const
{
    // This id comes from the lock controller and not from the account, so it can differ from
    // signedInUserId.
    return appContainer().read(projectEditorLockController).userId();
}

bool ApplicationConversationContextSide::editorLockAllowsEdit() const
{
    return appContainer().read(projectEditorLockController).canEditProject();
}

// --- The workspace ---------------------------------------------------------

bool ApplicationOutgoingWorkspaceSide::hasAnalyzerErrors() const
{
    const WorkspaceDiagnosticsSource* analyzer = WorkspaceDiagnosticsSource::current();
    // Without a current analyzer the answer is false, so false can also mean that nothing was
    // analysed. Warnings do not count, only an error count above zero.
    return analyzer && analyzer->errorCount() > 0;
}

AiLinkedProjects ApplicationOutgoingWorkspaceSide::dashboardProjects() const
{
    return AiDashboardProjects::current();
}

std::optional<QString> ApplicationOutgoingWorkspaceSide::indexWorkspaceFolder() const
{
    return m_index.workspaceFolder();
}

std::optional<QString> ApplicationOutgoingWorkspaceSide::ideProjectFolder() const
{
    return openProjectFolder();
}

QCoro::Task<AiReferenceLookupResult> ApplicationOutgoingWorkspaceSide::lookup(QStringList chipPaths,
                                                                              QStringList editedPaths,
                                                                              AiLinkedProjects projects, QString root,
                                                                              QString message)
{
    // The worker function captures nothing and receives everything through this struct. It
    // therefore depends neither on this object nor on the coroutine's frame while it runs.
    struct Input {
        QStringList chipPaths;
        QStringList editedPaths;
        AiLinkedProjects projects;
        QString root;
        QString message;
    };
    // The lookup reads the disk: it runs on a worker so the bound can pass.
    auto looking = BackgroundIsolateHelper::instance().run(
        [](const Input& input) {
            // This runs away from the calling thread, so it must use only its input; reading
            // m_index or the application's controllers from here would cross threads.
            return AiReferenceLookupHelper::lookup(input.chipPaths, input.editedPaths, input.projects, input.root,
                                                   input.message);
        },
        Input{chipPaths, editedPaths, projects, root, message}, {.force = true});
    // The caller's coroutine is suspended here while the worker reads, which leaves the calling
    // thread free to go on.
    co_return co_await looking;
}
