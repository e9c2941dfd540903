// The rows of the chat: the user bubble's three layouts (every question and
// answer of an answer message), its failure border and recovery row; an
// answer's recovery choices only while no turn is busy, nothing for a
// superseded answer; copy and fork confirmed for 1400 ms; no time at the
// epoch.

#include "message_view_fixture.h"

#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_message_actions.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_row_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_context_chips_row.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_user_message_content.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using Layout = AiUserMessageContent::Layout;
using Border = AiUserMessageContent::Border;

// The failure text is set only for a failed message, and recoverable is passed on by itself, so a
// test can combine the two flags freely.
AiUserMessageContentInputs userInputs(const QString& content, bool failed = false, bool recoverable = false)
{
    AiUserMessageContentInputs inputs;
    inputs.content = content;
    inputs.failed = failed;
    inputs.recoverable = recoverable;
    if (failed)
        inputs.failureText = QString("The agent stopped");
    return inputs;
}

MessageAttachmentModel attachment(const QString& name, const QString& mime)
{
    MessageAttachmentModel a;
    a.fileName = name;
    a.mimeType = mime;
    a.storageUrl = "https://files.example/" + name;
    return a;
}

class ChatMessageRows : public MessageViewTest {};

} // namespace

// An answer message is made of pairs: a line with the "[Answer]" marker and the question, then a
// line with an arrow and the answer. Questions and bubbles are compared as whole lists, so order
// and count matter too.
TEST(AiUserMessageContent, AnswerMessagesShowEveryQuestionWithItsAnswer)
{
    struct Case {
        const char* name;
        QString content;
        QStringList questions;
        QStringList bubbles;
    };
    // In the second case, taking the first question and the last answer would give "Which colour?"
    // with "Inter", which the lists rule out. In the third no arrow line follows, so the question
    // is still read but the bubble falls back to the raw text.
    const Case cases[] = {
        {"one pair", "[Answer] Which colour?\n\u2192 Blue", {"Which colour?"}, {"Blue"}},
        {"every pair, not the first question and the last answer",
         "[Answer] Which colour?\n\u2192 Blue\n[Answer] Which font?\n\u2192 Inter",
         {"Which colour?", "Which font?"},
         {"Blue", "Inter"}},
        {"a marker line alone", "[Answer] Which colour?", {"Which colour?"}, {"[Answer] Which colour?"}},
    };
    for (const Case& c : cases) {
        AiUserMessageContent content(userInputs(c.content));
        EXPECT_EQ(content.layoutKind(), Layout::answer) << c.name;
        EXPECT_EQ(content.questionTexts(), c.questions) << c.name;
        EXPECT_EQ(content.bubbleTexts(), c.bubbles) << c.name;
    }
}

TEST(AiUserMessageContent, DiagramsAttachmentsAndPlainText)
{
    // Marked as failed on purpose: a message drawn as diagrams has neither a text bubble nor a
    // recovery row, even after a failure.
    AiUserMessageContent diagram(userInputs("```mermaid\ngraph TD\n  A --> B\n```", true));
    EXPECT_EQ(diagram.layoutKind(), Layout::diagrams);
    EXPECT_EQ(diagram.diagramCount(), 1);
    EXPECT_TRUE(diagram.bubbleTexts().isEmpty());
    EXPECT_EQ(diagram.recoveryRow(), nullptr);

    // With no text there is no bubble to carry the failure, but the layout stays plain and the
    // recovery row still has to appear beside the chips.
    AiUserMessageContentInputs chipsOnly = userInputs("", true, true);
    chipsOnly.attachments = {attachment("shot.png", "image/png"), attachment("notes.pdf", "application/pdf")};
    AiUserMessageContent chips(chipsOnly);
    EXPECT_EQ(chips.layoutKind(), Layout::plain);
    ASSERT_EQ(chips.chips().size(), 2);
    EXPECT_EQ(chips.chips()[0]->iconName(), "image");
    EXPECT_EQ(chips.chips()[1]->iconName(), "attach_file");
    EXPECT_TRUE(chips.bubbleTexts().isEmpty());
    EXPECT_NE(chips.recoveryRow(), nullptr);

    AiUserMessageContent plain(userInputs("Make the button blue"));
    EXPECT_EQ(plain.bubbleTexts(), QStringList{"Make the button blue"});
    EXPECT_EQ(plain.bubbleBorder(), Border::none);
}

