// Feedback on an answer over the embedded document store, acting as a
// signed-in project member: the stored record, one record per answer, and
// the failures that answer failed or false with their log lines.

#include "services/ai/turn/ai_response_feedback_helper.h"

#include "app/remote/firebase/crud_firestore/crud_fixture.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

namespace {

using namespace crud_test;
using namespace std::chrono_literals;

// Each test starts with one project, p1, and a store acting as member1, so a submission built here
// is accepted unless the test changes it.
class ResponseFeedback : public CrudFixture {
protected:
    void SetUp() override
    {
        CrudFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lines below would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        // member1 has to be listed here, because the store on the next line acts as that user.
        put(QStringLiteral("Projects/p1"), {{"ownerUid", "owner1"}, {"memberUids", QStringList{"owner1", "member1"}}});
        useStore(storeFor(ActingUser::user(QStringLiteral("member1"))));
    }

    // Several values are awkward on purpose: the chat id and comment carry outer spaces, the model
    // tier is blank and the response is long, so the stored record shows how each is cleaned.
    static AiResponseFeedbackSubmission submission(const QString& messageId)
    {
        AiResponseFeedbackSubmission s;
        s.agentMode = QStringLiteral("agent");
        s.chatId = QStringLiteral(" c1 ");
        s.rating = AiResponseFeedbackRating::dislike;
        s.comment = QStringLiteral("  too long  ");
        s.hadFileChanges = true;
        s.messageId = messageId;
        s.modelTier = QStringLiteral("  ");
        s.projectId = QStringLiteral("p1");
        // One character more than the 500 that the stored summary keeps, the shortest text that
        // gets cut.
        s.responseText = QString(501, QLatin1Char('y'));
        s.userMessageId = QStringLiteral("u1");
        s.userUid = QStringLiteral("member1");
        return s;
    }
};

TEST_F(ResponseFeedback, TheRecordIsStoredOnceUnderTheAnswer)
{
    // The id is padded here but read back as a1, so it must be trimmed before the document path is
    // formed.
    EXPECT_EQ(runTask(AiResponseFeedbackHelper::submit(submission(QStringLiteral(" a1 ")))),
              AiResponseFeedbackSubmitResult::success);
    const QVariantMap stored = read(QStringLiteral("AI/agent/feedback/a1"));
    EXPECT_EQ(stored.value("type").toString(), "prompt_response");
    EXPECT_EQ(stored.value("feedback").toMap(), (QVariantMap{{"rating", "dislike"}, {"comment", "too long"}}));
    EXPECT_EQ(stored.value("chatId").toString(), "c1");
    EXPECT_EQ(stored.value("messageId").toString(), "a1");
    EXPECT_EQ(stored.value("userMessageId").toString(), "u1");
    EXPECT_TRUE(stored.value("hadFileChanges").toBool());
    EXPECT_FALSE(stored.contains("modelTier")) << "blank fields are left out";
    // 500 characters plus the ellipsis is 501, the same length as the input, so only comparing the
    // text shows the cut.
    EXPECT_EQ(stored.value("responseSummary").toString(), QString(500, QLatin1Char('y')) + QStringLiteral("…"));
    EXPECT_TRUE(runTask(AiResponseFeedbackHelper::existsForMessage(QStringLiteral("a1"))));

    AiResponseFeedbackSubmission again = submission(QStringLiteral("a1"));
    // The rating differs from the first one, so an overwrite would show up in the last check.
    again.rating = AiResponseFeedbackRating::like;
    EXPECT_EQ(runTask(AiResponseFeedbackHelper::submit(again)), AiResponseFeedbackSubmitResult::alreadyExists);
    EXPECT_EQ(read(QStringLiteral("AI/agent/feedback/a1")).value("feedback").toMap().value("rating"), "dislike");
}

TEST_F(ResponseFeedback, FailuresAnswerFailedOrFalseAndSayWhy)
{
    EXPECT_EQ(runTask(AiResponseFeedbackHelper::submit(submission(QStringLiteral("   ")))),
              AiResponseFeedbackSubmitResult::failed);
    EXPECT_FALSE(runTask(AiResponseFeedbackHelper::existsForMessage(QStringLiteral(" "))));
    EXPECT_TRUE(recording->documentReads.isEmpty()) << "a blank id reads nothing";

    // Only a member of the answer's project may add feedback on it.
    AiResponseFeedbackSubmission stranger = submission(QStringLiteral("a2"));
    // No project of this name is set up, so member1 belongs to none there, and the fresh id a2
    // keeps the existence check below clear of other records.
    stranger.projectId = QStringLiteral("elsewhere");
    EXPECT_EQ(runTask(AiResponseFeedbackHelper::submit(stranger)), AiResponseFeedbackSubmitResult::failed);
    EXPECT_FALSE(exists(QStringLiteral("AI/agent/feedback/a2")));

    // a3 is never stored, so false alone would also fit a plain missing record; the log line
    // checked below is what tells a failed read apart.
    backend->injectFault({StoreOperation::Get, "AI/agent/feedback/", StoreErrorCode::Unavailable, 0ms, 1});
    EXPECT_FALSE(runTask(AiResponseFeedbackHelper::existsForMessage(QStringLiteral("a3"))));
    EXPECT_EQ(linesStartingWith(QStringLiteral("AiResponseFeedbackHelper.existsForMessage: ")).size(), 1);
}

} // namespace
