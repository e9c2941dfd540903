// Whether a chat's old checklist still fits the new message: expiry, status
// and verify questions, continuing prior work, unrelated goals by word
// overlap, the fresh-start overlays, and the lenient checkpoint read.

#include "model/ai/ai_harness_checkpoint.h"
#include "services/ai/conversations/ai_chat_freshness_helper.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace AiChatFreshnessHelper;

TEST(ChatFreshness, ACheckpointExpiresAfterTwentyMinutes)
{
    // The fake clock must be in place before now is read, because the expiry check takes no time
    // argument and has to see the same clock.
    FakeClock clock;
    FakeClockScope scope(clock);
    const qint64 now = clock.nowUtc().toMSecsSinceEpoch();
    // 1,200,000 ms are exactly 20 minutes and still count as fresh; one millisecond more expires.
    EXPECT_FALSE(isCheckpointExpired(now - 1'200'000));
    EXPECT_TRUE(isCheckpointExpired(now - 1'200'001));
    EXPECT_FALSE(isCheckpointExpired(0)) << "a checkpoint without a time never expires";
}

TEST(ChatFreshness, StatusQuestionsAndAnalyzerErrorsDropTheCheckpoint)
{
    // The last two fields are the expected answers for the same message without and with analyzer
    // errors.
    struct Row {
        const char* message;
        bool continues;
        bool dropsWhenClean;
        bool dropsWithErrors;
    };
    // Close wordings part ways: "continue with the tests" resumes the work, but "continue and run
    // tests" asks for a check and drops the checkpoint. Messages that continue survive even
    // errors, whereas a new request or a blank one is dropped only with errors.
    const Row rows[] = {
        {"yes", true, false, false},
        {"Go ahead!", true, false, false},
        {"is it production ready?", false, true, true},
        {"continue with the tests", true, false, false},
        {"continue and run tests", false, true, true},
        {"add a login screen", false, false, true},
        {"any errors left", false, true, true},
        {"   ", false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        EXPECT_EQ(looksLikeContinuePriorWork(row.message), row.continues);
        EXPECT_EQ(shouldDropCheckpointForUserMessage(false, row.message), row.dropsWhenClean);
        EXPECT_EQ(shouldDropCheckpointForUserMessage(true, row.message), row.dropsWithErrors);
    }
    // The message is trimmed before it goes under the request heading. With an empty message, as
    // in the sibling overlay below, that section is left out.
    EXPECT_EQ(freshBaselineOverlay(QStringLiteral(" is it production ready? ")),
              QStringLiteral("## Fresh turn (stale checklist cleared)\n"
                             "Do not resume an old explore/fix checklist from this chat. Treat this like a new "
                             "conversation: run baseline verify, fix every Analyzer/PROBLEMS error with "
                             "```orvane-str-replace``` if dirty, then answer or implement what the user asked below.\n\n"
                             "### User request\nis it production ready?"));
    EXPECT_FALSE(freshDistinctGoalOverlay(QString()).contains(QStringLiteral("User request")));
}

TEST(ChatFreshness, AnUnrelatedGoalClearsTheCheckpoint)
{
    const QString goal = QStringLiteral("Header redesign");
    const QStringList todos{QStringLiteral("Verify header background in web check")};
    const QString tweak = QStringLiteral("make the header background darker");
    // Header and background are the two shared words, giving about 0.22. The overlap is not zero,
    // yet the next check still clears.
    EXPECT_DOUBLE_EQ(tokenOverlap(normalizeForOverlap(tweak), normalizeForOverlap(goal + u' ' + todos.join(u' '))),
                     2.0 / 9.0);
    EXPECT_TRUE(shouldClearCheckpointForUnrelatedGoal(goal, tweak, todos, tweak))
        << "a simple visual tweak over harness-heavy to-dos";
    // Goal and message are the same as above and only the to-do differs, so here the wording of
    // the to-dos decides.
    EXPECT_FALSE(shouldClearCheckpointForUnrelatedGoal(goal, tweak, {QStringLiteral("Header background tint")}, tweak));

    EXPECT_TRUE(shouldClearCheckpointForUnrelatedGoal(goal, std::nullopt, todos,
                                                      QStringLiteral("write a payment screen with stripe")))
        << "no shared words";
    EXPECT_FALSE(shouldClearCheckpointForUnrelatedGoal(goal, std::nullopt, todos, QStringLiteral("fix ok")))
        << "a message shorter than 8 characters never clears";
    // With a blank goal and no to-dos there is nothing to compare the message with, so the
    // checkpoint stays.
    EXPECT_FALSE(shouldClearCheckpointForUnrelatedGoal(QStringLiteral(" "), std::nullopt, {},
                                                       QStringLiteral("write a payment screen")));
    // This shares no word with the goal either, but it asks to go on with the work, and that keeps
    // the checkpoint.
    EXPECT_FALSE(shouldClearCheckpointForUnrelatedGoal(goal, std::nullopt, todos, QStringLiteral("keep going")));
    // Case, backticks, the exclamation mark and the whole fenced block go, and runs of spaces
    // shrink to one. The signs inside a.b and lib/c+d-e stay, so paths remain whole words.
    EXPECT_EQ(normalizeForOverlap(QStringLiteral("Fix `a.b`!\n```dart\nx\n```  lib/c+d-e ")), "fix a.b lib/c+d-e");
}

TEST(ChatFreshness, TheCheckpointIsReadLeniently)
{
    // To-dos are trimmed first, then blanks and repeats are dropped, so " a " and "a" become one
    // entry and the order is kept.
    const AiHarnessCheckpoint read = AiHarnessCheckpoint::fromMap(
        {{"goal", "ship"}, {"openTodos", QVariantList{" a ", "", "a", "b"}}, {"updatedAtMs", "yesterday"}});
    EXPECT_EQ(read.openTodos, (QStringList{"a", "b"}));
    EXPECT_EQ(read.updatedAtMs, 0) << "a time that is not a number reads as none";
    // A fractional time is rounded, not cut: 12.5 gives 13.
    EXPECT_EQ(AiHarnessCheckpoint::fromMap({{"updatedAtMs", 12.5}}).updatedAtMs, 13);
    EXPECT_TRUE(AiHarnessCheckpoint::fromMap({{"openTodos", "not a list"}}).openTodos.isEmpty());
    // A time alone does not fill a checkpoint; with a blank goal and no to-dos it is still empty.
    EXPECT_TRUE(isCheckpointEmpty(AiHarnessCheckpoint::fromMap({{"goal", "  "}, {"updatedAtMs", 5}})));
    EXPECT_FALSE(isCheckpointEmpty(read));
}
