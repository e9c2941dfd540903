/*
 * Connects the chat header's interface to the live controllers. Reads and commands are forwarded
 * to the assistant, the settings or the session, and no result is stored here, so a view that
 * reads again after `changed` gets the controllers' present state. Quick commands return nothing,
 * while rename and delete return a task the caller can await. The three controllers are held by
 * reference and must outlive this object.
 */
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_controller_source.h"

#include "controller/ai_assistant_controller/ai_assistant_faces.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "infra/crash/guarded_scope.h"

AiChatHeaderControllerSource::AiChatHeaderControllerSource(AiAssistantChatsFace& assistant,
                                                           ControllerIdeSettings& settings,
                                                           ControllerIdeSession& session, QObject* parent)
    : AiChatHeaderSource(parent), m_assistant(assistant), m_settings(settings), m_session(session)
{
    // Changes of the assistant and of the settings both end in the one `changed` signal, which
    // does not tell which of them moved; listeners have to compare for themselves.
    assistant.watchChanges(this, [this] { Q_EMIT changed(); });
    connect(&settings, &ControllerIdeSettings::changed, this, &AiChatHeaderSource::changed);
}

bool AiChatHeaderControllerSource::isChatsLoading() const
{
    return m_assistant.isChatsLoading();
}

std::optional<QString> AiChatHeaderControllerSource::selectedChatId() const
{
    return m_assistant.selectedChatId();
}

QList<AiChatTabStripEntry> AiChatHeaderControllerSource::chatTabStripEntries() const
{
    return m_assistant.chatTabStripEntries();
}

std::optional<QString> AiChatHeaderControllerSource::chatTitle(const QString& chatId) const
{
    const ChatSessionModel* chat = m_assistant.chatSessionById(chatId);
    // An unknown id gives no title, while a known chat with an empty title gives an empty string.
    // The title is copied, so the caller does not depend on the session object staying alive.
    return chat ? std::optional<QString>(chat->title) : std::nullopt;
}

bool AiChatHeaderControllerSource::aiPanelOnLeft() const
{
    return m_settings.aiPanelOnLeft();
}

void AiChatHeaderControllerSource::createChat()
{
    // This method is no coroutine and cannot await the task, so it hands it to GuardedScope; the
    // caller is not told when the chat exists.
    GuardedScope::start(m_assistant.createChat());
}

void AiChatHeaderControllerSource::selectChat(const QString& chatId)
{
    m_assistant.selectChat(chatId);
}

// The strings are taken by value so that they live in the coroutine's own frame; a reference could
// dangle once the caller's string is gone and the task is still suspended.
QCoro::Task<void> AiChatHeaderControllerSource::renameChat(QString chatId, QString title)
{
    auto renaming = m_assistant.renameChat(std::move(chatId), std::move(title));
    co_await renaming;
}

void AiChatHeaderControllerSource::reorderOpenChatTabs(int from, int to)
{
    m_assistant.reorderOpenChatTabs(from, to);
}

void AiChatHeaderControllerSource::closeChatTab(const QString& chatId)
{
    m_assistant.closeChatTab(chatId);
}

void AiChatHeaderControllerSource::toggleAiPanelCollapsed()
{
    m_session.toggleAiPanelCollapsed();
}

std::optional<QString> AiChatHeaderControllerSource::agentModeNotice() const
{
    return m_assistant.modeNotice();
}

QList<ChatSessionModel> AiChatHeaderControllerSource::chatHistorySessions() const
{
    return m_assistant.chatHistorySessions();
}

bool AiChatHeaderControllerSource::isChatSessionBusy(const QString& chatId) const
{
    return m_assistant.isChatSessionBusy(chatId);
}

void AiChatHeaderControllerSource::toggleChatPinned(const QString& chatId)
{
    GuardedScope::start(m_assistant.toggleChatPinned(chatId));
}

void AiChatHeaderControllerSource::toggleChatFavorite(const QString& chatId)
{
    GuardedScope::start(m_assistant.toggleChatFavorite(chatId));
}

QCoro::Task<void> AiChatHeaderControllerSource::deleteChat(QString chatId)
{
    auto deleting = m_assistant.deleteChat(std::move(chatId));
    co_await deleting;
}
