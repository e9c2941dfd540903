#pragma once
// The prompt's road over fakes: on top of an assistant with chat "c" selected
// in project "p" (manual clock), a conversation context, a context
// preparation, a send and a prompt queue built over the fakes of
// support/ai/prompt_send_fakes.h, the queue's store in memory.

#include "assistant_chat_fixture.h"

#include "controller/ai_assistant_controller/queue/ai_agent_media_staging_app.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_send.h"
#include "support/ai/composer_fakes.h"
#include "support/ai/prompt_send_fakes.h"
#include "support/start_task.h"
#include "support/assistant_pieces.h"

class PromptSendFixture : public AssistantChatFixture {
public:
    // The cases of a table reach the fixture as a whole.
    using AssistantChatFixture::clock;
    using AssistantChatFixture::controller;
    using AssistantChatFixture::session;

protected:
    void SetUp() override
    {
        AssistantChatFixture::SetUp();
        AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = chat;
        send.useQueue(queue);
        outgoing.setAbortedPipelineFinisher(send);
        QObject::connect(&controller, &ControllerAiAssistant::changed, [this] { queue.onAssistantChanged(); });
    }

public:
    AiAssistantComposerDraft& draft() { return piecesOf(controller).composerDraft(); }
    // Runs the send on the manual clock until it ends (at most `limit` of clock time).
    std::optional<QString> sendNow(const QString& text, bool fromQueue = false,
                                   std::chrono::milliseconds limit = std::chrono::seconds(1))
    {
        auto result = startTask(send.sendPrompt(text, fromQueue));
        for (auto spent = std::chrono::milliseconds(0); !*result && spent < limit; spent += std::chrono::milliseconds(10)) {
            drainEvents();
            if (!*result)
                clock.advance(std::chrono::milliseconds(10));
        }
        drainEvents();
        EXPECT_TRUE(result->has_value()) << "the send did not end";
        return result->value_or(QStringLiteral("<still running>"));
    }
    // Puts a busy turn on the chat.
    void makeBusy() { session().setStreaming(true); }

    FakeConversationSide conversationSide;
    AiAssistantConversationContext conversation{controller, piecesOf(controller).chats(), piecesOf(controller).turns(), conversationSide};
    FakeOutgoingContextSide contextSide;
    FakeOutgoingWorkspace workspace;
    FakeAgentWorktrees worktrees;
    AiAssistantOutgoingContext outgoing{{controller, piecesOf(controller).chats(), piecesOf(controller).turns(), piecesOf(controller).composer(),
                                         piecesOf(controller).composerDraft(), conversation},
                                        contextSide,
                                        workspace,
                                        worktrees};
    FakeSendGate gate{piecesOf(controller).chats()};
    FakeSendChatSide chatSide;
    FakeSendStores stores;
    FakeSendAccount account;
    FakeInstantReplies instantReplies;
    AiAgentMediaStagingOfHelper media;
    FakeTurnStarter starter{piecesOf(controller).turns()};
    AiAssistantPromptSend send{{controller, piecesOf(controller).chats(), piecesOf(controller).turns(), piecesOf(controller).composer(),
                                piecesOf(controller).composerDraft(), outgoing},
                               {gate, chatSide, stores, account, instantReplies, media, starter}};
    FakePromptQueueSide queueSide;
    FakeDeferredShare share;
    InMemoryPromptQueueStorage queueStorage;
    AiPromptQueueStore queueStore{&queueStorage};
    AiAssistantPromptQueue queue{{controller, piecesOf(controller).chats(), piecesOf(controller).turns(), piecesOf(controller).composerDraft(),
                                  piecesOf(controller).liveDraft(), send},
                                 queueStore,
                                 queueSide,
                                 share};
};
