#include "controller/ai_assistant_controller/controller_ai_assistant.h"

#include "controller/account_controller/controller_account.h"
#include "services/ai/ai_assistant_delivery_helper.h"
#include "services/ai/ai_cursor_turn_phase_helper.h"
#include "controller/ai_assistant_controller/ai_assistant_paths.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/project_controller/controller_project.h"
#include "services/ai/ai_assistant_delivery_helper.h"
#include "services/ai/ai_model_catalog.h"
#include "infra/async/event_loop_yield.h"

ControllerAiAssistant::ControllerAiAssistant()
    : m_selectedModelId(AiModelCatalog::defaultModel().id),
      m_selectedProject([] { return appContainer().read(projectController).selectedProject(); }),
      m_userRole([]() -> std::optional<UserRole> {
          const auto& user = appContainer().read(controllerAccount).userModel();
          return user ? std::optional(user->userRole) : std::nullopt;
      }),
      m_runTurnBillingSettlement([](QString, QVariantMap) -> QCoro::Task<void> { co_return; }),
      m_streamSurface(new AiSurfaceNotifier(this)),
      m_editorSurface(new AiSurfaceNotifier(this)),
      m_usageChipSurface(new AiSurfaceNotifier(this))
{
    m_billingSettlementTail.settle(true);
    _loadComposerSettings();
}

ControllerAiAssistant::~ControllerAiAssistant() = default;

std::optional<QString> ControllerAiAssistant::_resolvedBoundChatId() const
{
    if (m_boundTurnId && !m_boundTurnId->isEmpty())
        return m_boundTurnId;
    return std::nullopt;
}

std::optional<QString> ControllerAiAssistant::_contextUsageChatId() const
{
    const auto bound = _resolvedBoundChatId();
    return bound ? bound : m_selectedChatId;
}

void ControllerAiAssistant::_clearIdleTurnBusyFlags()
{
    m_idleTurn.isStreaming = false;
    m_idleTurn.isActiveTurn = false;
}

void ControllerAiAssistant::_setStreamingChatId(const std::optional<QString>& chatId)
{
    if (chatId && !chatId->isEmpty()) {
        _ensureTurn(*chatId).isStreaming = true;
        return;
    }
    if (AiActiveTurnSession* target = _boundTurn() ? _boundTurn() : _selectedTurn())
        target->isStreaming = false;
    m_idleTurn.isStreaming = false;
}

std::optional<QString> ControllerAiAssistant::_activeTurnChatId()
{
    if (AiActiveTurnSession* bound = _boundTurn(); bound && bound->isActiveTurn)
        return bound->chatId;
    for (const QString& chatId : std::as_const(m_turnOrder))
        if (m_turns.at(chatId)->isActiveTurn)
            return chatId;
    const auto bound = _resolvedBoundChatId();
    if (bound && m_turns.count(*bound))
        return bound;
    return std::nullopt;
}

void ControllerAiAssistant::_setActiveTurnChatId(const std::optional<QString>& chatId)
{
    const QString id = chatId.value_or(QString());
    for (auto& [key, session] : m_turns)
        session->isActiveTurn = !id.isEmpty() && key == id;
    m_idleTurn.isActiveTurn = false;
}

void ControllerAiAssistant::_setIsStreaming(bool streaming)
{
    AiActiveTurnSession* target = _boundTurn() ? _boundTurn() : _selectedTurn();
    if (streaming) {
        if (target)
            target->isStreaming = true;
        return;
    }
    if (target)
        target->isStreaming = false;
    m_idleTurn.isStreaming = false;
}

bool ControllerAiAssistant::_hasQueuedPromptsAnywhere() const
{
    return AiDeferredCloudSaveGate::hasQueuedPrompts(m_queuedPromptCounts);
}

QCoro::Task<void> ControllerAiAssistant::_scheduleTurnBillingSettlement(QString chatId, QVariantMap billingWorkSnapshot)
{
    const SharedFuture<bool> previous = m_billingSettlementTail;
    SharedFuture<bool> mine;
    m_billingSettlementTail = mine;
    auto before = previous.wait();
    co_await before;
    // Whatever this settlement does, the next one may start after it.
    struct Release {
        SharedFuture<bool> done;
        ~Release() { done.settle(true); }
    } release{mine};
    auto settlement = m_runTurnBillingSettlement(chatId, billingWorkSnapshot);
    co_await settlement;
}

