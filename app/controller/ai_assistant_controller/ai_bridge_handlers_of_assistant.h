#pragma once
// The bridge's routes as the assistant answers them: a question goes to the
// chat's question card and waits for the user; verification runs over the
// project the call names, with the selected project's type and the active
// chat's edited files; Firebase calls go to the Firebase bridge handler.

#include "controller/ai_assistant_controller/turn/ai_turn_stack_infrastructure.h"
#include "services/orvane/orvane_verify_bridge_verify_handler.h"

#include <memory>

class AiAssistantAgentQuestions;
class AiFirebaseBridgeHandler;
class ControllerAiAssistant;

class AiBridgeHandlersOfAssistant final : public AiBridgeHandlers {
public:
    AiBridgeHandlersOfAssistant(ControllerAiAssistant& assistant, AiAssistantAgentQuestions& questions,
                                AiFirebaseBridgeHandler& firebase);

    QCoro::Task<QVariantMap> verify(OrvaneVerifyBridgeRequest request) override;
    QCoro::Task<QVariantMap> firebaseServices(OrvaneFirebaseServicesBridgeRequest request) override;
    QCoro::Task<QVariantMap> ask(OrvaneAskBridgeRequest request) override;

private:
    AiAssistantAgentQuestions& m_questions;
    AiFirebaseBridgeHandler& m_firebase;
    OrvaneVerifyBridgeVerifyHandler m_verify;
};
