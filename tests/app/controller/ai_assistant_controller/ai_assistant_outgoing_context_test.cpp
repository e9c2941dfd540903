// A turn's context preparation: its 45 s and 12 s bounds, after which the
// work still runs on; the worktree refusal; the routing notice; the texts
// the lookup's relevance test reads.

#include "prompt_send_fixture.h"

#include "support/console_capture.h"
#include "support/assistant_pieces.h"

// Each test awaits the preparation through a shared optional instead of a whole send. The optional
// stays empty while the preparation runs and is filled when it returns, so a bound is seen as the
// moment it fills.
class OutgoingContextTest : public PromptSendFixture {
protected:
    void SetUp() override
    {
        PromptSendFixture::SetUp();
        session().setStreaming(true); // the phases show only while the turn streams
    }
    // Starts the preparation and lets the ready events run, but does not wait for the end: with a
    // gate still open the returned optional is empty. Callers therefore test *plan before they
    // rely on the outcome.
    std::shared_ptr<std::optional<AiContextPlan>> prepare(const QString& message)
    {
        auto plan = startTask(outgoing.prepareContextForOutgoingTurn(AiTurnContext{chat}, message));
        drainEvents();
        return plan;
    }
    // Sets the chosen and the effective mode together. With only the first set, an effective mode
    // routed earlier in the same test would remain, and the next routing could count as a change.
    void setMode(AiAgentMode mode)
    {
        piecesOf(controller).composer().setAgentMode(mode);
        piecesOf(controller).composer().setEffectiveAgentMode(mode);
    }
    // A missing label reads as an empty string, so a check that the phase is not some text also
    // passes when no label is shown.
    QString phase() { return session().display().cachedStreamingStatusLabel.value_or(QString()); }
};

TEST_F(OutgoingContextTest, PreparationBoundedAtFortyFiveSecondsWhileTheBodyRunsOn)
{
    setMode(AiAgentMode::ask);
    // An unsettled gate holds the body at its compaction step. It has to be in place before
    // prepare(), which already runs the body up to its first wait.
    contextSide.compactionGate = SharedFuture<bool>();
    ConsoleCapture console;
    auto plan = prepare(QStringLiteral("what does this do?"));
    // 44.9 s lies just under the bound; the 200 ms added below make 45.1 s, just over it. The pair
    // pins the bound between the two values.
    clock.advance(std::chrono::milliseconds(44900));
    EXPECT_FALSE(*plan);
    clock.advance(std::chrono::milliseconds(200));
    drainEvents();
    EXPECT_TRUE(*plan) << "an empty plan at 45 s";
    EXPECT_TRUE(console.contains(QStringLiteral("ControllerAiAssistant._prepareContextForOutgoingTurn: timed out")));
    // The label must still be absent here. Otherwise its presence after the gate settles would not
    // prove that the abandoned body went on.
    EXPECT_NE(phase(), QStringLiteral("Planning turn…"));

    contextSide.compactionGate->settle(true);
    drainEvents();
    EXPECT_EQ(phase(), QStringLiteral("Planning turn…")) << "the body went on after the bound";
}

TEST_F(OutgoingContextTest, LookupBoundedAtTwelveSecondsAndMaySetItsResultLater)
{
    setMode(AiAgentMode::ask);
    workspace.lookupGate = SharedFuture<bool>();
    AiReferenceLookupResult found;
    // The result needs a mention: a lookup that finds none leaves no active lookup, and the last
    // assertion could then not tell a late result from a lost one.
    found.mentions.append({QStringLiteral("billing"), QStringLiteral("/work/billing")});
    workspace.result = found;
    ConsoleCapture console;
    auto plan = prepare(QStringLiteral("fix lib/main.dart"));
    EXPECT_EQ(phase(), QStringLiteral("Scanning workspace…"));
    // 11.9 s is under the bound, and with the next 200 ms the clock stands at 12.1 s, over it. The
    // lookup ends the wait long before the 45 s bound of the whole preparation.
    clock.advance(std::chrono::milliseconds(11900));
    EXPECT_FALSE(*plan);
    clock.advance(std::chrono::milliseconds(200));
    drainEvents();
    EXPECT_TRUE(*plan) << "the turn goes on without the lookup";
    EXPECT_TRUE(console.contains(
        QStringLiteral("ControllerAiAssistant._refreshReferenceLookupForOutgoingTurn: timed out")));
    EXPECT_FALSE(session().activeReferenceLookup());

    // The turn has its plan by now. Settling the gate lets the lookup finish on its own, and its
    // result still reaches the session.
    workspace.lookupGate->settle(true);
    drainEvents();
    ASSERT_TRUE(session().activeReferenceLookup()) << "the abandoned lookup still sets its result";
}

