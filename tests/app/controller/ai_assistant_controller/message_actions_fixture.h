/*
 * Makes messages and chats with fixed dates and a controller whose selected chat is ready to show
 * them. A test fills the transcript with show(), can put the chat's turn to work on one user
 * message with runTurnFor() and stop it with endTurn(), and then works with `state`. That is the
 * controller's own message state, not a copy, with `side` plugged in for its surroundings.
 */
#pragma once
// An assistant over the local store (HOME a temporary folder) with project "p" open and chat "c"
// (titled "Plans") selected in a tab, its account, editor lock and feedback
// store faked, and helpers that build the visible transcript.

#include "app/controller/ai_assistant_controller/assistant_store_fixture.h"

#include "controller/ai_assistant_controller/management/ai_chat_message_state.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "infra/locale/get_storage_helper.h"
#include "support/ai/message_actions_side_fake.h"
#include "support/coro_test.h"
#include "support/assistant_pieces.h"

namespace message_actions_test {

using Status = MessageAssistantDeliveryStatus;

inline MessageModel msg(const QString& id, MessageRole role, const QString& content, Status status = Status::none,
                        const QString& chatId = QStringLiteral("c"))
{
    MessageModel m;
    m.uid = id;
    m.projectId = "p";
    m.chatId = chatId;
    m.role = role;
    m.content = content;
    m.assistantDeliveryStatus = status;
    // The time grows by one minute for each character of the id: "u1" gets 00:02 and "u10" gets
    // 00:03. Ids of equal length share the same time, so "u1" and "u2" can't be told apart by
    // date.
    m.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(id.size() * 60);
    return m;
}
inline MessageModel user(const QString& id, Status status = Status::none, const QString& text = QStringLiteral("do it"))
{
    return msg(id, MessageRole::user, text, status);
}
inline MessageModel reply(const QString& id, const QString& text = QStringLiteral("Done: the page now loads."))
{
    return msg(id, MessageRole::assistant, text);
}

inline ChatSessionModel chatNamed(const QString& id, const QString& title)
{
    ChatSessionModel chat;
    chat.uid = id;
    chat.projectId = "p";
    chat.title = title;
    // Chats made here tie on both dates, so a test that depends on their order by time has to set
    // the dates itself.
    chat.createdAt = chat.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return chat;
}

class MessageActionsFixture : public AssistantStoreFixture {
protected:
    void SetUp() override
    {
        AssistantStoreFixture::SetUp();
        controller.setSelectedProjectSource([] { return std::optional(ProjectModel{"p", "Project", "flutter_app"}); });
        piecesOf(controller).messageState().useSide(side);
        AiAssistantChats::Testing(piecesOf(controller).chats()).chatList() << chatNamed("c", "Plans");
        AiAssistantChatList::Testing(piecesOf(controller).chatList()).openChatTabIds() << "c";
        // The tab and the selection are written straight into the state through the Testing
        // accessors, not through setSelectedChatId().
        AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = "c";
    }

    void show(QList<MessageModel> messages) { piecesOf(controller).chats().setMessages(std::move(messages)); }
    // The selected chat's turn runs and answers `userMessageId`.
    void runTurnFor(const QString& userMessageId)
    {
        AiActiveTurnSession& session = piecesOf(controller).turns().ensureTurn("c");
        session.setStreaming(true);
        session.setActiveTurn(true);
        session.answerUserMessage(userMessageId);
    }
    // Lowers the two flags that runTurnFor() raised and makes no call about the answered user
    // message.
    void endTurn()
    {
        AiActiveTurnSession& session = piecesOf(controller).turns().ensureTurn("c");
        session.setStreaming(false);
        session.setActiveTurn(false);
    }

    // Declared before the controller and so destroyed after it, because SetUp hands this object to
    // the controller's message state.
    FakeMessageActionsSide side;
    ControllerAiAssistant controller;
    // Refers into the controller, so it must stay below it.
    AiChatMessageState& state = piecesOf(controller).messageState();
};

} // namespace message_actions_test
