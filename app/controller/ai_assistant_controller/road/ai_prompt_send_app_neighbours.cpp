/*
 * Connects the sending of a prompt to the rest of the application by forwarding each question to
 * the assistant's pieces in m_p, to controllers read from the app container, or to static helpers.
 * Controllers are read anew at each call and not stored, so answers follow the current account,
 * lock and session. Transfers, saves and the reference lookup are coroutines, while the other
 * answers come back at once. Optional strings differ in meaning: for a folder or an id an empty
 * one means there is none, but for saving a user message it means success.
 */
#include "controller/ai_assistant_controller/road/ai_prompt_send_app_neighbours.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/billing/ai_assistant_billing.h"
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
    // A missing path and one of nothing but white space both end up as an empty string here, so
    // callers see a single "no folder" case.
    const QString folder = appContainer().read(ideSessionController).lastExportPath().value_or(QString()).trimmed();
    return folder.isEmpty() ? std::nullopt : std::optional(folder);
}

} // namespace

// --- The send gate ---------------------------------------------------------

bool ApplicationPromptRoad::hasOpenChatTab() const
{
    return m_p.chatList.hasOpenConversation();
}

bool ApplicationPromptRoad::mayEditProject() const
{
    // Asks the same controller as editorLockAllowsEdit(), so the send gate and the conversation
    // context follow one rule; change both together.
    return appContainer().read(projectEditorLockController).canEditProject();
}

std::optional<QString> ApplicationPromptRoad::indexSendBlockReason() const
{
    return m_p.index.sendBlockReason();
}

std::optional<QString> ApplicationPromptRoad::selectedChatId() const
{
    return m_p.chats.selectedChatId();
}

// --- The chat list ---------------------------------------------------------

bool ApplicationPromptRoad::isDraftChat(const QString& chatId) const
{
    return m_p.chatList.isDraft(chatId);
}

QCoro::Task<bool> ApplicationPromptRoad::persistDraftChat(QString chatId)
{
    // The id is a by-value parameter and lives in the coroutine frame, so it stays valid while the
    // awaited task may still refer to it.
    auto persisting = m_p.chatList.persistDraftChat(chatId);
    co_return co_await persisting;
}

QCoro::Task<std::optional<QString>> ApplicationPromptRoad::createChat()
{
    // There is nothing to await: the chat is created synchronously, and co_return wraps the result
    // in the task the interface asks for.
    co_return m_p.chatList.createChat();
}

// Gives the chat a new update time and, if one is passed, a new title. An unknown chat id is
// ignored.
void ApplicationPromptRoad::touchChat(const QString& chatId, const std::optional<QString>& title)
{
    const ChatSessionModel* chat = m_p.chats.chatSessionById(chatId);
    if (!chat)
        return;
    ChatSessionModel::Changes changes;
    changes.updatedAt = AppClock::instance().nowUtc();
    // A missing title keeps the current one, but an empty string that is passed in counts as a
    // title and replaces it.
    changes.title = title.value_or(chat->title);
    // The session pointer is read for the last time here, before the update is started. Keep it
    // that way, as the pointer belongs to the chat store and the update need not have finished
    // when the next line runs.
    GuardedScope::start(m_p.session.updateChatSession(chat->copyWith(changes)));
    // A chat with no known message time is skipped, so the update time set above does not stand in
    // for a message time.
    if (const std::optional<QDateTime> last = m_p.chats.lastKnownMessageAt(chatId))
        GuardedScope::start(m_p.chats.rememberLastMessageAt(*last, chatId, true));
}

// --- The stores ------------------------------------------------------------

std::optional<QByteArray> ApplicationPromptRoad::readLocalBytes(const QString& path)
{
    return ChatAttachmentHelper::readLocalBytes(path);
}

QCoro::Task<std::optional<QString>> ApplicationPromptRoad::uploadBytes(QByteArray bytes, QString mimeType,
                                                                             QString storagePath)
{
    // Bytes, type and path are parameters held by value in this frame, which outlives the awaited
    // upload.
    auto uploading = appContainer().read(cloudFileStorage).uploadBytes(bytes, mimeType, storagePath);
    co_return co_await uploading;
}

QCoro::Task<std::optional<QByteArray>> ApplicationPromptRoad::downloadBytes(QString storagePath)
{
    auto downloading = appContainer().read(cloudFileStorage).downloadBytes(storagePath);
    co_return co_await downloading;
}

// Returns nothing on success and an error text on failure, the reverse of uploadBytes and
// downloadBytes, whose value is the result itself.
QCoro::Task<std::optional<QString>> ApplicationPromptRoad::saveUserMessage(QString messagesPath,
                                                                                MessageModel message)
{
    try {
        // The message is written in its store form together with its own uid, so a repeated save
        // of the same message carries the same uid.
        auto writing = CRUDFirestore::setDocument(messagesPath, message.toMap(MessageModel::Form::store),
                                                  message.uid, false);
        // A write that finishes without a usable result is treated as a failure too, not just one
        // that throws. This keeps a silent miss from looking like a saved message.
        if (!co_await writing)
            co_return QStringLiteral("the document store gave no document id");
    } catch (const std::exception& error) {
        // Standard exceptions become text for the caller; an exception of another type leaves
        // through the task.
        co_return ErrorText::of(error);
    }
    co_return std::nullopt;
}

