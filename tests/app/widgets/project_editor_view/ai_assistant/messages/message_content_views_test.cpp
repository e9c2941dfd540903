// The entry views of an answer: a stored answer goes from "Loading
// message…" to its body or to "Message unavailable", asks again after a
// dropped parse without blanking what it shows, and rebuilds nothing for an
// unchanged key; the streaming row exists only while a turn is busy or
// finishing, and hides the text of an internal phase.

#include "message_view_fixture.h"

#include "widgets/project_editor_view/ai_assistant/messages/ai_turn_progress_strip.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_message_body.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_content_views.h"

#include <memory>
#include <vector>

namespace {

class CachedContent : public MessageViewTest {
protected:
    AiCachedMessageInputs inputsFor(const MessageModel& m)
    {
        AiCachedMessageInputs inputs;
        inputs.message = m;
        inputs.content = m.content;
        inputs.showCompletedActions = true;
        return inputs;
    }
};

} // namespace

TEST_F(CachedContent, LoadsThenShowsTheBodyOrSaysUnavailable)
{
    const MessageModel first = message("a1", MessageRole::assistant, "I changed the login button to blue and checked the page.");
    const MessageModel second = message("a2", MessageRole::assistant, "Another answer.");
    display.messages = {first, second};

    AiCachedMessageContentWidget shown(services);
    shown.setInputs(inputsFor(first));
    AiCachedMessageContentWidget failing(services);
    failing.setInputs(inputsFor(second));
    frames.pumpFrames(1);
    for (AiCachedMessageContentWidget* view : {&shown, &failing}) {
        ASSERT_NE(view->placeholder(), nullptr);
        EXPECT_EQ(view->placeholder()->text(), QString("Loading message\u2026"));
        EXPECT_TRUE(view->placeholder()->showsSpinner());
    }
    ASSERT_EQ(runner.pending(), 2);
    EXPECT_TRUE(runner.request(0).content == first.content || runner.request(1).content == first.content);

    const int firstIndex = runner.request(0).content == first.content ? 0 : 1;
    runner.fail(1 - firstIndex, "parse broke");
    runner.finish(0);
    drainEvents();
    ASSERT_NE(failing.placeholder(), nullptr);
    EXPECT_EQ(failing.placeholder()->text(), "Message unavailable");
    EXPECT_FALSE(failing.placeholder()->showsSpinner());
    ASSERT_NE(shown.body(), nullptr);
    EXPECT_FALSE(shown.isLoading());
    EXPECT_EQ(shown.shownDisplay()->visibleSummary, "I changed the login button to blue and checked the page.");
}

TEST_F(CachedContent, ACancelledParseIsAskedForAgainAfterAFrame)
{
    // Three other answers take every worker, so this answer's parse waits in the queue.
    std::vector<std::unique_ptr<AiCachedMessageContentWidget>> busy;
    for (int i = 0; i < AiMessageDisplayCache::maxRunningParses; ++i) {
        busy.push_back(std::make_unique<AiCachedMessageContentWidget>(services));
        busy.back()->setInputs(inputsFor(message(QString("b%1").arg(i), MessageRole::assistant, "Other answer")));
    }
    const MessageModel answer = message("a1", MessageRole::assistant, "I changed the login button to blue.");
    AiCachedMessageContentWidget view(services);
    view.setInputs(inputsFor(answer));
    frames.pumpFrames(1);
    ASSERT_EQ(runner.pending(), AiMessageDisplayCache::maxRunningParses);
    ASSERT_TRUE(cache.hasPendingResolve("a1"));

    cache.removeMessage("a1"); // cancels the queued parse
    drainEvents();
    EXPECT_FALSE(cache.hasPendingResolve("a1"));
    EXPECT_TRUE(view.isLoading());
    frames.pumpFrames(1);
    EXPECT_TRUE(cache.hasPendingResolve("a1")); // asked for again

    while (runner.pending() > 0)
        runner.finish(0);
    drainEvents();
    ASSERT_NE(view.body(), nullptr);
    EXPECT_FALSE(view.isLoading());
    EXPECT_EQ(view.shownDisplay()->visibleSummary, "I changed the login button to blue.");
}

TEST_F(CachedContent, AnUnchangedKeyBuildsNothingAndExclusionDims)
{
    const MessageModel answer = message("a1", MessageRole::assistant, "Cached answer.");
    cache.store(ParsedAiChatDisplay(summaryOnly("Cached answer.")), {}, "a1", answer.content);
    AiCachedMessageContentWidget view(services);
    AiCachedMessageInputs inputs = inputsFor(answer);
    view.setInputs(inputs);
    ASSERT_NE(view.body(), nullptr);
    frames.pumpFrames(1);
    const int builds = view.buildCount();
    view.setInputs(inputs);
    EXPECT_EQ(view.buildCount(), builds);

    inputs.excludedFromContext = true;
    view.setInputs(inputs);
    EXPECT_GT(view.buildCount(), builds);
    EXPECT_TRUE(view.shell()->isDimmed());
    EXPECT_DOUBLE_EQ(view.shell()->opacity(), 0.55);
}

TEST_F(CachedContent, StreamingRowFollowsTheTurnAndMasksInternalPhases)
{
    FakeStreamingTurnSource turn;
    AiStreamingMessageContentWidget row(services, turn);
    EXPECT_EQ(row.body(), nullptr);

    ParsedAiChatDisplay live = summaryOnly("Half of an internal plan");
    live.streamingStatusLabel = "Reading";
    live.isStreaming = true;
    turn.display = live;
    turn.busy = true;
    turn.notify();
    ASSERT_NE(row.body(), nullptr);
    EXPECT_EQ(row.body()->inputs().display.visibleSummary, "Half of an internal plan");
    EXPECT_EQ(row.body()->progressStrip()->label(), "Reading");
    EXPECT_EQ(row.body()->inputs().message.uid, "streaming");
    EXPECT_EQ(row.body()->inputs().message.createdAt.toMSecsSinceEpoch(), 0);

    turn.internalPhase = true;
    turn.statusLabel = QString("Planning turn\u2026");
    turn.refreshSurface();
    EXPECT_EQ(row.body()->inputs().display.visibleSummary, "");
    EXPECT_FALSE(row.body()->shownBlocks().contains("summary"));
    EXPECT_EQ(row.body()->progressStrip()->label(), QString("Planning turn\u2026"));

    turn.busy = false;
    turn.finishing = true;
    turn.notify();
    EXPECT_NE(row.body(), nullptr);
    turn.finishing = false;
    turn.notify();
    EXPECT_EQ(row.body(), nullptr);
}
