/*
 * Reads the assistant's current project, chat and question answers for the bridge. Nothing is
 * stored here, so each call reflects the state at that moment.
 */
#include "controller/ai_assistant_controller/ai_firebase_bridge_of_assistant.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"

QString AiFirebaseBridgeScopeOfAssistant::openProjectId() const
{
    const std::optional<ProjectModel> project = m_assistant.selectedProject();
    // An empty id means that no project is open.
    return project ? project->uid : QString();
}

QString AiFirebaseBridgeScopeOfAssistant::currentChatId() const
{
    AiAssistantTurns& turns = m_assistant.turns();
    // A running turn wins over the selection, since the user may be viewing another chat: with "a"
    // streaming and "b" selected, the answer is "a". The active turn comes second, the selected
    // chat last.
    if (const std::optional<QString> streaming = turns.streamingChatId())
        return *streaming;
    if (const std::optional<QString> active = turns.activeTurnChatId())
        return *active;
    return m_assistant.chats().selectedChatId().value_or(QString());
}

QMap<QString, QString> AiFirebaseBridgeScopeOfAssistant::questionAnswersById() const
{
    QMap<QString, QString> answers;
    const QHash<QString, QString>& byId = m_assistant.chats().questionAnswersById();
    // Copies the hash into a map, so the caller gets the answers sorted by id and detached from
    // later changes in the chats.
    for (auto it = byId.cbegin(); it != byId.cend(); ++it)
        answers.insert(it.key(), it.value());
    return answers;
}
