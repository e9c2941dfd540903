/*
 * Decides for each turn whether a chat edits in the project folder or in a worktree of its own,
 * and carries a worktree's edits on to an apply or a discard. ensureAgentWorktreeForTurn picks the
 * folder before the turn, markWorktreePendingAfterTurn commits and flags what the turn left, and
 * applyWorktreeForChat or discardWorktreeForChat ends the wait. The state sits in two places, the
 * helper's records by chat and project and the chat's turn session; the methods here change the
 * record first and then bring the session in line.
 */
#include "controller/ai_assistant_controller/project/ai_chat_worktrees.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "services/ai/tools/ai_worktree_telemetry_helper.h"

#include <QFileInfo>

namespace {

// A busy turn in a mode other than these three does not push another chat into a worktree.
bool editsProject(AiAgentMode mode)
{
    return mode == AiAgentMode::agent || mode == AiAgentMode::debug || mode == AiAgentMode::multitask;
}

bool isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

AiChatWorktrees::AiChatWorktrees(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns,
                                 AiAssistantComposer& composer, AiChatWorktreesSide& side,
                                 AiAgentWorktreeHelper& helper)
    : m_host(host), m_chats(chats), m_turns(turns), m_composer(composer), m_side(side), m_helper(helper)
{
}

// The uid is tested trimmed but returned as stored, so the helper looks records up by the
// unchanged text.
std::optional<QString> AiChatWorktrees::openProjectId() const
{
    const std::optional<ProjectModel> project = m_host.selectedProject();
    if (!project || project->uid.trimmed().isEmpty())
        return std::nullopt;
    return project->uid;
}

// None means that the turn has no folder it may work in. The parameters are copies because the
// coroutine goes on after a wait, when the caller's objects may be gone.
QCoro::Task<std::optional<QString>> AiChatWorktrees::ensureAgentWorktreeForTurn(AiTurnContext context,
                                                                                QString projectId,
                                                                                QString projectFolder)
{
    const QString chatId = context.chatId;
    // A chat whose edits wait keeps working in its worktree.
    if (const std::optional<QString> pending = pendingApplyFolder(chatId, projectId)) {
        m_turns.turnFor(context).workIn(*pending);
        co_return *pending;
    }
    // Two separate facts: another chat's editing turn calls for a worktree, and one without a
    // worktree path edits right in the project folder. With chat A editing in the project folder
    // and chat B starting, both become true for B; with A in its own worktree only the first does.
    bool anotherEditing = false;
    bool anotherInProjectFolder = false;
    for (const QString& other : m_turns.turnKeys()) {
        if (other == chatId)
            continue;
        const AiActiveTurnSession* session = m_turns.findTurn(other);
        if (!session || !session->isBusy())
            continue;
        if (!editsProject(m_composer.modeForTurn(*session)))
            continue;
        anotherEditing = true;
        if (isBlank(session->agentWorktreePath()))
            anotherInProjectFolder = true;
    }
    if (!anotherEditing) {
        m_turns.turnFor(context).workIn(std::nullopt);
        co_return projectFolder;
    }
    auto ensuring = m_helper.ensureForChat(chatId, projectId, projectFolder);
    const AiAgentWorktreeHelper::EnsureResult result = co_await ensuring;
    if (result.gitInitialized)
        m_composer.showComposerNotice();
    // The helper gave no worktree. The project folder is then refused only if another turn was
    // found editing in it; when the other editing turns have worktrees of their own, this turn
    // takes the project folder.
    if (!result.record) {
        if (anotherInProjectFolder)
            co_return std::nullopt;
        m_turns.turnFor(context).workIn(std::nullopt);
        co_return projectFolder;
    }
    m_turns.turnFor(context).workIn(result.record->path);
    co_return result.record->path;
}

// The folder must still exist on disk: a waiting record whose folder was removed gives none, so
// the next turn goes through the normal choice instead of starting in a missing directory.
std::optional<QString> AiChatWorktrees::pendingApplyFolder(const QString& chatId, const QString& projectId) const
{
    const std::optional<AiAgentWorktreeRecord> record = m_helper.recordForChat(chatId, projectId);
    if (!record || !record->pendingApply || !QFileInfo(record->path).isDir())
        return std::nullopt;
    return record->path;
}

QCoro::Task<void> AiChatWorktrees::discardAllForProject(QString projectId, QString projectRoot)
{
    auto discarding = m_helper.discardAllForProject(projectId, projectRoot);
    co_await discarding;
}

QCoro::Task<void> AiChatWorktrees::markWorktreePendingAfterTurn(AiTurnContext context, QString projectId,
                                                                QString projectFolder)
{
    // A copy held across the waits below; a chat without a record has no worktree to mark.
    const std::optional<AiAgentWorktreeRecord> record = m_helper.recordForChat(context.chatId, projectId);
    if (!record)
        co_return;
    // The agent's edits become the branch's before the branch is compared.
    auto committing = m_helper.commitWorktreeChanges(context.chatId, projectId);
    co_await committing;
    // A turn that changed nothing on the branch leaves the record unmarked, so no apply is offered
    // for it.
    auto checking = m_helper.branchHasChanges(record->branch, projectFolder);
    if (!co_await checking)
        co_return;
    auto marking = m_helper.markPendingApply(context.chatId, projectId);
    co_await marking;
    // The record is already marked here, so a chat without a session loses nothing. The UI is told
    // last, when record and session agree.
    if (AiActiveTurnSession* session = m_turns.turnOrNull(context.chatId))
        session->markWorktreePendingApply();
    m_host.notifyUi();
}

bool AiChatWorktrees::worktreePendingApplyForChat(const QString& chatId) const
{
    // With a project open the helper's records decide alone; the session's flag answers only while
    // no project is open.
    if (const std::optional<QString> projectId = openProjectId())
        return m_helper.pendingApplyForChat(chatId, *projectId);
    const AiActiveTurnSession* session = m_turns.findTurn(chatId);
    return session && session->worktreePendingApply();
}

// Wider than pending: a session with a worktree path or a record without waiting edits counts too.
bool AiChatWorktrees::worktreeIsolatedForChat(const QString& chatId) const
{
    if (worktreePendingApplyForChat(chatId))
        return true;
    const AiActiveTurnSession* session = m_turns.findTurn(chatId);
    if (session && !isBlank(session->agentWorktreePath()))
        return true;
    const std::optional<QString> projectId = openProjectId();
    return projectId && m_helper.recordForChat(chatId, *projectId).has_value();
}

bool AiChatWorktrees::hasPendingWorktreeApply() const
{
    const std::optional<QString> projectId = openProjectId();
    if (!projectId)
        return false;
    for (const AiAgentWorktreeRecord& record : m_helper.recordsForProject(*projectId))
        if (record.pendingApply)
            return true;
    return false;
}

void AiChatWorktrees::clearTurnState(const QString& chatId)
{
    if (AiActiveTurnSession* session = m_turns.turnOrNull(chatId)) {
        session->releaseWorktree();
    }
}

QCoro::Task<AiWorktreeApplyResult> AiChatWorktrees::applyWorktreeForChat(QString chatId,
                                                                         AiWorktreeApplyConflictResolution resolution)
{
    const std::optional<QString> projectId = openProjectId();
    // A missing folder and a blank one both become an empty string, so one check covers them.
    const QString folder = m_side.projectFolder().value_or(QString()).trimmed();
    if (!projectId || folder.isEmpty())
        co_return AiWorktreeApplyResult{false, projectNotReadyMessage, {}, {}};
    AiAgentWorktreeHelper& helper = m_helper;
    const QString id = *projectId;
    // The lambda owns copies of the chat, the choice, the project and the folder, and reaches the
    // helper by reference, so the helper must outlive the task. The project id is fixed before the
    // wait and stays the same if another project is opened meanwhile.
    auto applying = m_side.runApplyTask([&helper, chatId, resolution, id, folder] {
        return helper.applyToMain(chatId, resolution, id, folder);
    });
    const AiWorktreeApplyResult result = co_await applying;
    // Only a success releases the session's worktree. A conflict is logged and leaves the session
    // as it was, so the caller can apply again with another resolution.
    if (result.success) {
        AiWorktreeTelemetryHelper::log(QStringLiteral("apply_success"), chatId, id, int(result.appliedPaths.size()));
        auto after = afterWorktreeApplied(result.appliedPaths, id);
        co_await after;
        clearTurnState(chatId);
        m_host.notifyUi();
    } else if (result.hasConflicts()) {
        AiWorktreeTelemetryHelper::log(QStringLiteral("apply_conflict"), chatId, id,
                                       int(result.conflictingPaths.size()));
    }
    co_return result;
}

QCoro::Task<void> AiChatWorktrees::afterWorktreeApplied(QStringList appliedPaths, QString projectId)
{
    // The models are reloaded before the write is announced. Three applied paths give three notes
    // for the sync but a single announcement.
    auto reloading = m_side.reloadDiskFileModels();
    co_await reloading;
    for (const QString& path : appliedPaths)
        m_side.noteAppliedPath(path, projectId);
    m_side.notifyLocalDiskWrite();
}

QCoro::Task<std::optional<QString>> AiChatWorktrees::discardWorktreeForChat(QString chatId)
{
    const std::optional<QString> projectId = openProjectId();
    const QString folder = m_side.projectFolder().value_or(QString()).trimmed();
    if (!projectId || folder.isEmpty())
        co_return std::nullopt;
    auto discarding = m_helper.discard(chatId, *projectId, folder);
    // The steps below run with or without a failure; its text only goes back to the caller.
    const std::optional<QString> failure = co_await discarding;
    m_chats.suppressTranscriptAutoScroll();
    AiWorktreeTelemetryHelper::log(QStringLiteral("discarded"), chatId, *projectId);
    clearTurnState(chatId);
    m_host.notifyUi();
    co_return failure;
}

QCoro::Task<void> AiChatWorktrees::restoreAgentWorktreesIfNeeded()
{
    const std::optional<QString> projectId = openProjectId();
    const QString folder = m_side.projectFolder().value_or(QString()).trimmed();
    if (!projectId || folder.isEmpty())
        co_return;
    auto restoring = m_helper.restoreForProject(*projectId, folder);
    co_await restoring;
    // Read after the restore, so the list reflects it. Records without waiting edits and chats
    // without a session are passed over.
    for (const AiAgentWorktreeRecord& record : m_helper.recordsForProject(*projectId)) {
        if (!record.pendingApply)
            continue;
        if (AiActiveTurnSession* session = m_turns.turnOrNull(record.chatId)) {
            session->holdWorktreeForApply(record.path);
        }
    }
}