TEST_F(OutgoingContextTest, LookupWithoutMentionsLeavesNoLookupAndNoRootMeansNoLookup)
{
    setMode(AiAgentMode::ask);
    // An earlier lookup is put in place first, so the check below shows that a lookup without
    // mentions clears the old one and not merely that none was set.
    AiReferenceLookupResult earlier;
    earlier.mentions.append({QStringLiteral("old"), std::nullopt});
    session().setReferenceLookup(earlier);
    auto plan = prepare(QStringLiteral("fix lib/main.dart"));
    ASSERT_TRUE(*plan);
    EXPECT_FALSE(session().activeReferenceLookup());
    EXPECT_EQ(workspace.lookups, 1);

    workspace.projectFolder.reset();
    auto again = prepare(QStringLiteral("fix lib/main.dart"));
    ASSERT_TRUE(*again);
    EXPECT_EQ(workspace.lookups, 1) << "no workspace root: nothing is looked up";
}

TEST_F(OutgoingContextTest, EditingTurnThatCannotBeIsolatedIsRefusedAndOnlyEditingModesAsk)
{
    // The fake refuses isolation for the whole test, so plan and ask pass only because they never
    // ask for a worktree: asked stays 0 over both.
    worktrees.isolates = false;
    for (const AiAgentMode mode : {AiAgentMode::plan, AiAgentMode::ask}) {
        setMode(mode);
        auto plan = prepare(QStringLiteral("look around"));
        ASSERT_TRUE(*plan);
    }
    EXPECT_EQ(worktrees.asked, 0);
    EXPECT_FALSE(draft().composerError());

    setMode(AiAgentMode::agent);
    // Taken after the two turns above, since their full preparations may have raised the counter.
    // Only the difference across the refused turn counts.
    const int invalidationsBefore = contextSide.invalidations;
    auto plan = prepare(QStringLiteral("change the header"));
    // A refused turn still fills the optional. The refusal travels through the composer error, not
    // through a preparation that hangs or throws.
    ASSERT_TRUE(*plan);
    EXPECT_EQ(worktrees.asked, 1);
    EXPECT_EQ(draft().composerError(), std::optional(AiAssistantOutgoingContext::worktreeRefusal));
    EXPECT_EQ(contextSide.invalidations, invalidationsBefore) << "the rest of the preparation is skipped";
}

TEST_F(OutgoingContextTest, RoutingRecordsTheModeAndShowsTheAutoNoticeOnlyOnAChange)
{
    setMode(AiAgentMode::autoMode);
    auto plan = prepare(QStringLiteral("Add a settings screen with a dark mode switch to the app"));
    ASSERT_TRUE(*plan);
    // The routed mode is read back instead of being written out, so the test holds whichever mode
    // the router picks for this text, as long as it is not autoMode itself.
    const AiAgentMode routed = piecesOf(controller).composer().effectiveAgentMode();
    EXPECT_EQ(session().effectiveAgentModeForTurn(), std::optional(routed));
    EXPECT_EQ(piecesOf(controller).composer().routeModeForChat(chat), std::optional(routed));
    ASSERT_NE(routed, AiAgentMode::autoMode);
    EXPECT_EQ(piecesOf(controller).composer().modeNotice(), std::optional(QStringLiteral("Auto → ") + AiAgentModeX::label(routed)));
    EXPECT_EQ(contextSide.boundModels.size(), 1);

    clock.advance(std::chrono::seconds(4)); // the notice goes
    // Chosen and effective mode are both ask before the routing, so the routing changes nothing
    // and has no notice to show.
    setMode(AiAgentMode::ask);
    auto pinned = prepare(QStringLiteral("what is this?"));
    ASSERT_TRUE(*pinned);
    EXPECT_FALSE(piecesOf(controller).composer().modeNotice()) << "routing that keeps the mode shows no notice";
}

TEST_F(OutgoingContextTest, CompactionFailureIsPrintedAndTheTurnGoesOn)
{
    setMode(AiAgentMode::ask);
    contextSide.compactionFails = true;
    ConsoleCapture console;
    auto plan = prepare(QStringLiteral("hello"));
    ASSERT_TRUE(*plan);
    EXPECT_TRUE(console.contains(QStringLiteral("ControllerAiAssistant._prepareContextForOutgoingTurn: compaction broke")));
    // This label comes after the compaction step, so seeing it shows that the body went past the
    // failure.
    EXPECT_EQ(phase(), QStringLiteral("Planning turn…"));
}

TEST_F(OutgoingContextTest, RelevanceTextsAreTheLastTwelveMessages)
{
    QList<MessageModel> messages;
    // The contents are the numbers 1 to 13, so a text tells its own position in the conversation.
    for (int i = 1; i <= 13; ++i) {
        MessageModel message;
        message.content = QString::number(i);
        messages << message;
    }
    // Without the first message exactly twelve remain and all are returned. With all thirteen the
    // oldest, "1", falls out, which leaves "2" to "13".
    piecesOf(controller).chats().setMessages(messages.mid(1));
    EXPECT_EQ(outgoing.conversationTextsForRelevance().size(), 12);
    piecesOf(controller).chats().setMessages(messages);
    const QStringList texts = outgoing.conversationTextsForRelevance();
    ASSERT_EQ(texts.size(), 12);
    EXPECT_EQ(texts.first(), QStringLiteral("2"));
    EXPECT_EQ(texts.last(), QStringLiteral("13"));
}
