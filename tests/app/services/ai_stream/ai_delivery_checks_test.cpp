/*
 * Checks how finished replies, message lists, question answers and edit requests are judged, with
 * small literal inputs and exact results. The delivery tests decide whether a reply needs a better
 * summary and which messages belong to one user turn. The remaining tests cover the text and JSON
 * made from answers, and which file a request points to.
 */
#include "model/ai/ai_question_prompt.h"
#include "services/ai/tools/ai_ask_bridge_helper.h"
#include "services/ai/turn/ai_assistant_delivery_helper.h"
#include "services/ai/tools/ai_edit_scope_helper.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using Delivery = AiAssistantDeliveryHelper;
using Status = MessageAssistantDeliveryStatus;

// Sets only what these tests vary. The status defaults to none, so a message that should count as
// pending has to say so.
MessageModel msg(const QString& id, MessageRole role, Status status = Status::none)
{
    MessageModel m;
    m.uid = id;
    m.role = role;
    m.assistantDeliveryStatus = status;
    return m;
}

TEST(AiDeliveryChecksTest, NarrationOnlySummaries)
{
    // Blank summaries count as narration. The last row opens like the third one but is too long,
    // so length overrides the opening words.
    const struct {
        QString summary;
        bool narration;
    } rows[] = {
        {"", true},
        {"   ", true},
        {"Let me check the build now.", true},
        {"Next I'll wire the route.", true},
        {"I am going to inspect the logs.", true},
        {"Building a small landing website for the bakery", true},
        {"Added the login screen and its tests.", false},
        {"Let me check the build now. " + QString(300, 'x'), false}, // 328 characters
    };
    for (const auto& row : rows)
        EXPECT_EQ(Delivery::isNarrationOnlySummary(row.summary), row.narration) << row.summary.toStdString();
    // The prefix has 13 characters and the filler 307, which lands exactly on the limit of 320,
    // still narration. One more character tips it over. The size assertion keeps an edit of the
    // prefix from quietly moving the boundary.
    const QString exactly320 = "let me check " + QString(307, 'y');
    ASSERT_EQ(exactly320.size(), 320);
    EXPECT_TRUE(Delivery::isNarrationOnlySummary(exactly320));
    EXPECT_FALSE(Delivery::isNarrationOnlySummary(exactly320 + "z"));
}

TEST(AiDeliveryChecksTest, RepliesThatDidWorkNeedASummaryThatIsNotNarration)
{
    // The status block is what makes a reply count as having done work. The same narrating
    // sentence passes without it.
    const QString status = "\n```orvane-status\ndone: Updated the view\n```";
    const QString question =
        "\n```orvane-question\n{\"id\":\"q1\",\"prompt\":\"Proceed?\",\"options\":[\"Yes\",\"No\"]}\n```";
    EXPECT_TRUE(Delivery::lacksUserFacingSummary("I'll verify the changes next." + status, std::nullopt));
    EXPECT_FALSE(Delivery::lacksUserFacingSummary("I'll verify the changes next.", std::nullopt)) << "no work";
    EXPECT_FALSE(Delivery::lacksUserFacingSummary("Updated the view and its colours." + status, std::nullopt));
    // A question to the user makes up for the missing summary, even with work done.
    EXPECT_FALSE(Delivery::lacksUserFacingSummary("I'll verify the changes next." + status + question, std::nullopt));
    EXPECT_FALSE(Delivery::lacksUserFacingSummary("  ", std::nullopt));
}

