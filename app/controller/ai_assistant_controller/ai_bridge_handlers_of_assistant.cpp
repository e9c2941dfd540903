/*
 * Passes each bridge request on to the object that answers it and returns that object's result map
 * unchanged. The question and Firebase handlers are held by reference and must outlive this
 * object, while the verify handler is a member built around a shared session on the assistant.
 * Each method moves its request into the handler and suspends until the handler's task is done.
 */
#include "controller/ai_assistant_controller/ai_bridge_handlers_of_assistant.h"

#include "controller/ai_assistant_controller/turn/ai_assistant_agent_questions.h"
#include "controller/ai_assistant_controller/turn/ai_firebase_bridge_handler.h"
#include "controller/ai_assistant_controller/ai_verify_session_of_assistant.h"

AiBridgeHandlersOfAssistant::AiBridgeHandlersOfAssistant(ControllerAiAssistant& assistant,
                                                         AiAssistantAgentQuestions& questions,
                                                         AiFirebaseBridgeHandler& firebase)
    : m_questions(questions), m_firebase(firebase), m_verify(std::make_shared<AiVerifySessionOfAssistant>(assistant))
{
}

QCoro::Task<QVariantMap> AiBridgeHandlersOfAssistant::verify(OrvaneVerifyBridgeRequest request)
{
    auto running = m_verify(std::move(request));
    co_return co_await running;
}

QCoro::Task<QVariantMap> AiBridgeHandlersOfAssistant::firebaseServices(OrvaneFirebaseServicesBridgeRequest request)
{
    auto running = m_firebase.runFirebaseServicesBridgeRequest(std::move(request));
    co_return co_await running;
}

QCoro::Task<QVariantMap> AiBridgeHandlersOfAssistant::ask(OrvaneAskBridgeRequest request)
{
    auto waiting = m_questions.runAskBridgeRequest(std::move(request));
    co_return co_await waiting;
}
