#include "controller/ai_assistant_controller/start/ai_bridge_handlers_of_assistant.h"

#include "controller/ai_assistant_controller/context/ai_assistant_turn_finish.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_parts.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_send.h"
#include "controller/ai_assistant_controller/turn/ai_firebase_bridge_handler.h"
#include "controller/ai_assistant_controller/start/ai_verify_session_of_assistant.h"

AiQuestionsOfAssistant::AiQuestionsOfAssistant(AiAssistantParts& assistant, AiAssistantAgentQuestions& questions,
                                               AiFirebaseBridgeHandler& firebase, AiAssistantTurnFinish& finish)
    : m_assistant(assistant), m_questions(questions), m_firebase(firebase), m_finish(finish),
      m_verify(std::make_shared<AiVerifySessionOfAssistant>(assistant))
{
}

QCoro::Task<QVariantMap> AiQuestionsOfAssistant::verify(OrvaneVerifyBridgeRequest request)
{
    auto running = m_verify(std::move(request));
    co_return co_await running;
}

QCoro::Task<QVariantMap> AiQuestionsOfAssistant::firebaseServices(OrvaneFirebaseServicesBridgeRequest request)
{
    auto running = m_firebase.runFirebaseServicesBridgeRequest(std::move(request));
    co_return co_await running;
}

QCoro::Task<QVariantMap> AiQuestionsOfAssistant::ask(OrvaneAskBridgeRequest request)
{
    auto waiting = m_questions.runAskBridgeRequest(std::move(request));
    co_return co_await waiting;
}

QCoro::Task<std::optional<QString>> AiQuestionsOfAssistant::sendPrompt(QString prompt)
{
    auto sending = m_assistant.promptSend().sendPrompt(std::move(prompt));
    co_return co_await sending;
}

void AiQuestionsOfAssistant::cancelPendingAskWaiters(const QString& reason)
{
    m_questions.cancelPendingAskWaiters(reason);
}

void AiQuestionsOfAssistant::cancelPendingAskWaiters(const QString& reason, const QString& chatId)
{
    m_questions.cancelPendingAskWaiters(reason, chatId);
}

void AiQuestionsOfAssistant::rebindStreamingQuestionAnswers(const QString& messageId)
{
    m_questions.rebindStreamingQuestionAnswers(messageId);
}

void AiQuestionsOfAssistant::bindLastPlanMessageId(const QString& messageId, const QString& chatId)
{
    m_finish.bindLastPlanMessageId(messageId, chatId);
}
