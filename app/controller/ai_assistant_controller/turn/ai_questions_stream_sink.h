#pragma once
// The stream's context sink with the agent's ask questions: a tool call that
// may carry a question goes to the agent questions (once they are set), the
// rest to the inner sink (the context budget's).

#include "controller/ai_assistant_controller/turn/ai_assistant_agent_questions.h"
#include "controller/ai_assistant_controller/turn/ai_stream_event_neighbours.h"

#include <memory>

class AiStreamContextSinkWithQuestions final : public AiStreamTurnContextSink {
public:
    explicit AiStreamContextSinkWithQuestions(std::unique_ptr<AiStreamTurnContextSink> inner) : m_inner(std::move(inner)) {}
    // The questions are made after the stream events that use this sink.
    void setQuestions(AiAssistantAgentQuestions* questions) { m_questions = questions; }

    void agentToolsAnnounced(const AiTurnContext& context, const QStringList& tools) override
    {
        m_inner->agentToolsAnnounced(context, tools);
    }
    void usageMerged(const AiTurnContext& context, const AiCursorUsage& usage) override
    {
        m_inner->usageMerged(context, usage);
    }
    void maybeInjectQuestions(const AiTurnContext& context, const CursorStreamEvent& event) override
    {
        m_inner->maybeInjectQuestions(context, event);
        if (m_questions) {
            m_questions->maybeInjectOrvaneAskQuestion(context.chatId, event);
            m_questions->maybeInjectFirebaseRegionQuestion(context.chatId, event);
        }
    }

private:
    std::unique_ptr<AiStreamTurnContextSink> m_inner;
    AiAssistantAgentQuestions* m_questions = nullptr;
};