void ControllerAiAssistant::suppressTranscriptAutoScroll()
{
    const QDateTime until = AppClock::instance().nowUtc().addSecs(autoScrollSuppression.count());
    if (!m_autoScrollSuppressedUntil || *m_autoScrollSuppressedUntil < until)
        m_autoScrollSuppressedUntil = until;
}

bool ControllerAiAssistant::isTranscriptAutoScrollSuppressed() const
{
    return m_autoScrollSuppressedUntil && AppClock::instance().nowUtc() < *m_autoScrollSuppressedUntil;
}

void ControllerAiAssistant::_markUserAbortedTurn(const QString& chatId)
{
    // Cancelling the chat's pending agent questions comes with the agent bridge's answers.
    if (!chatId.isEmpty())
        m_userAbortedChatIds.insert(chatId);
}

void ControllerAiAssistant::_blockPromptQueueDrain(const QString& chatId)
{
    if (!chatId.isEmpty())
        m_promptQueueDrainBlockedChatIds.insert(chatId);
}

void ControllerAiAssistant::noteDiskEditDuringActiveTurn(const QString& path)
{
    const QString chatId = m_selectedChatId.value_or(QString()).trimmed();
    AiActiveTurnSession* session = _turnOrNull(chatId);
    if (!session || !session->isBusy())
        return;
    _runWithTurnSync(chatId, [&](const AiTurnContext& context) {
        if (m_ensureLiveFileDiffCardForPath)
            m_ensureLiveFileDiffCardForPath(context, path);
    });
}

QCoro::Task<void> ControllerAiAssistant::_yieldUiFrame()
{
    // Once for the pending events, once more so the repaint they queued runs.
    co_await yieldToEventLoop();
    co_await yieldToEventLoop();
}

void ControllerAiAssistant::dispose()
{
    for (auto& [chatId, session] : m_turns) {
        session->cancelTimers();
        auto cancelling = session->cancelStreamSubscription();
        Q_UNUSED(cancelling);
    }
    m_turns.clear();
    m_turnOrder.clear();
    m_boundTurnId.reset();
}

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
    return _turnOrNull(m_selectedChatId);
}

AiActiveTurnSession* ControllerAiAssistant::_boundTurn()
{
    return _turnOrNull(m_boundTurnId);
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
    if (!m_selectedChatId || m_selectedChatId->isEmpty())
        return false;
    if (m_processingQueueChatIds.contains(*m_selectedChatId))
        return true;
    const AiActiveTurnSession* session = _selectedTurn();
    // A settlement still running after the turn does not hold the chat's panel.
    return session && (session->isStreaming || session->isActiveTurn || session->agentTurnCompleter.has_value());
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
    return _messagesPathForChat(m_selectedChatId);
}

QString ControllerAiAssistant::_messagesPath() const
{
    return _activeMessagesPath().value_or(QString());
}

std::optional<QString> ControllerAiAssistant::_turnMessagesPath()
{
    const std::optional<QString> streaming = _streamingChatId();
    return _messagesPathForChat(streaming ? streaming : m_selectedChatId);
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

bool ControllerAiAssistant::isInternalTurnPhase()
{
    const AiActiveTurnSession& turn = _uiTurn();
    return turn.cursorOrchestrationDisplayActive
           || AiCursorTurnPhaseHelper::isInternalPhaseLabel(turn.cachedStreamingStatusLabel)
           || AiAssistantDeliveryHelper::isInternalPhaseLabel(turn.cachedStreamingStatusLabel);
}

QCoro::Task<std::optional<QString>> ControllerAiAssistant::createChat(std::optional<QString> title)
{
    Q_UNUSED(title);
    // The chat list is never loaded in this build: the same answer as while
    // it is still loading.
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ControllerAiAssistant::sendPrompt(QString prompt)
{
    Q_UNUSED(prompt);
    co_return QStringLiteral("Start a new conversation to send a message.");
}
