#pragma once
// The Firebase callback handler of the assistant in the application: its
// scope is the assistant's selected project and the chat of the running turn,
// over the application's Firebase services and project link.

#include "controller/ai_assistant_controller/turn/ai_firebase_link_of_application.h"
#include "controller/ai_assistant_controller/turn/ai_firebase_services_of_application.h"

class AiAssistantChats;
class AiAssistantHost;
class AiAssistantTurns;

class AiFirebaseBridgeScopeOfAssistant final : public AiFirebaseBridgeScope {
public:
    AiFirebaseBridgeScopeOfAssistant(AiAssistantHost& host, const AiAssistantChats& chats, AiAssistantTurns& turns)
        : m_host(host), m_chats(chats), m_turns(turns)
    {
    }
    QString openProjectId() const override;
    std::optional<ProjectModel> openProject() const override;
    QString currentChatId() const override;
    QList<std::pair<QString, QString>> questionAnswers() const override;

private:
    AiAssistantHost& m_host;
    const AiAssistantChats& m_chats;
    AiAssistantTurns& m_turns;
};

class AiFirebaseBridgeOfAssistant {
public:
    AiFirebaseBridgeOfAssistant(AiAssistantHost& host, const AiAssistantChats& chats, AiAssistantTurns& turns)
        : m_scope(host, chats, turns), m_link(m_scope), m_handler({m_scope, m_link, m_services, m_deploy})
    {
    }
    AiFirebaseBridgeHandler& handler() { return m_handler; }

private:
    AiFirebaseBridgeScopeOfAssistant m_scope;
    AiFirebaseLinkOfApplication m_link;
    AiFirebaseServicesOfApplication m_services;
    AiFirebaseDeployOfApplication m_deploy;
    AiFirebaseBridgeHandler m_handler;
};
