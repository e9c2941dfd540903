#pragma once
// The agent's questions as the rest of the assistant reaches them, in one
// object: the bridge's routes (a question goes to the chat's question card
// and waits for the user; verification runs over the project the call names,
// with the selected project's type and the active chat's edited files;
// Firebase calls go to the Firebase bridge this object holds), the prompt an answer
// sends, the session reset's and the stop path's ends of waiting questions,
// and the plan keeping of the finish (one record of each chat's plan message).

#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"
#include "controller/ai_assistant_controller/start/ai_firebase_bridge_of_assistant.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_agent_questions.h"
#include "controller/ai_assistant_controller/turn/ai_stop_path_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_turn_stack_infrastructure.h"
#include "services/orvane/orvane_verify_bridge_verify_handler.h"

#include <memory>

class AiAssistantChats;
class AiAssistantTurnFinish;
class AiFirebaseBridgeHandler;
class AiAssistantHost;
class AiAssistantPromptSend;
class AiAssistantProjectFiles;
class AiAssistantTurns;

class AiQuestionsOfAssistant final : public AiBridgeHandlers,
                                     public AiAnswerPromptSender,
                                     public AiToolsSendNeighbour,
                                     public AiStopQuestions {
public:
    // What the verify and Firebase calls read: the open project, the selected
    // chat, the running turn and the assistant's copy of the files.
    struct BridgePieces {
        AiAssistantHost& host;
        const AiAssistantChats& chats;
        AiAssistantTurns& turns;
        AiAssistantProjectFiles& files;
    };
    // `questions` may be made after this object; it is reached only later.
    AiQuestionsOfAssistant(BridgePieces bridge, AiAssistantAgentQuestions& questions, AiAssistantTurnFinish& finish);
    // The Firebase bridge's handler, which the agent's questions use too.
    AiFirebaseBridgeHandler& firebase() { return m_firebase.handler(); }
    // The send an answer's prompt goes through, made after this object (its
    // road ends in the turn start this object serves).
    void usePromptSend(AiAssistantPromptSend& send) { m_send = &send; }

    // --- AiBridgeHandlers ---
    QCoro::Task<QVariantMap> verify(OrvaneVerifyBridgeRequest request) override;
    QCoro::Task<QVariantMap> firebaseServices(OrvaneFirebaseServicesBridgeRequest request) override;
    QCoro::Task<QVariantMap> ask(OrvaneAskBridgeRequest request) override;

    // --- AiAnswerPromptSender: the prompt send's; none until it is set ---
    QCoro::Task<std::optional<QString>> sendPrompt(QString prompt) override;

    // --- AiToolsSendNeighbour: no part of the system fills the pending-tools timer slot ---
    void cancelPendingToolsTimer() override {}
    void cancelPendingAskWaiters(const QString& reason) override;

    // --- AiStopQuestions ---
    void cancelPendingAskWaiters(const QString& reason, const QString& chatId) override;
    void rebindStreamingQuestionAnswers(const QString& messageId) override;
    void bindLastPlanMessageId(const QString& messageId, const QString& chatId) override;

private:
    AiAssistantPromptSend* m_send = nullptr;
    AiAssistantAgentQuestions& m_questions;
    AiAssistantTurnFinish& m_finish;
    AiFirebaseBridgeOfAssistant m_firebase;
    OrvaneVerifyBridgeVerifyHandler m_verify;
};