// --- The account and billing -----------------------------------------------

bool ApplicationPromptRoad::isSignedInMember() const
{
    const ControllerAccount& account = appContainer().read(controllerAccount);
    // All three must hold: a guest who is signed in and has a user model is still no member.
    return account.userModel().has_value() && account.isUserSignedIn() && !account.isUserGuest();
}

std::optional<QString> ApplicationPromptRoad::insufficientTokensMessage(const QString& text)
{
    return m_p.billing.insufficientTokensMessage(text);
}

AiModelOption ApplicationPromptRoad::billingExecutionModel() const
{
    return m_p.billing.billingExecutionModel();
}

void ApplicationPromptRoad::bindTurnBillingRates(const QString& chatId, const AiModelOption& model)
{
    m_p.billing.bindTurnBillingRates(chatId, model);
}

void ApplicationPromptRoad::clearPendingTurnBilling(const QString& chatId)
{
    // Looks the turn up without creating one, so a chat with no turn is simply left alone.
    if (AiActiveTurnSession* session = m_p.turns.turnOrNull(chatId))
        m_p.billing.clearPendingTurnBilling(*session);
}

// --- The conversation context ----------------------------------------------

QList<MessageModel> ApplicationPromptRoad::contextWindow()
{
    // Passes on just the messages of the window; its other data stays behind.
    return m_p.window.contextWindow().messages;
}

std::optional<QString> ApplicationPromptRoad::ideProjectFolder() const
{
    return openProjectFolder();
}

QStringList ApplicationPromptRoad::projectFilePathsSync() const
{
    // Builds a list of its own in the order of the files, so the caller does not depend on the
    // file models staying in place.
    QStringList paths;
    paths.reserve(m_p.files.files().size());
    for (const FileModel& file : m_p.files.files())
        paths.append(file.path);
    return paths;
}

std::optional<QString> ApplicationPromptRoad::pendingApplyWorktreeFolder(const QString& chatId,
                                                                                      const QString& projectId) const
{
    return m_p.worktrees.pendingApplyFolder(chatId, projectId);
}

std::optional<QString> ApplicationPromptRoad::signedInUserId() const
{
    // Guests are not filtered out here, unlike in isSignedInMember(): any user model that is
    // present yields its id.
    const std::optional<UserModel>& user = appContainer().read(controllerAccount).userModel();
    return user ? std::optional(user->uid()) : std::nullopt;
}

std::optional<QString> ApplicationPromptRoad::editorLockUserId() const
{
    // This id comes from the lock controller and not from the account, so it can differ from
    // signedInUserId().
    return appContainer().read(projectEditorLockController).userId();
}

bool ApplicationPromptRoad::editorLockAllowsEdit() const
{
    return appContainer().read(projectEditorLockController).canEditProject();
}

// --- The workspace ---------------------------------------------------------

bool ApplicationPromptRoad::hasAnalyzerErrors() const
{
    // Without a current diagnostics source the answer is "no errors", so a false result can also
    // mean that nothing was analyzed.
    const WorkspaceDiagnosticsSource* analyzer = WorkspaceDiagnosticsSource::current();
    return analyzer && analyzer->errorCount() > 0;
}

AiLinkedProjects ApplicationPromptRoad::dashboardProjects() const
{
    return AiDashboardProjects::current();
}

std::optional<QString> ApplicationPromptRoad::indexWorkspaceFolder() const
{
    return m_p.index.workspaceFolder();
}

QCoro::Task<AiReferenceLookupResult> ApplicationPromptRoad::lookup(QStringList chipPaths,
                                                                              QStringList editedPaths,
                                                                              AiLinkedProjects projects, QString root,
                                                                              QString message)
{
    // Carries everything the worker needs by value. The function below captures nothing, so it
    // touches neither this object nor the app container from another thread; a new argument should
    // be added here rather than captured.
    struct Input {
        QStringList chipPaths;
        QStringList editedPaths;
        AiLinkedProjects projects;
        QString root;
        QString message;
    };
    // The lookup reads the disk: it runs on a worker so the bound can pass.
    auto looking = BackgroundIsolateHelper::run(
        [](const Input& input) {
            return AiReferenceLookupHelper::lookup(input.chipPaths, input.editedPaths, input.projects, input.root,
                                                   input.message);
        },
        Input{chipPaths, editedPaths, projects, root, message}, {.force = true});
    // The coroutine is suspended while the worker runs, so the calling thread is not held up by
    // the disk.
    co_return co_await looking;
}
