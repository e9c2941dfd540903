// The conversation's turns, summary, history file and working memory for the
// task message; the agent's folder; the chat's edited files; the workspace
// permission.

#include "controller/ai_assistant_controller/context/ai_assistant_conversation_context.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "services/ai/context/ai_context_history_file_helper.h"
#include "services/ai/conversations/ai_conversation_edited_files_store.h"
#include "services/ai/context/ai_context_working_memory_helper.h"
#include "services/ai/context/conversation_history_sanitizer.h"
#include "services/project/orvane_cursor_skill_sync_helper.h"
#include "services/project/project_workspace_helper.h"
#include "infra/locale/get_storage_helper.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

// All four references are kept, not copied, so the objects behind them must outlive this one.
// Until useProjectFiles is called m_files is null, and the edited-file lists then live in
// m_editedPaths and the local store.
AiAssistantConversationContext::AiAssistantConversationContext(AiAssistantHost& host, AiAssistantChats& chats,
                                                               AiAssistantTurns& turns,
                                                               AiConversationContextSide& side)
    : m_host(host), m_chats(chats), m_turns(turns), m_side(side)
{
}

std::optional<QString> AiAssistantConversationContext::agentContextChatId() const
{
    // A bound id wins over the selection, so switching chats in the view does not redirect running
    // work. An empty selected id counts as no chat.
    if (const std::optional<QString> bound = m_turns.resolvedBoundChatId())
        return bound;
    const std::optional<QString>& selected = m_chats.selectedChatId();
    if (selected && !selected->isEmpty())
        return selected;
    return std::nullopt;
}

const ChatSessionModel* AiAssistantConversationContext::agentContextChat() const
{
    // A bound id that chatSessionById cannot find falls through to the selected chat, whereas
    // agentContextChatId returns the bound id without looking it up. The result can be null.
    if (const std::optional<QString> bound = m_turns.resolvedBoundChatId())
        if (const ChatSessionModel* chat = m_chats.chatSessionById(*bound))
            return chat;
    const std::optional<QString>& selected = m_chats.selectedChatId();
    return selected ? m_chats.chatSessionById(*selected) : nullptr;
}

// --- The task message's parts ----------------------------------------------

QList<AiConversationTurn> AiAssistantConversationContext::conversationTurnsFromContextWindow()
{
    // With no chat id there is no session and no pending id, so neither filter below drops
    // anything.
    const std::optional<QString> chatId = agentContextChatId();
    const AiActiveTurnSession* session = chatId ? m_turns.findTurn(*chatId) : nullptr;
    const QString pendingId = session ? session->pendingTurnUserMessageId().value_or(QString()) : QString();
    QList<AiConversationTurn> turns;
    for (const MessageModel& message : m_side.contextWindow()) {
        if (chatId && message.chatId != *chatId)
            continue;
        // The running turn's own user message may already be in the window; skipping it keeps the
        // prompt from also appearing as an earlier turn.
        if (!pendingId.isEmpty() && message.uid == pendingId)
            continue;
        const bool fromUser = message.role == MessageRole::user;
        const QString content =
            message.role == MessageRole::assistant ? ConversationHistorySanitizer::forContext(message.content)
                                                   : message.content;
        // Tested after sanitising, so a reply of which nothing is left is dropped as well. The
        // text appended below is not trimmed.
        if (content.trimmed().isEmpty())
            continue;
        turns.append({content, fromUser ? QStringLiteral("User") : QStringLiteral("Assistant")});
    }
    return turns;
}

std::optional<QString> AiAssistantConversationContext::conversationSummaryForAgentPrompt()
{
    const ChatSessionModel* chat = agentContextChat();
    if (!chat)
        return std::nullopt;
    const QString summary = chat->conversationSummary.trimmed();
    if (summary.isEmpty())
        return std::nullopt;
    return summary;
}

