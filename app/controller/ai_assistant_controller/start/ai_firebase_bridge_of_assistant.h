#pragma once
// The Firebase callback handler of the assistant in the application: its
// scope is the assistant's selected project and the chat of the running turn,
// over the application's Firebase services and project link.

#include "controller/ai_assistant_controller/turn/ai_firebase_link_of_application.h"
#include "controller/ai_assistant_controller/turn/ai_firebase_services_of_application.h"

class AiAssistantParts;

class AiFirebaseBridgeScopeOfAssistant final : public AiFirebaseBridgeScope {
public:
    explicit AiFirebaseBridgeScopeOfAssistant(AiAssistantParts& assistant) : m_assistant(assistant) {}
    QString openProjectId() const override;
    std::optional<ProjectModel> openProject() const override;
    QString currentChatId() const override;
    QList<std::pair<QString, QString>> questionAnswers() const override;

private:
    AiAssistantParts& m_assistant;
};

class AiFirebaseBridgeOfAssistant {
public:
    explicit AiFirebaseBridgeOfAssistant(AiAssistantParts& assistant)
        : m_scope(assistant), m_link(m_scope), m_handler({m_scope, m_link, m_services, m_deploy})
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
