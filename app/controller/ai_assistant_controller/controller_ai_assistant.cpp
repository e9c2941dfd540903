#include "controller/ai_assistant_controller/controller_ai_assistant.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/project_controller/controller_project.h"
#include "infra/async/event_loop_yield.h"

ControllerAiAssistant::ControllerAiAssistant()
    : m_selectedProject([] { return appContainer().read(projectController).selectedProject(); }),
      m_userRole([]() -> std::optional<UserRole> {
          const auto& user = appContainer().read(controllerAccount).userModel();
          return user ? std::optional(user->userRole) : std::nullopt;
      }),
      m_streamSurface(new AiSurfaceNotifier(this)),
      m_editorSurface(new AiSurfaceNotifier(this)),
      m_usageChipSurface(new AiSurfaceNotifier(this)),
      m_chats(*this),
      m_composer(*this),
      m_turns(m_chats),
      m_delivery(*this, m_chats, m_turns),
      m_transcript(*this, m_chats, m_turns, m_delivery, m_turnContextLeast),
      m_liveDraft(*this, m_chats, m_turns),
      m_session({*this, m_chats, m_turns, m_delivery, m_transcript, m_liveDraft}, m_chatListLeast, m_toolsSendLeast,
                m_worktreeLeast)
{
    m_composer.loadSettings();
}

ControllerAiAssistant::~ControllerAiAssistant() = default;

std::optional<ProjectModel> ControllerAiAssistant::selectedProject() const
{
    return m_selectedProject ? m_selectedProject() : std::nullopt;
}

std::optional<UserRole> ControllerAiAssistant::userRole() const
{
    return m_userRole ? m_userRole() : std::nullopt;
}

void ControllerAiAssistant::notifyUi()
{
    if (m_notifyScheduled)
        return;
    m_notifyScheduled = true;
    runAfterCurrentWork(this, [this] {
        m_notifyScheduled = false;
        Q_EMIT changed();
    });
}

void ControllerAiAssistant::notifyUiImmediate()
{
    m_notifyScheduled = false;
    Q_EMIT changed();
}

AiAgentMode ControllerAiAssistant::effectiveAgentModeForTurn()
{
    return m_turns.turn().effectiveAgentModeForTurn.value_or(m_composer.effectiveAgentMode());
}

bool ControllerAiAssistant::appliesProjectArtifacts()
{
    const AiAgentMode mode = effectiveAgentModeForTurn();
    return mode == AiAgentMode::agent || mode == AiAgentMode::debug || mode == AiAgentMode::multitask;
}
