/*
 * Runs the assistant's context window against an in-memory fake and a hand-driven clock, checking
 * when its caches expire, when the usage chip refreshes, when old messages are compacted into a
 * summary, and how a send goes on when a write or a summary stalls. A single FakeContext stands
 * behind the window's chat, choice, workspace and summarizer roles, so a test changes a plain
 * field and the next read by the window sees it. Results come back through the counters and lists
 * of the fake, through the notifications of the chip, and through the Testing accessor. Work that
 * must stay unfinished waits on a PendingResult that the test completes later. Timed tests follow
 * one order: advance the clock, drain the events, then check.
 */
#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "services/ai/core/ai_token_estimator.h"
#include "controller/ai_assistant_controller/context/ai_context_window_neighbours.h"
#include "infra/app_lifecycle/user_input_quiet.h"
#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/pending_result.h"
#include "support/start_task.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <functional>

using namespace std::chrono_literals;

namespace {

// The content is the same word repeated, so its length follows from the count: 3 words give "word
// word word", 14 characters once the last space is trimmed. Every message belongs to "c1",
// whichever chat a test selects or binds.
MessageModel messageOf(const QString& id, MessageRole role, int words = 400)
{
    MessageModel message;
    message.uid = id;
    message.chatId = "c1";
    message.role = role;
    message.content = QString("word ").repeated(words).trimmed();
    return message;
}

ChatSessionModel chatOf(const QString& id)
{
    ChatSessionModel chat;
    chat.uid = id;
    chat.projectId = "p";
    return chat;
}

// Every input of the context window in one place, with the writes and the
// summary requests it receives.
class FakeContext final : public AiContextChatSource,
                          public AiContextChoiceSource,
                          public AiContextWorkspaceSource,
                          public AiConversationSummarizer {
public:
    QList<ChatSessionModel> chats{chatOf("c1"), chatOf("c2")};
    std::optional<QString> selected = QString("c1");
    // When set, it takes the place of the selected chat in contextUsageChatId(): bound "c2" with
    // selected "c1" reports on "c2". While it is empty the selected chat is used.
    std::optional<QString> bound;
    QList<MessageModel> messages;
    std::optional<QList<MessageModel>> captured;
    QString prompt;
    bool streaming = false;
    QString streamed;
    QSet<QString> streamingChats;
    int budget = 200000;
    bool autoModelOn = false;
    bool maxModeOn = false;
    QString modelId = "m1";
    qint64 revision = 0;
    AiAgentMode mode = AiAgentMode::agent;
    AiAgentMode preview = AiAgentMode::agent;
    std::optional<AiAgentMode> chatMode;
    QStringList skills;
    QStringList projectSkills;
    std::optional<AiCursorUsage> usage;
    std::optional<QStringList> tools;
    std::optional<qint64> skillTokens;
    bool open = true;
    int fileCount = 0;
    qint64 diskRevision = 0;
    QString activeFile;
    QString indexRoot;
    qint64 lastSync = 0;
    int indexFiles = 0;
    QString composerRoot;

    // Mutable because contextualUserMessage() is const. The tests read a rise in this count as a
    // window computed anew, and an unchanged count as a window taken from the cache.
    mutable int contextualCalls = 0;
    // Holds the attempted writes, including those that are refused or still waiting, because
    // updateChatSession() appends before it does either. An empty list therefore shows that no
    // write was even started.
    QList<ChatSessionModel> writes;
    // Null lets a write finish without suspending. The fake does not own the object: a test points
    // this at a local, which has to live as long as a write may still wait on it.
    PendingResult<bool>* pendingWrite = nullptr;
    bool failWrites = false;
    int summarizeCalls = 0;
    int compactCalls = 0;
    PendingResult<bool>* pendingSummary = nullptr;
    QStringList billedNotes;

    // Returns the stored entry itself, so a test can edit a chat in place and the window's next
    // read sees the edit. An unknown id throws, and through replaceChat() that also holds for an
    // update to a chat that is not in the list.
    ChatSessionModel& chat(const QString& id)
    {
        for (ChatSessionModel& entry : chats)
            if (entry.uid == id)
                return entry;
        throw std::runtime_error("no chat");
    }

    // AiContextChatSource
    const ChatSessionModel* chatById(const QString& id) const override
    {
        // The address is that of the element inside chats. It stays good across replaceChat(),
        // which assigns to the element in place, but would not survive adding or removing chats.
        for (const ChatSessionModel& entry : chats)
            if (entry.uid == id)
                return &entry;
        return nullptr;
    }
    std::optional<QString> selectedChatId() const override { return selected; }
    std::optional<QString> boundChatId() const override { return bound; }
    std::optional<QString> contextUsageChatId() const override { return bound ? bound : selected; }
    QList<MessageModel> displayMessages() const override { return messages; }
    std::optional<QList<MessageModel>> boundTurnContextMessages() const override { return captured; }
    QString promptText() const override { return prompt; }
    bool turnStreaming() const override { return streaming; }
    QString streamText() const override { return streamed; }
    bool chatStreams(const QString& id) const override { return streamingChats.contains(id); }
    // Changes what chatById() returns at once, whereas updateChatSession() only records the write.
    // Checks on the summary or the excluded ids of a chat thus see the replaced state, even while
    // the matching write is still pending.
    void replaceChat(const ChatSessionModel& updated) override { chat(updated.uid) = updated; }
    QCoro::Task<void> updateChatSession(ChatSessionModel written) override
    {
        // Recorded first, so that a refused or stalled write still shows up in the list.
        writes.append(written);
        if (failWrites)
            throw std::runtime_error("write refused");
        if (pendingWrite) {
            // The awaited object is kept in a local, so it lives in the coroutine frame until the
            // wait is over.
            auto waiting = pendingWrite->get();
            co_await waiting;
        }
    }
    QCoro::Task<void> billSummaryUsage(QString, AiCursorUsage, QString note) override
    {
        billedNotes.append(note);
        co_return;
    }

    // AiContextChoiceSource
    bool autoModel() const override { return autoModelOn; }
    bool maxMode() const override { return maxModeOn; }
    QString selectedModelId() const override { return modelId; }
    int contextTokenBudget() const override { return budget; }
    QString resolvedModelId() const override { return modelId; }
    AiCursorTurnModelParams turnModelParams(const QString&, const QString&) const override { return {}; }
    qint64 contextRevision() const override { return revision; }
    AiAgentMode agentMode() const override { return mode; }
    AiAgentMode previewEffectiveMode() const override { return preview; }
    std::optional<AiAgentMode> agentModeForChat(const QString&) const override { return chatMode; }
    QStringList effectiveSkillIds() const override { return skills; }
    QStringList projectContextSkillIds() const override { return projectSkills; }
    std::optional<AiCursorUsage> cursorUsageForChat(const QString&) const override { return usage; }
    std::optional<QStringList> toolNamesForChat(const QString&) const override { return tools; }
    std::optional<qint64> skillPromptTokensForChat(const QString&) const override { return skillTokens; }

    // AiContextWorkspaceSource
    bool projectOpen() const override { return open; }
    int projectFileCount() const override { return fileCount; }
    qint64 sessionDiskRevision() const override { return diskRevision; }
    QString activeFilePath() const override { return activeFile; }
    QString codeIndexRoot() const override { return indexRoot; }
    qint64 codeIndexLastSyncMs() const override { return lastSync; }
    int codeIndexFileCount() const override { return indexFiles; }
    QString composerProjectRoot() const override { return composerRoot; }
    QString contextualUserMessage(const QString& text) const override
    {
        ++contextualCalls;
        return text;
    }

    // AiConversationSummarizer
    QCoro::Task<std::optional<AiConversationSummaryResult>>
    summarizeIncrementally(QString previous, QList<MessageModel> folded, QString, QString,
                           AiCursorTurnModelParams) override
    {
        // Counted before the wait, so a summary still in flight is already included. That lets a
        // test tell "one call, not finished" from "no call".
        ++summarizeCalls;
        if (pendingSummary) {
            auto waiting = pendingSummary->get();
            co_await waiting;
        }
        // The new text is appended to the previous summary: an empty one gives exactly "model
        // summary", while "kept" would give "keptmodel summary". The last folded message becomes
        // the through id, so the folded list must not be empty.
        co_return AiConversationSummaryResult{previous + "model summary", folded.last().uid,
                                              AiCursorUsage{10, 5, 0, 0, 0}};
    }
    QCoro::Task<AiConversationSummaryResult> compactDeterministic(QString previous,
                                                                  QList<MessageModel> folded) override
    {
        ++compactCalls;
        // Carries no usage, since no model took part, and its text differs from the model's. A
        // test can tell from the stored summary alone which of the two paths ran.
        co_return AiConversationSummaryResult{previous + "digest", folded.last().uid, std::nullopt};
    }
    QCoro::Task<void> appendFoldedTurns(QString, QList<MessageModel>) override { co_return; }
};

// The order of the members matters: each is built from those above it and destroyed before them.
// The window comes last because it refers to the fake, the token helper and the chip, and the
// clock scope is entered before any of them exist.
class ContextWindowTest : public ::testing::Test {
protected:
    FakeClock clock;
    FakeClockScope scope{clock};
    FakeContext fake;
    int chipNotifications = 0;
    AiSurfaceNotifier chip;
    // Counts each changed signal of the fixture's chip. Tests that build a chip of their own are
    // not counted here.
    QMetaObject::Connection countingChip =
        QObject::connect(&chip, &AiSurfaceNotifier::changed, [this] { ++chipNotifications; });
    AiTokenEstimator estimator;
    ConversationContextHelper tokens{estimator};
    // The same fake is passed four times, once for each interface it implements, so all four roles
    // share one state.
    AiAssistantContextWindow window{{fake, fake, fake, fake, tokens}, chip};