TEST(AiDeliveryChecksTest, TheMessagesOfOneUserTurn)
{
    // The first turn contains a system message between its assistants, and the second user message
    // is pending. The checks below depend on both.
    const QList<MessageModel> messages = {
        msg("u1", MessageRole::user),      msg("a1", MessageRole::assistant), msg("s", MessageRole::system),
        msg("a2", MessageRole::assistant), msg("u2", MessageRole::user, Status::pending),
        msg("a3", MessageRole::assistant),
    };
    // A turn runs up to the next user message. The system message inside it is skipped, so "s" is
    // not in the list.
    EXPECT_EQ(Delivery::failedTurnMessageIdsForDeletion(messages, "u1"), (QStringList{"u1", "a1", "a2"}));
    // An unknown id comes back alone, so the caller still gets the id it asked about.
    EXPECT_EQ(Delivery::failedTurnMessageIdsForDeletion(messages, "gone"), QStringList{"gone"});
    EXPECT_EQ(Delivery::failedTurnMessageIdsForDeletion(messages, "u2"), (QStringList{"u2", "a3"}));

    EXPECT_TRUE(Delivery::assistantBelongsToUserTurnRange("a2", messages, "u1"));
    EXPECT_FALSE(Delivery::assistantBelongsToUserTurnRange("a3", messages, "u1"));
    EXPECT_FALSE(Delivery::assistantBelongsToUserTurnRange("a1", messages, "gone"));

    // Looking forward from a2, the next user message is the pending u2. For a1 another assistant
    // comes before it, and nothing follows a3. The flag must be true as well.
    EXPECT_TRUE(Delivery::assistantAwaitingActiveTurnContinuation("a2", true, messages));
    EXPECT_FALSE(Delivery::assistantAwaitingActiveTurnContinuation("a2", false, messages));
    EXPECT_FALSE(Delivery::assistantAwaitingActiveTurnContinuation("a1", true, messages)) << "an assistant comes first";
    EXPECT_FALSE(Delivery::assistantAwaitingActiveTurnContinuation("a3", true, messages));
    EXPECT_FALSE(Delivery::assistantAwaitingActiveTurnContinuation("none", true, messages));
}

TEST(AiDeliveryChecksTest, AnswerPromptAndResult)
{
    AiQuestionPrompt first;
    first.id = "q1";
    first.prompt = "Colour?";
    AiQuestionPrompt second;
    second.id = "q2";
    second.prompt = "Size?";
    AiQuestionPrompt third;
    third.id = "q3";
    third.prompt = "Font?";
    // Answers are trimmed, and the blank one for q2 drops its question entirely. The blocks follow
    // the order of the questions.
    EXPECT_EQ(AiAskBridgeHelper::combinedUserAnswerPrompt({{"q1", " Blue "}, {"q2", "  "}, {"q3", "Inter"}},
                                                          {first, second, third}),
              QString::fromUtf8("[Answer] Colour?\n→ Blue\n\n[Answer] Font?\n→ Inter"));
    EXPECT_EQ(AiAskBridgeHelper::combinedUserAnswerPrompt({}, {first}), "");

    // The two texts are treated differently: answer keeps its spaces, while customAnswer is
    // trimmed and left out when blank.
    const auto result = AiAskBridgeHelper::successResult(" Blue ", QString(" my own "), first, {"o1"});
    EXPECT_EQ(result.dump(), "{\"success\":true,\"id\":\"q1\",\"prompt\":\"Colour?\",\"answer\":\" Blue \","
                             "\"selectedOptionIds\":[\"o1\"],\"customAnswer\":\"my own\"}");
    EXPECT_FALSE(AiAskBridgeHelper::successResult("Blue", QString("  "), first, {}).contains("customAnswer"));
}

TEST(AiDeliveryChecksTest, EditScope)
{
    // Case and outer spaces are ignored when the narrow wording is looked for.
    EXPECT_TRUE(AiEditScopeHelper::isNarrowEditRequest("  Fix the TYPO in the header "));
    EXPECT_TRUE(AiEditScopeHelper::isNarrowEditRequest("just add a comment"));
    EXPECT_FALSE(AiEditScopeHelper::isNarrowEditRequest("build the checkout flow"));
    EXPECT_FALSE(AiEditScopeHelper::isNarrowEditRequest("reformatting")) << "whole words only";

    // Both names contain "user_profile" and the longer one comes first, so taking the first
    // partial match would pick the view. The rows expect the closest file name instead, with
    // spaces, underscores and case ignored.
    const QStringList candidates = {"lib/views/user_profile_view.dart", "lib/models/user_profile.dart"};
    // The active file is used when the request names no candidate. Without an active file the
    // result is empty, not a guess.
    const struct {
        const char* request;
        std::optional<QString> active;
        std::optional<QString> expected;
    } rows[] = {
        {"update user_profile", std::nullopt, QString("lib/models/user_profile.dart")},
        {"update the User Profile model", std::nullopt, QString("lib/models/user_profile.dart")},
        {"the userprofile fields", std::nullopt, QString("lib/models/user_profile.dart")},
        {"tweak user_profile_view", std::nullopt, QString("lib/views/user_profile_view.dart")},
        {"edit main.dart please", QString("lib/main.dart"), QString("lib/main.dart")},
        {"change the colours", QString("lib/main.dart"), QString("lib/main.dart")},
        {"change the colours", std::nullopt, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(AiEditScopeHelper::resolveTargetFilePath(candidates, row.active, row.request), row.expected)
            << row.request;
}

} // namespace
