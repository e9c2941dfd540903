// The kept positions of a chat's message ids answer what a scan of the list
// answers, whatever changed in the list since they were kept.

#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_positions.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

QList<MessageModel> messagesOf(const QStringList& uids)
{
    QList<MessageModel> messages;
    for (const QString& uid : uids) {
        MessageModel message;
        message.uid = uid;
        messages.append(message);
    }
    return messages;
}

} // namespace

TEST(AiChatMessagePositions, AnswerTheFirstPositionAScanOfTheListGives)
{
    // One list changed step by step; the positions are asked after each
    // change, told of it only where the list's owner would say it changed.
    QList<MessageModel> messages = messagesOf({"a", "b", "c", "b", "d"});
    struct Step {
        const char* name;
        std::function<void()> change;
        bool told;
    };
    const Step steps[] = {
        {"as made, with a repeated id", [] {}, false},
        {"a message appended", [&] { messages.append(messagesOf({"e"})); }, false},
        {"one removed", [&] { messages.removeAt(1); }, false},
        {"an id changed in place", [&] { messages[0].uid = QStringLiteral("z"); }, false},
        {"ids swapped in place", [&] { std::swap(messages[0], messages[2]); }, false},
        {"another list of the same length", [&] { messages = messagesOf({"e", "d", "c", "b", "a"}); }, false},
        {"an earlier copy of a later id, in place", [&] { messages[0].uid = QStringLiteral("a"); }, true},
        {"emptied", [&] { messages.clear(); }, false},
    };
    const QStringList asked{"a", "b", "c", "d", "e", "z", "missing", ""};
    AiChatMessagePositions positions;
    for (const Step& step : steps) {
        step.change();
        if (step.told)
            positions.invalidate();
        for (const QString& uid : asked)
            EXPECT_EQ(positions.indexOf(messages, uid), AiChatMessagePositions::scan(messages, uid))
                << step.name << ": " << qPrintable(uid);
    }
}
