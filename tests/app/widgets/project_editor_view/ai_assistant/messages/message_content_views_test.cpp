// The entry views of an answer: a stored answer goes from "Loading
// message…" to its body or to "Message unavailable", asks again after a
// dropped parse without blanking what it shows, and rebuilds nothing for an
// unchanged key; the streaming row exists only while a turn is busy or
// finishing, and hides the text of an internal phase. An answer left out of
// the context is drawn as the plain one seen at the dimmed opacity over the
// colour behind it, still takes the pointer, and is the plain one again once
// it is back in the context.

#include "message_view_fixture.h"

#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_message_actions.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_turn_progress_strip.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_message_body.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_content_views.h"

#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class CachedContent : public MessageViewTest {
protected:
    // The text goes in twice, inside the message and as the content, and the two must match for
    // the view to find what a test stored under that text. Completed actions are on because later
    // tests look for the action row.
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
    // One frame is enough for both views to have their parses handed to the runner, which then
    // holds them until the test finishes or fails each one.
    frames.pumpFrames(1);
    for (AiCachedMessageContentWidget* view : {&shown, &failing}) {
        ASSERT_NE(view->placeholder(), nullptr);
        EXPECT_EQ(view->placeholder()->text(), QString("Loading message\u2026"));
        EXPECT_TRUE(view->placeholder()->showsSpinner());
    }
    ASSERT_EQ(runner.pending(), 2);
    EXPECT_TRUE(runner.request(0).content == first.content || runner.request(1).content == first.content);

    // The order in which the two requests arrive is not fixed, so the index of the first answer is
    // looked up.
    const int firstIndex = runner.request(0).content == first.content ? 0 : 1;
    // Failing one request takes it off the list, so the other is then at index 0. If the first
    // answer sat at index 1, failing index 0 moves it down, and finishing 0 is right in both
    // orders.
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
    // The runner holds only the other answers while the cache still counts a1 as pending. That
    // shows its parse is queued and has not started, which is the state the removal below must
    // cancel.
    ASSERT_EQ(runner.pending(), AiMessageDisplayCache::maxRunningParses);
    ASSERT_TRUE(cache.hasPendingResolve("a1"));

    cache.removeMessage("a1"); // cancels the queued parse
    drainEvents();
    // Between the cancellation and the next frame nothing is pending, yet the view goes on showing
    // that it loads instead of reporting a failure.
    EXPECT_FALSE(cache.hasPendingResolve("a1"));
    EXPECT_TRUE(view.isLoading());
    frames.pumpFrames(1);
    EXPECT_TRUE(cache.hasPendingResolve("a1")); // asked for again

    // Counts afresh on each turn because the parse of a1 can reach the runner only once a running
    // one has finished and freed its place.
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
    // Taken after a frame, so work left over from the first build is already in the count and
    // cannot be mistaken for a rebuild by the second, equal call.
    const int builds = view.buildCount();
    view.setInputs(inputs);
    EXPECT_EQ(view.buildCount(), builds);

    // Exclusion is part of what the view compares: the message and its text are unchanged, but
    // this flag alone has to lead to a new build.
    inputs.excludedFromContext = true;
    view.setInputs(inputs);
    EXPECT_GT(view.buildCount(), builds);
    EXPECT_TRUE(view.shell()->isDimmed());
    EXPECT_DOUBLE_EQ(view.shell()->opacity(), 0.55);
}

