#include "controller/ai_assistant_controller/start/ai_bridge_handlers_of_assistant.h"

#include "controller/ai_assistant_controller/context/ai_assistant_turn_finish.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_send.h"
#include "controller/ai_assistant_controller/turn/ai_firebase_bridge_handler.h"
#include "controller/ai_assistant_controller/start/ai_verify_session_of_assistant.h"

AiQuestionsOfAssistant::AiQuestionsOfAssistant(BridgePieces bridge, AiAssistantAgentQuestions& questions,
                                               AiAssistantTurnFinish& finish)
    : m_questions(questions), m_finish(finish), m_firebase(bridge.host, bridge.chats, bridge.turns),
      m_verify(std::make_shared<AiVerifySessionOfAssistant>(bridge.host, bridge.turns, bridge.files))
{
}

QCoro::Task<QVariantMap> AiQuestionsOfAssistant::verify(OrvaneVerifyBridgeRequest request)
{
    auto running = m_verify(std::move(request));
    co_return co_await running;
}

QCoro::Task<QVariantMap> AiQuestionsOfAssistant::firebaseServices(OrvaneFirebaseServicesBridgeRequest request)
{
    auto running = firebase().runFirebaseServicesBridgeRequest(std::move(request));
    co_return co_await running;
}

QCoro::Task<QVariantMap> AiQuestionsOfAssistant::ask(OrvaneAskBridgeRequest request)
{
    auto waiting = m_questions.runAskBridgeRequest(std::move(request));
    co_return co_await waiting;
}

QCoro::Task<std::optional<QString>> AiQuestionsOfAssistant::sendPrompt(QString prompt)
{
    if (!m_send)
        co_return QStringLiteral("The assistant cannot send yet.");
    auto sending = m_send->sendPrompt(std::move(prompt));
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