    // A chat whose twelve long messages do not all fit a small budget.
    void fillPastBudget()
    {
        // The messages run from the oldest, "m0", to the newest, "m11", with users at even and
        // assistants at odd numbers. Tests rely on that order, for instance when they expect "m0"
        // to be the first excluded id.
        fake.budget = 16000;
        for (int i = 0; i < 12; ++i)
            fake.messages.append(
                messageOf(QString("m%1").arg(i), i % 2 ? MessageRole::assistant : MessageRole::user, 1000));
    }
};

// Each row changes a single input after the window has been cached. A new input of the cache key
// needs a row here, otherwise a stale window for it would go unnoticed.
TEST_F(ContextWindowTest, WindowIsCachedUntilOneOfItsInputsChanges)
{
    const std::vector<std::pair<const char*, std::function<void(FakeContext&)>>> inputs = {
        {"chat id", [](FakeContext& f) { f.bound = QString("c2"); }},
        {"message count", [](FakeContext& f) { f.messages.append(messageOf("new", MessageRole::user, 3)); }},
        {"message ids", [](FakeContext& f) { f.messages[0].uid = "renamed"; }},
        {"prompt", [](FakeContext& f) { f.prompt = "draft"; }},
        {"revision", [](FakeContext& f) { ++f.revision; }},
        {"budget", [](FakeContext& f) { f.budget = 100000; }},
        {"chat budget", [](FakeContext& f) { f.chat("c1").contextTokenBudget = 5; }},
        {"auto model", [](FakeContext& f) { f.autoModelOn = true; }},
        {"max mode", [](FakeContext& f) { f.maxModeOn = true; }},
        {"model id", [](FakeContext& f) { f.modelId = "m2"; }},
        {"excluded ids", [](FakeContext& f) { f.chat("c1").excludedFromContextMessageIds = {"a"}; }},
        {"summary", [](FakeContext& f) { f.chat("c1").conversationSummary = "s"; }},
        {"summary through", [](FakeContext& f) { f.chat("c1").conversationSummaryThroughMessageId = "a"; }},
        {"working memory", [](FakeContext& f) { f.chat("c1").contextWorkingMemory = {{"k", 1}}; }},
        {"project files", [](FakeContext& f) { f.fileCount = 3; }},
        {"streaming", [](FakeContext& f) { f.streaming = true; }},
        {"skills", [](FakeContext& f) { f.skills = {"s1"}; }},
        {"disk revision", [](FakeContext& f) { ++f.diskRevision; }},
        {"active file", [](FakeContext& f) { f.activeFile = "lib/a.dart"; }},
        {"index root", [](FakeContext& f) { f.indexRoot = "/nonexistent/root"; }},
        {"index sync", [](FakeContext& f) { f.lastSync = 99; }},
    };
    for (const auto& [name, change] : inputs) {
        // A fresh fake, chip and window for each row keep one row's change from hiding the effect
        // of the next.
        FakeContext f;
        f.prompt = "typed";
        // One message is present from the start so that the "message ids" row can rename it. The
        // count stays at one there, which leaves the id as the only difference.
        f.messages = {messageOf("a", MessageRole::user, 5)};
        AiSurfaceNotifier chip;
        AiAssistantContextWindow w{{f, f, f, f, tokens}, chip};
        w.contextWindow();
        // Read after the first computation, so the check does not depend on how many calls one
        // window takes. The second request must leave the number as it is, and the request after
        // the change must raise it.
        const int computed = f.contextualCalls;
        w.contextWindow();
        EXPECT_EQ(f.contextualCalls, computed) << name << ": an unchanged window is taken from the cache";
        change(f);
        w.contextWindow();
        EXPECT_GT(f.contextualCalls, computed) << name << " did not invalidate the window";
    }
}

TEST_F(ContextWindowTest, ReportKeyFollowsItsOwnInputsAndTheStreamInSteps)
{
    const std::vector<std::pair<const char*, std::function<void(FakeContext&)>>> inputs = {
        {"agent mode", [](FakeContext& f) { f.mode = AiAgentMode::plan; }},
        {"preview mode", [](FakeContext& f) { f.preview = AiAgentMode::ask; }},
        {"project open", [](FakeContext& f) { f.open = false; }},
        {"project skills", [](FakeContext& f) { f.projectSkills = {"x"}; }},
        {"chat mode", [](FakeContext& f) { f.chatMode = AiAgentMode::debug; }},
        {"index files", [](FakeContext& f) { f.indexFiles = 7; }},
        {"reported usage", [](FakeContext& f) { f.usage = AiCursorUsage{100, 0, 0, 20, 0}; }},
        {"skill tokens", [](FakeContext& f) { f.skillTokens = 300; }},
        {"tool names", [](FakeContext& f) { f.tools = QStringList{"read"}; }},
        {"stream step", [](FakeContext& f) { f.streamed = QString(300, 'x'); }},
    };
    for (const auto& [name, change] : inputs) {
        FakeContext f;
        f.streaming = true;
        // Ten characters lie in the first step of 256. The "stream step" row goes to 300, which is
        // in the second step (10 / 256 = 0, 300 / 256 = 1), so the key has to change.
        f.streamed = QString(10, 'x');
        AiSurfaceNotifier chip;
        AiAssistantContextWindow w{{f, f, f, f, tokens}, chip};
        w.buildContextUsageReport();
        // Taken as a value, so that building the next report cannot change the key it is compared
        // with.
        const QByteArray before = AiAssistantContextWindow::Testing(w).usageReportKey();
        change(f);
        w.buildContextUsageReport();
        EXPECT_NE(AiAssistantContextWindow::Testing(w).usageReportKey(), before) << name;
    }

    FakeContext f;
    f.streaming = true;
    AiSurfaceNotifier chip;
    AiAssistantContextWindow w{{f, f, f, f, tokens}, chip};
    w.buildContextUsageReport();
    const QByteArray before = AiAssistantContextWindow::Testing(w).usageReportKey();
    // From 0 to 200 characters the stream stays within the first step, so the text grows while the
    // key must stay the same. This keeps a streamed turn from making a new report for every few
    // characters.
    f.streamed = QString(200, 'x');
    w.buildContextUsageReport();
    EXPECT_EQ(AiAssistantContextWindow::Testing(w).usageReportKey(), before) << "within one step of 256";
    // Nothing in the fake has changed since the previous call, so a different key can only come
    // from the argument.
    w.buildContextUsageReport(true);
    EXPECT_NE(AiAssistantContextWindow::Testing(w).usageReportKey(), before) << "full discovery is cached apart";
}

// The total shown is capped at the budget: 2000 of 2000 tokens gives 100 percent, although the
// draft of 300 words and the 400-word message are far from fitting beside the overhead.
TEST_F(ContextWindowTest, BudgetBelowTheOverheadLeavesNoRoomForTheConversation)
{
    fake.budget = 2000;
    fake.prompt = QString("draft ").repeated(300);
    fake.messages = {messageOf("a", MessageRole::user)};
    const AiContextUsageReport report = window.buildContextUsageReport();
    for (const AiContextSegment& segment : report.segments) {
        if (segment.id == "conversation") {
            EXPECT_EQ(segment.tokens, 0);
        }
    }
    EXPECT_EQ(report.displaySentTokens(), 2000);
    EXPECT_EQ(report.percentFull(), 100);
}

TEST_F(ContextWindowTest, TwoChipRequestsGiveOneReportAndOneNotification)
{
    fake.prompt = "typed";
    fake.messages = {messageOf("a", MessageRole::user, 5)};
    window.scheduleUsageChipRefresh();
    clock.advance(100ms);
    window.scheduleUsageChipRefresh();
    // The second request starts the 350 ms wait again. It came at 100 ms, so the refresh is due at
    // 450 ms; this step ends at 449 ms, well past the 350 ms at which the first request alone
    // would have fired.
    clock.advance(349ms);
    EXPECT_EQ(chipNotifications, 0);
    EXPECT_EQ(fake.contextualCalls, 0);
    clock.advance(1ms);
    drainEvents();
    EXPECT_EQ(chipNotifications, 1);
    EXPECT_EQ(fake.contextualCalls, 1) << "one window, so one report";
    EXPECT_EQ(window.usageChip().budgetTokens, fake.budget);
    EXPECT_GT(window.usageChip().sentTokens, 0);
}

TEST_F(ContextWindowTest, ARefreshHeldForATranscriptLoadRunsOnceWhenTheLoadEnds)
{
    fake.messages = {messageOf("a", MessageRole::user, 5)};
    window.setUsageChipRefreshAfterHydrate(true);
    window.invalidateContextCaches();
    // Far longer than the 350 ms of a normal refresh, so the silence comes from the hold and not
    // from a wait that is still running.
    clock.advance(1000ms);
    drainEvents();
    EXPECT_EQ(chipNotifications, 0) << "the load holds the refresh";
    // Ending the load starts the ordinary wait rather than refreshing on the spot, hence the
    // further 350 ms before the notification.
    window.endTranscriptHydrate();
    clock.advance(350ms);
    drainEvents();
    EXPECT_EQ(chipNotifications, 1);
    // The first end has used up the held refresh, so a repeated end must schedule nothing.
    window.endTranscriptHydrate();
    clock.advance(1000ms);
    drainEvents();
    EXPECT_EQ(chipNotifications, 1) << "nothing was held any more";
}

TEST_F(ContextWindowTest, ASessionResetDropsTheWaitingRefreshAndCompaction)
{
    fillPastBudget();
    window.refreshUsageChipSnapshot();
    // Makes sure there is a compaction to drop. Without it the empty write list at the end would
    // prove nothing.
    ASSERT_TRUE(AiAssistantContextWindow::Testing(window).compactionScheduled());
    window.scheduleUsageChipRefresh();
    window.resetForSession();
    // Covers both delays: the chip refresh would have come after 350 ms and the compaction after
    // 600 ms.
    clock.advance(1000ms);
    drainEvents();
    EXPECT_EQ(chipNotifications, 0);
    EXPECT_FALSE(window.isProactiveCompactionRunning());
    EXPECT_TRUE(fake.writes.isEmpty()) << "no compaction ran";
}

TEST_F(ContextWindowTest, AnEmptyChatSelectedWhileAnotherStreamsShowsTheIdleChip)
{
    // The streaming flag belongs to "c2", while the selected "c1" has no messages. The chip must
    // therefore show the budget with zeros instead of figures from the other chat's turn.
    fake.bound = QString("c2");
    fake.streamingChats = {"c2"};
    fake.streaming = true;
    window.refreshUsageChipSnapshot();
    EXPECT_EQ(window.usageChip(), (AiContextUsageChip{fake.budget, 0, 0, 0}));

    fake.selected.reset();
    // A message is present now, so the zero chip can no longer be explained by an empty list; the
    // absent selection alone has to decide it.
    fake.messages = {messageOf("a", MessageRole::user)};
    EXPECT_TRUE(window.shouldZeroUsageChipForUi()) << "no chat selected";
}

TEST_F(ContextWindowTest, NearTheLimitACompactionFollowsEachRefreshThatFindsAChangeAfter600ms)
{
    fillPastBudget();
    fake.indexRoot = "/nonexistent/root";
    window.refreshUsageChipSnapshot();
    ASSERT_TRUE(window.usageReport()->isNearLimit());
    // One millisecond short of the delay, then exactly on it: 599 ms finds no summary call and 600
    // ms finds one.
    clock.advance(599ms);
    EXPECT_EQ(fake.summarizeCalls, 0);
    clock.advance(1ms);
    drainEvents();
    EXPECT_EQ(fake.summarizeCalls, 1) << "the dropped messages are summarised by the model";
    // Comparing the whole list also checks that the summary was billed once, not merely that it
    // was billed.
    EXPECT_EQ(fake.billedNotes, QStringList{AiAssistantContextWindow::summaryBillingNote});
    const ChatSessionModel& chat = fake.chat("c1");
    EXPECT_FALSE(chat.excludedFromContextMessageIds.isEmpty());
    EXPECT_EQ(chat.excludedFromContextMessageIds.first(), "m0");
    EXPECT_EQ(chat.conversationSummary, "model summary");
    EXPECT_FALSE(window.isProactiveCompactionRunning());

    // Still near the limit after the compaction, but nothing changed since:
    // no other compaction is due, however long the chat stays open and however
    // often its chip is refreshed.
    const qsizetype writesAfterFirst = fake.writes.size();
    // Copied as a number because the reference to the chat follows later changes. The check after
    // the second compaction needs the size as it was here.
    const qsizetype excludedAfterFirst = chat.excludedFromContextMessageIds.size();
    EXPECT_FALSE(AiAssistantContextWindow::Testing(window).compactionScheduled());
    window.refreshUsageChipSnapshot();
    EXPECT_FALSE(AiAssistantContextWindow::Testing(window).compactionScheduled());
    // Five times the compaction delay, so a compaction that had been scheduled by mistake would
    // have run by the end of it.
    clock.advance(3000ms);
    drainEvents();
    EXPECT_EQ(fake.summarizeCalls, 1);
    EXPECT_EQ(fake.writes.size(), writesAfterFirst) << "nothing written again";

    // A new message changes the window: the next refresh schedules one (the
    // chip's own refresh, 350 ms on, starts its 600 ms again), and the message
    // it pushes out of the window is left out of the context.
    fake.messages.append(messageOf("m12", MessageRole::user, 1000));
    window.invalidateContextCaches();
    window.refreshUsageChipSnapshot();
    ASSERT_TRUE(AiAssistantContextWindow::Testing(window).compactionScheduled());
    // The chip's own refresh comes at 350 ms and starts the 600 ms anew, so the compaction is due
    // at 950 ms. An advance of only 600 ms would end before it.
    clock.advance(1000ms);
    drainEvents();
    EXPECT_FALSE(window.isProactiveCompactionRunning());
    EXPECT_GT(fake.chat("c1").excludedFromContextMessageIds.size(), excludedAfterFirst);
    EXPECT_FALSE(AiAssistantContextWindow::Testing(window).compactionScheduled());
}

// A due compaction writes a long chat's excluded ids, which holds the UI
// thread for frames: while the user scrolls it waits until the input has been
// quiet, then runs as it would have.
TEST_F(ContextWindowTest, ADueCompactionWaitsUntilTheUsersInputHasBeenQuiet)
{
    UserInputQuiet::install();
    // The recorded input outlives this test, so it is cleared on every way out, including a failed
    // check that returns early. Otherwise the last wheel turn could delay compactions in later
    // tests.
    const auto unwatch = qScopeGuard([] { UserInputQuiet::forgetInputForTesting(); });
    fillPastBudget();
    fake.indexRoot = "/nonexistent/root";
    QObject target;
    // A bare event of type Wheel sent to a plain object is enough: application-wide event filters
    // see it on its way, without a window or a widget.
    const auto wheel = [&target] {
        QEvent turn(QEvent::Wheel);
        QCoreApplication::sendEvent(&target, &turn);
    };
    window.refreshUsageChipSnapshot();
    // Twelve steps of 200 ms make 2400 ms, four times the normal 600 ms delay. The compaction is
    // long overdue by then, and only the wheel turns hold it back.
    for (int frame = 0; frame < 12; ++frame) {
        clock.advance(200ms);
        wheel();
        drainEvents();
    }
    EXPECT_EQ(fake.summarizeCalls, 0);
    EXPECT_TRUE(fake.writes.isEmpty()) << "nothing written while the wheel turns";
    EXPECT_TRUE(AiAssistantContextWindow::Testing(window).compactionScheduled());

    // The quiet time counts from the last wheel turn, which was sent after the final step of the
    // loop. The compaction must still be waiting one millisecond before the end of that time.
    clock.advance(AiAssistantContextWindow::proactiveCompactionQuiet - 1ms);
    drainEvents();
    EXPECT_TRUE(fake.writes.isEmpty());
    clock.advance(1ms);
    drainEvents();
    EXPECT_EQ(fake.summarizeCalls, 1);
    EXPECT_FALSE(fake.chat("c1").excludedFromContextMessageIds.isEmpty());
    EXPECT_FALSE(AiAssistantContextWindow::Testing(window).compactionScheduled());
}

TEST_F(ContextWindowTest, CompactionsAreSerialised)
{
    fillPastBudget();
    fake.indexRoot = "/nonexistent/root";
    // Keeps the first compaction inside its summary call, so that the second one starts while the
    // first is certainly running.
    PendingResult<bool> slowSummary;
    fake.pendingSummary = &slowSummary;
    const auto first = startTask(window.runProactiveContextCompaction("c1"));
    drainEvents();
    ASSERT_TRUE(window.isProactiveCompactionRunning());
    const auto second = startTask(window.runProactiveContextCompaction("c1"));
    // Checked before the slow summary is completed: the second call has to finish by itself
    // instead of queueing behind the first. The single summary call counted below shows that it
    // did no work either.
    EXPECT_TRUE(*second) << "a second compaction returns at once";
    slowSummary.complete(true);
    drainEvents();
    EXPECT_TRUE(*first);
    EXPECT_EQ(fake.summarizeCalls, 1);
    EXPECT_FALSE(window.isProactiveCompactionRunning());
    EXPECT_EQ(chipNotifications, 1) << "the chip is refreshed after the compaction";
}

TEST_F(ContextWindowTest, SendCompactionNeverFailsAndLateWorkStillLands)
{
    // The exclusion sync waits for the slow summary it started: the send goes
    // on at the sync's limit, the second summary call finds one in flight, and
    // the summary is stored when it arrives.
    fillPastBudget();
    fake.indexRoot = "/nonexistent/root";
    PendingResult<bool> slowSummary;
    fake.pendingSummary = &slowSummary;
    ConsoleCapture console;
    const auto done = startTask(window.prepareContextCompactionForSend("c1"));
    drainEvents();
    // The sync may take 4000 ms. At 3999 ms the send is still held, and the next millisecond
    // releases it although the summary has not arrived.
    clock.advance(3999ms);
    EXPECT_FALSE(*done);
    clock.advance(1ms);
    drainEvents();
    EXPECT_TRUE(*done);
    EXPECT_TRUE(console.contains("ControllerAiAssistant.prepareContextCompactionForSend sync: timed out"));
    // Both the sync and the summary step want a summary, yet there is one call, because the second
    // finds the first in flight.
    EXPECT_EQ(fake.summarizeCalls, 1);
    EXPECT_TRUE(fake.chat("c1").conversationSummary.isEmpty());
    // Reaching the limit ends the wait of the send but not the work behind it, so the result is
    // stored even after the send has gone on.
    slowSummary.complete(true);
    drainEvents();
    EXPECT_EQ(fake.chat("c1").conversationSummary, "model summary");
}

TEST_F(ContextWindowTest, FailedSyncIsPrintedAndASlowSummaryIsCutAfter8s)
{
    fillPastBudget();
    fake.indexRoot = "/nonexistent/root";
    fake.failWrites = true;
    PendingResult<bool> slowSummary;
    fake.pendingSummary = &slowSummary;
    ConsoleCapture console;
    const auto done = startTask(window.prepareContextCompactionForSend("c1"));
    drainEvents();
    EXPECT_TRUE(console.contains("ControllerAiAssistant.prepareContextCompactionForSend sync: write refused"));
    EXPECT_EQ(fake.summarizeCalls, 1) << "the summary runs after a failed sync";
    // The sync failed without any time passing, so the 8000 ms of the summary step start at zero
    // here: 7999 ms is still waiting and 8000 ms is done.
    clock.advance(7999ms);
    EXPECT_FALSE(*done);
    clock.advance(1ms);
    drainEvents();
    EXPECT_TRUE(*done);
    EXPECT_TRUE(console.contains("ControllerAiAssistant.prepareContextCompactionForSend summary: timed out"));
    // Writes are accepted again before the summary arrives, so storing the late result does not
    // meet a refusal.
    fake.failWrites = false;
    slowSummary.complete(true);
    drainEvents();
    EXPECT_EQ(fake.chat("c1").conversationSummary, "model summary") << "stored when it arrives";
}

TEST_F(ContextWindowTest, SlowExclusionWriteIsCutAfter4sAndTheSummaryStillRuns)
{
    fillPastBudget();
    PendingResult<bool> slowWrite;
    fake.pendingWrite = &slowWrite;
    ConsoleCapture console;
    const auto done = startTask(window.prepareContextCompactionForSend("c1"));
    drainEvents();
    clock.advance(4000ms);
    drainEvents();
    EXPECT_TRUE(console.contains("ControllerAiAssistant.prepareContextCompactionForSend sync: timed out"));
    // The summary step has its own limit of 8000 ms after the 4000 ms of the sync, so a send is
    // held for 12000 ms at the longest in this setup.
    clock.advance(8000ms);
    drainEvents();
    EXPECT_TRUE(*done);
    // Lets the suspended write finish while the local object it waits on still exists.
    slowWrite.complete(true);
    drainEvents();
}

// Only what comes after the through id is left to fold: with a, b, c dropped, "a" leaves b and c,
// and "c" leaves nothing. An empty or unknown id folds the whole list, so a summary whose last
// message is no longer among the dropped ones loses nothing.
TEST(ContextWindowFoldTest, MessagesToFoldAfterTheSummaryThroughId)
{
    const QList<MessageModel> dropped = {messageOf("a", MessageRole::user), messageOf("b", MessageRole::assistant),
                                         messageOf("c", MessageRole::user)};
    const auto ids = [](const QList<MessageModel>& list) {
        QStringList out;
        for (const MessageModel& m : list)
            out.append(m.uid);
        return out;
    };
    const std::vector<std::tuple<QList<MessageModel>, QString, QStringList>> cases = {
        {QList<MessageModel>{}, "a", QStringList{}},
        {dropped, "", {"a", "b", "c"}},
        {dropped, "zz", {"a", "b", "c"}},
        {dropped, "a", {"b", "c"}},
        {dropped, "c", QStringList{}},
    };
    for (const auto& [list, through, expected] : cases)
        EXPECT_EQ(ids(AiAssistantContextWindow::messagesToFoldForSummary(list, through)), expected) << through.toStdString();
}

TEST_F(ContextWindowTest, SummaryRules)
{
    // Already summarised through the newest dropped message: nothing new.
    fillPastBudget();
    fake.indexRoot = "/nonexistent/root";
    // The dropped messages are found as those missing from the window, so the test does not depend
    // on how many fit the budget. Messages run from old to new, and the last assignment in the
    // loop below leaves the newest one.
    QSet<QString> included;
    for (const MessageModel& m : window.contextWindow().messages)
        included.insert(m.uid);
    QString newestDropped;
    for (const MessageModel& m : fake.messages)
        if (!included.contains(m.uid))
            newestDropped = m.uid;
    ASSERT_FALSE(newestDropped.isEmpty());
    // A stored summary that already reaches the newest dropped message leaves nothing to fold, so
    // neither the model nor the digest may be called.
    fake.chat("c1").conversationSummary = "kept";
    fake.chat("c1").conversationSummaryThroughMessageId = newestDropped;
    runTask(window.ensureConversationSummary("c1"));
    EXPECT_EQ(fake.summarizeCalls + fake.compactCalls, 0);
    EXPECT_TRUE(fake.writes.isEmpty());

    // While a turn streams: the digest, without a model, and the write is not awaited.
    fake.chat("c1").conversationSummary.clear();
    // Both fields are emptied so that there is something to fold again; with the through id left
    // in place the streaming case would stop early as well.
    fake.chat("c1").conversationSummaryThroughMessageId.clear();
    fake.streaming = true;
    // Not completed until after the checks, so runTask() can only return if the write is not
    // awaited. The digest is nevertheless visible at once, because the chat is replaced in memory.
    PendingResult<bool> neverWritten;
    fake.pendingWrite = &neverWritten;
    runTask(window.ensureConversationSummary("c1"));
    EXPECT_EQ(fake.compactCalls, 1);
    EXPECT_EQ(fake.summarizeCalls, 0);
    EXPECT_EQ(fake.chat("c1").conversationSummary, "digest");
    neverWritten.complete(true);
    drainEvents();

    // A window that drops nothing clears the stored summary.
    fake.streaming = false;
    fake.pendingWrite = nullptr;
    // One message of three words fits the budget of 16000, so nothing is dropped. The chat still
    // holds the digest from the step before, which makes the clearing visible.
    fake.messages = {messageOf("short", MessageRole::user, 3)};
    runTask(window.syncContextExclusionsToWindow(QString("c1")));
    EXPECT_TRUE(fake.chat("c1").conversationSummary.isEmpty());
    EXPECT_TRUE(fake.chat("c1").conversationSummaryThroughMessageId.isEmpty());
}

TEST_F(ContextWindowTest, OutgoingEstimateUsesTheTextWithoutTouchingTheComposer)
{
    fake.prompt = "typed";
    fake.messages = {messageOf("a", MessageRole::user, 50)};
    const qint64 shortText = window.estimateOutgoingContextTokens("hi");
    const qint64 longText = window.estimateOutgoingContextTokens(QString("word ").repeated(500));
    EXPECT_GT(longText, shortText);
    EXPECT_EQ(fake.prompt, "typed");
    // Giving the composer's own text must lead to the same number as the report for that composer,
    // which ties the estimate to the billing figure rather than to a separate count.
    EXPECT_EQ(window.buildContextUsageReport().billingContextTokens(),
              window.estimateOutgoingContextTokens("typed"));
}

TEST_F(ContextWindowTest, ChipStashesComeBackPerChat)
{
    fake.messages = {messageOf("a", MessageRole::user, 50)};
    window.refreshUsageChipSnapshot();
    // A copy, because the chip in the window is overwritten by the idle one before it is compared.
    const AiContextUsageChip shown = window.usageChip();
    window.stashUsageChipForChat("c1");
    window.applyIdleUsageChip();
    window.restoreUsageChipForChat("c1");
    EXPECT_EQ(window.usageChip(), shown);
    // One notification in total for the refresh, the stash, the idle chip and the restore
    // together.
    EXPECT_EQ(chipNotifications, 1);
}

} // namespace
