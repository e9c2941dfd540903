#include "controller/ai_assistant_controller/controller_ai_assistant.h"

#include "controller/ai_assistant_controller/ai_assistant_paths.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/project_controller/controller_project.h"
#include "utils/helper/async/event_loop_yield.h"

ControllerAiAssistant::ControllerAiAssistant()
    : m_selectedProject([] { return appContainer().read(projectController).selectedProject(); })
{
}

ControllerAiAssistant::~ControllerAiAssistant() = default;

QCoro::Task<void> ControllerAiAssistant::abortActiveTurnForWorkspaceLeave()
{
    co_return;
}

AiActiveTurnSession* ControllerAiAssistant::_turnOrNull(const std::optional<QString>& chatId)
{
    if (!chatId || chatId->isEmpty())
        return nullptr;
    const auto it = m_turns.find(*chatId);
    return it == m_turns.end() ? nullptr : it->second.get();
}

AiActiveTurnSession& ControllerAiAssistant::_ensureTurn(const QString& chatId)
{
    auto& slot = m_turns[chatId];
    if (!slot) {
        slot = std::make_unique<AiActiveTurnSession>(chatId);
        m_turnOrder.append(chatId);
    }
    return *slot;
}

AiActiveTurnSession* ControllerAiAssistant::_selectedTurn()
{
    return _turnOrNull(_selectedChatId);
}

AiActiveTurnSession* ControllerAiAssistant::_boundTurn()
{
    return _turnOrNull(_boundTurnId);
}

AiActiveTurnSession& ControllerAiAssistant::_turn()
{
    if (AiActiveTurnSession* bound = _boundTurn())
        return *bound;
    if (AiActiveTurnSession* selected = _selectedTurn())
        return *selected;
    return m_idleTurn;
}

AiActiveTurnSession& ControllerAiAssistant::_uiTurn()
{
    if (AiActiveTurnSession* selected = _selectedTurn())
        return *selected;
    return m_idleTurn;
}

std::optional<QString> ControllerAiAssistant::_streamingChatId()
{
    if (AiActiveTurnSession* bound = _boundTurn(); bound && bound->isStreaming)
        return bound->chatId;
    for (const QString& chatId : std::as_const(m_turnOrder))
        if (m_turns.at(chatId)->isStreaming)
            return chatId;
    return std::nullopt;
}

bool ControllerAiAssistant::anyTurnBusy() const
{
    for (const auto& [chatId, session] : m_turns)
        if (session->isBusy())
            return true;
    return false;
}

bool ControllerAiAssistant::isSelectedChatTurnBusy()
{
    if (!_selectedChatId || _selectedChatId->isEmpty())
        return false;
    if (_processingQueueChatIds.contains(*_selectedChatId))
        return true;
    const AiActiveTurnSession* session = _selectedTurn();
    // A settlement still running after the turn does not hold the chat's panel.
    return session && (session->isStreaming || session->isActiveTurn || session->agentTurnCompleterOpen);
}

QString ControllerAiAssistant::selectedProjectId() const
{
    const std::optional<ProjectModel> project = m_selectedProject ? m_selectedProject() : std::nullopt;
    return project ? project->uid : QString();
}

QString ControllerAiAssistant::_projectBasePath() const
{
    return AiAssistantPaths::projectBasePath(selectedProjectId());
}

QString ControllerAiAssistant::_chatsPath() const
{
    return AiAssistantPaths::chatsPath(selectedProjectId());
}

std::optional<QString> ControllerAiAssistant::_messagesPathForChat(const std::optional<QString>& chatId) const
{
    return AiAssistantPaths::messagesPathForChat(selectedProjectId(), chatId);
}

std::optional<QString> ControllerAiAssistant::_activeMessagesPath() const
{
    return _messagesPathForChat(_selectedChatId);
}

QString ControllerAiAssistant::_messagesPath() const
{
    return _activeMessagesPath().value_or(QString());
}

std::optional<QString> ControllerAiAssistant::_turnMessagesPath()
{
    const std::optional<QString> streaming = _streamingChatId();
    return _messagesPathForChat(streaming ? streaming : _selectedChatId);
}

void ControllerAiAssistant::_notifyUi()
{
    if (m_notifyScheduled)
        return;
    m_notifyScheduled = true;
    runAfterCurrentWork(this, [this] {
        m_notifyScheduled = false;
        Q_EMIT changed();
    });
}

void ControllerAiAssistant::_notifyUiImmediate()
{
    m_notifyScheduled = false;
    Q_EMIT changed();
}

std::optional<QString> ControllerAiAssistant::_selectedProjectTypeId() const
{
    const std::optional<ProjectModel> project = m_selectedProject ? m_selectedProject() : std::nullopt;
    if (!project)
        return std::nullopt;
    return project->typeId;
}