TEST_F(CachedContent, ALeftOutAnswerIsThePlainOneAtTheDimmedOpacityAndStillTakesThePointer)
{
    const QString text = "I moved the **search field** into the header:\n\n- `Header.tsx` is sticky\n- it has a shadow";
    const MessageModel answer = message("a1", MessageRole::assistant, text);
    cache.store(ParsedAiChatDisplay(summaryOnly(text)), {}, "a1", answer.content);
    // One flat, known colour behind the answer makes it possible to work out what each dimmed
    // pixel should be.
    const QColor backdrop(0x1A, 0x1A, 0x26);
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, backdrop);
    window.setPalette(palette);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(10, 10, 10, 10);
    auto* view = new AiCachedMessageContentWidget(services);
    column->addWidget(view);
    column->addStretch();
    window.resize(420, 320);
    int toggles = 0;
    AiCachedMessageInputs inputs = inputsFor(answer);
    inputs.onToggleContext = [&] { ++toggles; };
    view->setInputs(inputs);
    frames.pumpFrames(1);
    ASSERT_NE(view->body(), nullptr);
    // Brought to one format without alpha, so that whole pictures can be compared with == and
    // pixels channel by channel.
    const auto rendered = [&] { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QImage inContext = rendered();

    inputs.excludedFromContext = true;
    view->setInputs(inputs);
    ASSERT_TRUE(view->shell()->isDimmed());
    const QImage dimmed = rendered();
    // The plain picture is taken from the excluded answer with the dim lifted. The earlier picture
    // would not do, since the context button of an excluded answer has another label.
    view->shell()->setDimmed(false); // the same content, not dimmed
    const QImage plain = rendered();
    view->shell()->setDimmed(true);
    EXPECT_EQ(rendered(), dimmed);

    const double opacity = AiAssistantMessageShell::dimmedOpacity;
    // Mapped to the window because the pictures are of the window. Outside this area, in the
    // margins for instance, the dim must not change a single pixel.
    const QRect shellArea(view->shell()->mapTo(&window, QPoint(0, 0)), view->shell()->size());
    int largestGap = 0;
    int changed = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb under = plain.pixel(x, y);
            const QRgb over = dimmed.pixel(x, y);
            if (!shellArea.contains(x, y)) {
                ASSERT_EQ(over, under) << x << "," << y;
                continue;
            }
            // The usual blend, rounded to whole steps. At 0.55 a white 255 over the red part 26 of
            // the backdrop gives 140.25 + 11.7, so 152, while a pixel that already has the
            // backdrop's colour stays as it is.
            const auto seen = [&](int content, int back) {
                return int(std::lround(content * opacity + back * (1 - opacity)));
            };
            largestGap = std::max({largestGap, std::abs(qRed(over) - seen(qRed(under), backdrop.red())),
                                   std::abs(qGreen(over) - seen(qGreen(under), backdrop.green())),
                                   std::abs(qBlue(over) - seen(qBlue(under), backdrop.blue()))});
            // Adds one for each pixel that differs. Without this count a shell that drew nothing
            // would pass the comparison, because bare backdrop blends to itself.
            changed += over != under;
        }
    EXPECT_LE(largestGap, 1);
    EXPECT_GT(changed, 100); // the text and the action row are dimmed

    // Clicks and hover reach the action row under the dim.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AiMessageActionButton* context = view->body()->actionsView()->contextButton();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->label(), "Include in AI context");
    const QPoint onContext = context->mapTo(&window, context->rect().center());
    QWidget* hit = window.childAt(onContext);
    // childAt returns the deepest widget at the point, which may be a part inside the button, so
    // both are accepted. Anything laid over the answer to dim it would be returned instead and
    // fail the check.
    EXPECT_TRUE(hit == context || context->isAncestorOf(hit));
    // Starts from the far corner so that the next move really enters the button.
    QTest::mouseMove(window.windowHandle(), QPoint(window.width() - 2, window.height() - 2));
    QTest::mouseMove(window.windowHandle(), onContext);
    EXPECT_TRUE(context->underMouse());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onContext);
    // The callback only counts. The answer stays excluded until the test itself passes new inputs.
    EXPECT_EQ(toggles, 1);
    // Takes the pointer off the button again, so that no hover tint is left in the picture
    // compared at the end.
    QTest::mouseMove(window.windowHandle(), QPoint(window.width() - 2, window.height() - 2));

    // Back in the context: the very pixels of an answer never left out.
    inputs.excludedFromContext = false;
    view->setInputs(inputs);
    EXPECT_FALSE(view->shell()->isDimmed());
    QTest::qWait(300); // the hover tint has eased out
    EXPECT_EQ(rendered(), inContext);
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
    // The row makes up its own message while the turn runs. Its time is the epoch, for which the
    // timestamp label shows nothing.
    EXPECT_EQ(row.body()->inputs().message.uid, "streaming");
    EXPECT_EQ(row.body()->inputs().message.createdAt.toMSecsSinceEpoch(), 0);

    // The turn's display still holds the half plan and the label "Reading". In an internal phase
    // the row has to blank the text, drop the summary block and take its label from the turn's
    // status instead.
    turn.internalPhase = true;
    turn.statusLabel = QString("Planning turn\u2026");
    turn.refreshSurface();
    EXPECT_EQ(row.body()->inputs().display.visibleSummary, "");
    EXPECT_FALSE(row.body()->shownBlocks().contains("summary"));
    EXPECT_EQ(row.body()->progressStrip()->label(), QString("Planning turn\u2026"));

    // The body outlives the busy state while the turn is finishing and goes only when both flags
    // are off.
    turn.busy = false;
    turn.finishing = true;
    turn.notify();
    EXPECT_NE(row.body(), nullptr);
    turn.finishing = false;
    turn.notify();
    EXPECT_EQ(row.body(), nullptr);
}