std::optional<QString> AiAssistantConversationContext::conversationHistoryPathForAgentPrompt()
{
    // This check also guards the dereference of chat below: a summary exists only if
    // agentContextChat returned a chat.
    if (!conversationSummaryForAgentPrompt())
        return std::nullopt;
    const ChatSessionModel* chat = agentContextChat();
    const QString path = historyPathForChat(chat->uid);
    // A missing file or a folder of that name gives none, so the agent is not pointed at a history
    // that is not there.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

std::optional<QString> AiAssistantConversationContext::workingMemoryForAgentPrompt(const ChatSessionModel* chat)
{
    // A chat passed in takes precedence over both the bound and the selected one.
    const ChatSessionModel* source = chat ? chat : agentContextChat();
    if (!source)
        return std::nullopt;
    const QString section = AiContextWorkingMemoryHelper::formatPromptSection(
        AiContextWorkingMemory::fromMap(source->contextWorkingMemory));
    if (section.isEmpty())
        return std::nullopt;
    return section;
}

QString AiAssistantConversationContext::historyPathForChat(const QString& chatId)
{
    return AiContextHistoryFileHelper::historyPathForChat(chatId);
}

// --- Where the agent works -------------------------------------------------

QString AiAssistantConversationContext::agentCwdForChat(const QString& chatId, const QString& projectFolder)
{
    // The running turn's worktree comes first. The isDir test matters because a recorded folder
    // may have been removed since; the search then goes on as if none were recorded.
    if (const AiActiveTurnSession* session = m_turns.findTurn(chatId)) {
        const QString worktree = session->agentWorktreePath().value_or(QString()).trimmed();
        if (!worktree.isEmpty() && QFileInfo(worktree).isDir())
            return worktree;
    }
    // Changes that wait for an apply are in this worktree and not yet in the project, so further
    // work in the chat continues there. The lookup needs the selected project's uid and is skipped
    // without one.
    if (const std::optional<ProjectModel> project = m_host.selectedProject()) {
        const QString pending = m_side.pendingApplyWorktreeFolder(chatId, project->uid).value_or(QString()).trimmed();
        if (!pending.isEmpty() && QFileInfo(pending).isDir())
            return pending;
    }
    return projectFolder;
}

// --- Edited files ----------------------------------------------------------

QStringList AiAssistantConversationContext::editedFilePathsForChat(const QString& chatId)
{
    if (chatId.isEmpty())
        return {};
    if (m_files) {
        const QStringList held = m_files->editedFilePathsForChat(chatId);
        // Lists are cleaned on read. Only a list that changed is written back, to memory and store
        // together, so that both hold the same paths.
        const QStringList result = dedupeConversationEditedPaths(held);
        if (!samePathList(result, held)) {
            m_files->replaceEditedFilesInMemory(chatId, result);
            AiConversationEditedFilesStore::save(appContainer().read(localKeyValueStore), chatId, result);
        }
        return result;
    }
    const auto cached = m_editedPaths.constFind(chatId);
    const bool wasCached = cached != m_editedPaths.constEnd();
    // The cached list is copied here, so the inserts into m_editedPaths below cannot invalidate
    // what is being read.
    const QStringList loaded = wasCached ? *cached : AiConversationEditedFilesStore::load(appContainer().read(localKeyValueStore),
                                                                                          chatId);
    QStringList visible;
    // Filtered before the dedupe call because that returns lists of fewer than two paths
    // untouched, and a single leak path would pass through it.
    for (const QString& path : loaded)
        if (!OrvaneCursorSkillSyncHelper::isOrvaneLeakPath(path))
            visible << path;
    const QStringList result = dedupeConversationEditedPaths(visible);
    // Two tests are needed. With three loaded paths, one of them a leak path, visible and result
    // can be the same two, and only the size test (2 against 3) triggers the save. A path
    // rewritten without a change in count is caught by the comparison with visible.
    if (result.size() != loaded.size() || !samePathList(result, visible)) {
        m_editedPaths.insert(chatId, result);
        AiConversationEditedFilesStore::save(appContainer().read(localKeyValueStore), chatId, result);
    } else if (!wasCached) {
        // An unchanged list is cached without writing the store, so later calls need no load.
        m_editedPaths.insert(chatId, result);
    }
    return result;
}

QStringList AiAssistantConversationContext::editedFilePathsForSelectedChat()
{
    const QString chatId = m_chats.selectedChatId().value_or(QString());
    return chatId.isEmpty() ? QStringList() : editedFilePathsForChat(chatId);
}

void AiAssistantConversationContext::recordEditedFilePaths(const QString& chatId, const QStringList& paths)
{
    if (chatId.isEmpty() || paths.isEmpty())
        return;
    if (m_files) {
        for (const QString& path : paths)
            m_files->recordConversationEditedFile(chatId, path);
        return;
    }
    // The existing paths go first, so a repeated edit keeps its place: a.cpp recorded, then a.cpp
    // and b.cpp added, gives a.cpp, b.cpp when each resolves to itself. Adding a.cpp alone changes
    // nothing and skips the save.
    const QStringList before = editedFilePathsForChat(chatId);
    const QStringList after = dedupeConversationEditedPaths(before + paths);
    if (samePathList(before, after))
        return;
    m_editedPaths.insert(chatId, after);
    AiConversationEditedFilesStore::save(appContainer().read(localKeyValueStore), chatId, after);
}

void AiAssistantConversationContext::clearConversationEditedFiles(const QString& chatId)
{
    if (chatId.isEmpty())
        return;
    if (m_files) {
        m_files->clearEditedFilesForChat(chatId);
        return;
    }
    // Both copies have to go: a list left in the cache would still be served, and one left in the
    // store would be loaded again on the next read.
    m_editedPaths.remove(chatId);
    AiConversationEditedFilesStore::clear(appContainer().read(localKeyValueStore), chatId);
}

QStringList AiAssistantConversationContext::dedupeConversationEditedPaths(const QStringList& paths) const
{
    // A single path is returned as it is, neither resolved nor filtered, and the project's file
    // list is not requested. Its backslashes therefore stay until a second path joins it.
    if (paths.size() < 2)
        return paths;
    const std::optional<QString> root = m_side.ideProjectFolder();
    const QStringList known = m_side.projectFilePathsSync();
    QStringList out;
    QSet<QString> seen;
    for (const QString& path : paths) {
        // Different spellings must become one text before they are compared. If neither
        // src\main.cpp nor src/main.cpp resolves, the slash replacement makes both src/main.cpp
        // and the second is dropped.
        QString resolved = ProjectWorkspaceHelper::resolveProjectRelativePath(path, known, root).value_or(QString());
        if (resolved.isEmpty())
            resolved = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (resolved.isEmpty() || OrvaneCursorSkillSyncHelper::isOrvaneLeakPath(resolved) || seen.contains(resolved))
            continue;
        seen.insert(resolved);
        out << resolved;
    }
    return out;
}

bool AiAssistantConversationContext::samePathList(const QStringList& a, const QStringList& b)
{
    // Order counts: the same paths in another sequence are a different list and are saved again.
    return a == b;
}

// --- Permission ------------------------------------------------------------

bool AiAssistantConversationContext::canMutateProjectWorkspace() const
{
    if (!m_host.selectedProject())
        return false;
    const QString userId = m_side.signedInUserId().value_or(QString());
    // The empty id is rejected first because a lock without a user also becomes the empty text,
    // and the two would otherwise compare equal.
    if (userId.isEmpty() || m_side.editorLockUserId().value_or(QString()) != userId)
        return false;
    return m_side.editorLockAllowsEdit();
}
