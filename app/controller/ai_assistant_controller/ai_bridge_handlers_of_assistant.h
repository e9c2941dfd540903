#pragma once
// The bridge's routes as the assistant answers them: a question goes to the
// chat's question card and waits for the user; Firebase services find no
// linked Firebase project (the integrations that would link one are not in
// this build); verification answers that it cannot run here.

#include "controller/ai_assistant_controller/ai_turn_stack_infrastructure.h"

class AiAssistantAgentQuestions;

class AiBridgeHandlersOfAssistant final : public AiBridgeHandlers {
public:
    explicit AiBridgeHandlersOfAssistant(AiAssistantAgentQuestions& questions) : m_questions(questions) {}

    QCoro::Task<QVariantMap> verify(OrvaneVerifyBridgeRequest request) override;
    QCoro::Task<QVariantMap> firebaseServices(OrvaneFirebaseServicesBridgeRequest request) override;
    QCoro::Task<QVariantMap> ask(OrvaneAskBridgeRequest request) override;

private:
    AiAssistantAgentQuestions& m_questions;
};