// Red is kept for failures the user cannot recover from. A recoverable one gets the plain border
// and an info icon, and the border and the recovery row must agree on which it is.
TEST(AiUserMessageContent, AFailureBordersTheBubbleByWhetherItIsRecoverable)
{
    AiUserMessageContent recoverable(userInputs("Make it blue", true, true));
    EXPECT_EQ(recoverable.bubbleBorder(), Border::plain);
    ASSERT_NE(recoverable.recoveryRow(), nullptr);
    EXPECT_FALSE(recoverable.recoveryRow()->isFailureRed());
    EXPECT_EQ(recoverable.recoveryRow()->statusIconName(), "info_outline");

    AiUserMessageContent broken(userInputs("Make it blue", true, false));
    EXPECT_EQ(broken.bubbleBorder(), Border::failureRed);
    EXPECT_TRUE(broken.recoveryRow()->isFailureRed());
    EXPECT_EQ(broken.recoveryRow()->statusIconName(), "error_outline");
    EXPECT_EQ(broken.recoveryRow()->failureText(), "The agent stopped");
}

TEST_F(ChatMessageRows, AFailedUserMessageOffersItsRecoveryChoices)
{
    const MessageModel user = message("u1", MessageRole::user, "Make it blue");
    AiUserMessageDeliveryUi delivery;
    delivery.visible = true;
    delivery.errorText = "Something odd happened";
    // Four permissions give three buttons: where the turn can be resumed, Resume stands in the
    // place of Retry. Its tap still reaches the host as a retry call, as the recorded "retry:u1"
    // shows.
    delivery.canRetry = delivery.canResume = delivery.canEdit = delivery.canDelete = true;
    actions.deliveries["u1"] = delivery;
    AiChatMessageRowWidget row(services, user);
    ASSERT_NE(row.userContent(), nullptr);
    AiUserMessageContent* content = row.userContent()->userContent();
    // A resumable turn counts as recoverable whatever its text.
    EXPECT_EQ(content->bubbleBorder(), Border::plain);
    const QList<AiMessageActionButton*> buttons = content->recoveryRow()->buttons();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->label(), "Resume");
    EXPECT_EQ(buttons[0]->iconName(), "play_arrow");
    EXPECT_EQ(buttons[1]->label(), "Edit message");
    EXPECT_EQ(buttons[2]->label(), "Delete message");
    buttons[0]->tap();
    buttons[2]->tap();
    // The recorded calls are compared only after the event queue has been drained, so a tap that
    // is handled later is counted as well.
    drainEvents();
    EXPECT_EQ(actions.calls, QStringList({"retry:u1", "delete:u1"}));

    // Once a valid answer follows, the failure is no longer shown.
    actions.answered.insert("u1");
    // The content is then looked up again from the row instead of through the earlier pointer,
    // which a rebuild after the notification could have replaced.
    actions.notify();
    EXPECT_EQ(row.userContent()->userContent()->recoveryRow(), nullptr);
}

TEST_F(ChatMessageRows, AnAnswerShowsRecoveryOnlyWhileNoTurnIsBusyAndNothingWhenSuperseded)
{
    const MessageModel answer = message("a1", MessageRole::assistant, "Partial answer");
    // Storing the parsed display under the same id and text lets the row show its body at once.
    // Without it the row would wait for a parse that the test has to finish by hand.
    cache.store(summaryOnly("Partial answer"), {}, "a1", answer.content);
    // The delivery state belongs to the user message, not to the answer. The answer finds it
    // through this mapping, which is why Retry on a1 records "retry:u1".
    actions.precedingUser["a1"] = "u1";
    AiUserMessageDeliveryUi delivery;
    delivery.visible = true;
    delivery.errorText = "The run ended early";
    delivery.canRetry = true;
    actions.deliveries["u1"] = delivery;

    AiChatMessageRowWidget row(services, answer);
    ASSERT_NE(row.assistantContent(), nullptr);
    AiAssistantMessageBody* body = row.assistantContent()->body();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->actionsView(), nullptr);
    ASSERT_NE(body->actionsView()->recoveryRow(), nullptr);
    EXPECT_EQ(body->actionsView()->recoveryRow()->buttons()[0]->label(), "Retry");
    body->actionsView()->recoveryRow()->buttons()[0]->tap();
    drainEvents();
    EXPECT_EQ(actions.calls, QStringList{"retry:u1"});

    // A busy turn takes away only the recovery row; the copy button stays. The body is fetched
    // again after the notification, since the old one may have been rebuilt.
    display.busy = true;
    display.notify();
    body = row.assistantContent()->body();
    ASSERT_NE(body->actionsView(), nullptr);
    EXPECT_EQ(body->actionsView()->recoveryRow(), nullptr);
    EXPECT_NE(body->actionsView()->copyButton(), nullptr);

    // The turn is still busy here, so a superseded answer is hidden as a whole whatever else holds
    // for it.
    actions.superseded.insert("a1");
    actions.notify();
    EXPECT_TRUE(row.assistantContent()->isHidden());
}

