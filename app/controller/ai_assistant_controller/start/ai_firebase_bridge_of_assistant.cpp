#include "controller/ai_assistant_controller/start/ai_firebase_bridge_of_assistant.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "model/project/project_model.h"

QString AiFirebaseBridgeScopeOfAssistant::openProjectId() const
{
    const std::optional<ProjectModel> project = m_host.selectedProject();
    return project ? project->uid : QString();
}

std::optional<ProjectModel> AiFirebaseBridgeScopeOfAssistant::openProject() const
{
    return m_host.selectedProject();
}

QString AiFirebaseBridgeScopeOfAssistant::currentChatId() const
{
    AiAssistantTurns& turns = m_turns;
    if (const std::optional<QString> streaming = turns.streamingChatId())
        return *streaming;
    if (const std::optional<QString> active = turns.activeTurnChatId())
        return *active;
    return m_chats.selectedChatId().value_or(QString());
}

// The answers at hand are the selected chat's, and only while that chat's
// session is the open project's.
QList<std::pair<QString, QString>> AiFirebaseBridgeScopeOfAssistant::questionAnswers() const
{
    const AiAssistantChats& chats = m_chats;
    const QString chatId = chats.selectedChatId().value_or(QString()).trimmed();
    const std::optional<QString>& session = chats.sessionProjectId();
    if (chatId.isEmpty() || (session && *session != openProjectId()))
        return {};
    QList<std::pair<QString, QString>> answers;
    const QHash<QString, QString>& byId = chats.questionAnswersById();
    for (auto it = byId.cbegin(); it != byId.cend(); ++it)
        answers.append({chatId + u':' + it.key(), it.value()});
    return answers;
}