TEST_F(ChatMessageRows, CopyAndForkConfirmFor1400Milliseconds)
{
    QGuiApplication::clipboard()->setText("before");
    // Text of blanks only is not copied: the clipboard keeps what it had and the label does not
    // claim a copy.
    AiCopyResponseButton empty("   ");
    empty.tap();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_EQ(empty.label(), "Copy response");

    AiCopyResponseButton copy("The fix is in lib/main.dart.");
    copy.tap();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "The fix is in lib/main.dart.");
    EXPECT_EQ(copy.label(), "Copied");
    // The fake clock steps to 1399 ms and then one further, which pins the change of label to
    // exactly 1400 ms without any real waiting.
    clock.advance(std::chrono::milliseconds(1399));
    EXPECT_EQ(copy.label(), "Copied");
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(copy.label(), "Copy response");

    AiForkChatButton fork(actions, "a1");
    // No fork result is set yet, so the host is asked but the button does not confirm, and it can
    // be tapped again straight away.
    fork.tap();
    drainEvents();
    EXPECT_EQ(fork.label(), "Fork chat from here"); // no chat made
    actions.forkResult = QString("chat-2");
    fork.tap();
    drainEvents();
    EXPECT_EQ(fork.label(), "Forked");
    fork.tap(); // ignored while done
    drainEvents();
    // Three taps leave two calls: the one without a result and the one that made chat-2. The third
    // came while the button read "Forked".
    EXPECT_EQ(actions.calls, QStringList({"fork:a1", "fork:a1"}));
    clock.advance(std::chrono::milliseconds(1400));
    EXPECT_EQ(fork.label(), "Fork chat from here");
}

TEST_F(ChatMessageRows, NoTimeIsShownAtTheEpoch)
{
    // A time of 0 stands for no time, so the label is empty and also hidden and takes up no room
    // in the row.
    AiMessageLocalTimestamp epoch(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    EXPECT_EQ(epoch.text(), "");
    EXPECT_TRUE(epoch.isHidden());
    // The two years below are literals, so they hold only while the fake clock stands in 2026 with
    // more than three days of it left. Moving the clock to another year means changing both.
    AiMessageLocalTimestamp real(clock.nowUtc().addDays(3));
    EXPECT_FALSE(real.text().isEmpty());
    EXPECT_FALSE(real.text().contains("2026")); // the current year is left out
    AiMessageLocalTimestamp lastYear(clock.nowUtc().addYears(-1));
    EXPECT_TRUE(lastYear.text().contains("2025"));
}

TEST_F(ChatMessageRows, ARowTakesANewerCopyOfItsMessageInPlace)
{
    AiChatMessageRowWidget row(services, message("u1", MessageRole::user, "Make it blue"));
    row.updateMessage(message("u1", MessageRole::user, "Make it dark blue"));
    ASSERT_NE(row.userContent(), nullptr);
    EXPECT_EQ(row.userContent()->userContent()->bubbleTexts(), QStringList{"Make it dark blue"});

    const MessageModel answer = message("a1", MessageRole::assistant, "First text");
    cache.store(summaryOnly("First text"), {}, "a1", answer.content);
    AiChatMessageRowWidget answerRow(services, answer);
    // Kept to prove below that the update reuses the same widget instead of putting a new one in
    // its place.
    AiCachedMessageContentWidget* content = answerRow.assistantContent();
    const MessageModel longer = message("a1", MessageRole::assistant, "First text, and more");
    // The longer text has to be in the cache before the row is updated; otherwise its display
    // would have to wait for the hand-finished runner and could not be compared right away.
    cache.store(summaryOnly("First text, and more"), {}, "a1", longer.content);
    answerRow.updateMessage(longer);
    EXPECT_EQ(answerRow.assistantContent(), content);
    EXPECT_EQ(content->shownDisplay()->visibleSummary, "First text, and more");
}
