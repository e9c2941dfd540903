// The work log's views: sealing reuse, kept slots and cards while a message
// streams, the folded defaults and "Show work log", explore groups that open
// files only inside the project, task rows and "Waiting for subagent", and a
// command card's marks, body and automatic opening.

#include "services/ai/display/ai_work_log_expansion_store.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_activity_feed_widget.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_command_block_widget.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_cursor_task_group_widget.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_explore_group_widget.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_sealed_activity_host_widget.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_click_row.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"
#include "widgets/project_editor_view/bottom_panel/ide_log_output_view.h"
#include "infra/theme_helper/theme_helper.h"

#include "support/ai/work_log_fakes.h"

#include <QDir>
#include <QImage>
#include <functional>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The label is what the line shows and the target is the path a click opens; both are made from
// the same path.
AiExploreActivity read(const QString& path)
{
    AiExploreActivity explore;
    explore.kind = AiExploreKind::fileRead;
    explore.label = "Read " + path;
    explore.target = path;
    return explore;
}

// An empty status stands for a task that has reported none, which is a different case from any
// status text.
AiExploreActivity task(const std::optional<QString>& status)
{
    AiExploreActivity task;
    task.kind = AiExploreKind::task;
    task.label = "Task";
    task.taskDescription = "Audit the routes";
    task.taskStatus = status;
    return task;
}

// Success is derived from the other two flags: it holds only for a command that neither runs nor
// failed. A test that needs another mix changes the fields afterwards.
AiCommandActivity command(const QString& id, const QStringList& output, bool running = false, bool error = false)
{
    AiCommandActivity command;
    command.blockId = id;
    command.title = "Checking the build";
    command.commands = {"flutter analyze"};
    command.outputLines = output;
    command.isRunning = running;
    command.isError = error;
    command.isSuccess = !running && !error;
    return command;
}

TEST(AiSealedActivityHostWidget, BuildsOncePerSealIdUnlessLive)
{
    // A live step builds each time. A sealed one builds when its seal id is new or when the step
    // before it was live, since the content may have changed since the last sealed build.
    struct Step {
        const char* seal;
        bool live;
        bool builds;
    };
    const Step steps[] = {
        {"a", false, true},  {"a", false, false}, {"a", false, false}, // sealed: kept
        {"b", false, true},  {"b", false, false},                      // a new seal id builds once
        {"b", true, true},   {"b", true, true},                        // live: every time
        {"b", false, true},  {"b", false, false},                      // after live, once more
    };
    AiSealedActivityHostWidget host;
    int builds = 0;
    QWidget* first = nullptr;
    for (const Step& step : steps) {
        // Counting from the step's own start keeps one wrong step from failing the ones after it.
        const int before = builds;
        // The builder returns the view it is handed and makes one only when there is none, so a
        // host that dropped its content would show up as a different widget.
        host.setInputs(step.seal, step.live, [&](QWidget* existing) -> QWidget* {
            ++builds;
            return existing ? existing : new QWidget;
        });
        EXPECT_EQ(builds - before, step.builds ? 1 : 0) << step.seal << " live " << step.live;
        if (!first)
            first = host.content();
        // The builder is handed the content of before: one view throughout.
        EXPECT_EQ(host.content(), first);
    }
}

TEST(AiActivityFeedWidget, FinishedCardsAreKeptAndRunningOnesTakeEveryRefresh)
{
    // Work put off to a frame runs when the test pumps it, which lets the test say exactly when
    // the running card may open.
    ManualFrameScheduler frames;
    FakeWorkLog workLog;
    AiActivityFeedWidget feed(workLog.neighbours());
    QList<AiActivityItem> items = {
        AiActivityItem::fromExplore(read("lib/a.dart")),
        AiActivityItem::fromCommand(command("done", {"ok", "exit code: 0"})),
        AiActivityItem::fromCommand(command("live", {"building"}, true)),
    };
    feed.setInputs(items, {}, true, false);
    // The keys are taken once and used again after the list has grown: the first three must go on
    // naming the same slots.
    const QStringList keys = feed.slotKeys();
    ASSERT_EQ(keys.size(), 3);
    // The casts give null for a widget of another class, so the assertion below also checks that
    // the slots follow the order of the items.
    auto* group = qobject_cast<AiExploreGroupWidget*>(feed.slotContent(keys[0]));
    auto* finished = qobject_cast<AiCommandBlockWidget*>(feed.slotContent(keys[1]));
    auto* running = qobject_cast<AiCommandBlockWidget*>(feed.slotContent(keys[2]));
    ASSERT_TRUE(group && finished && running);
    // Unfolded by hand before the message grows, so that a group built anew, which would start
    // folded, could not pass for the kept one.
    group->toggle();

    // The message grows: the sealed card takes no new inputs and stays folded;
    // the running one takes them and opens after the frame.
    items.append(AiActivityItem::fromExplore(read("lib/b.dart")));
    feed.setInputs(items, {}, true, false);
    frames.pumpFrames(1);
    EXPECT_EQ(feed.slotContent(keys[1]), finished);
    EXPECT_EQ(feed.slotContent(keys[2]), running);
    EXPECT_FALSE(finished->isExpanded());
    EXPECT_TRUE(running->isExpanded());
    // The first group's view and its unfolded state live on under its key.
    EXPECT_EQ(feed.slotContent(keys[0]), group);
    EXPECT_TRUE(group->isExpanded());
    // The read of lib/b.dart comes after two commands, so it does not join the first group but
    // gets a slot of its own: three keys become four.
    EXPECT_EQ(feed.slotKeys().size(), 4);
}

// Every kind of card comes up inside the feed's window: none is ever shown
// as a window of its own (which would take the keyboard from the program's).
TEST(AiActivityFeedWidget, ItsCardsComeUpInsideItsWindowAndOpenNoWindowOfTheirOwn)
{
    // Watches the whole application and notes the class of each widget that is shown as a window,
    // apart from the test's own window.
    struct WindowShows : QObject {
        QWidget* own = nullptr;
        QStringList others;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // A widget without a parent is a window at the moment it is shown, even if it is given
            // a parent afterwards. The check of the final parents at the end would miss that, so
            // the Show event itself is watched.
            if (event->type() == QEvent::Show && watched->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(watched);
                if (widget->isWindow() && widget != own)
                    others.append(QString::fromLatin1(widget->metaObject()->className()));
            }
            // False lets each event go on to its receiver, so the watching does not change what is
            // shown.
            return false;
        }
    } shows;
    ManualFrameScheduler frames;
    FakeWorkLog workLog;
    QWidget window;
    window.resize(600, 900);
    auto* feed = new AiActivityFeedWidget(workLog.neighbours(), &window);
    feed->resize(600, 900);
    window.show();
    shows.own = &window;
    // Installed once the test's window is up, so that what is recorded comes from the feed taking
    // its inputs.
    qApp->installEventFilter(&shows);
    AiStatusActivity status;
    status.label = "Planning";
    status.isActive = true;
    auto diff = std::make_shared<AiFileDiffActivity>();
    diff->path = "lib/a.dart";
    diff->additions = 1;
    feed->setInputs({AiActivityItem::fromExplore(read("lib/a.dart")), AiActivityItem::fromCommand(command("done", {"ok"})),
                     AiActivityItem::fromExplore(task("IN_PROGRESS")), AiActivityItem::fromStatus(status),
                     AiActivityItem::fromFileDiff(diff)},
                    {}, true, false);
    frames.pumpFrames(1);
    // Shows and layouts that were put off have to happen while the filter is still installed, or
    // they would go unnoticed.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&shows);
    EXPECT_TRUE(shows.others.isEmpty()) << "shown as windows: " << shows.others.join(", ").toStdString();
    const QStringList keys = feed->slotKeys();
    // Each of the five items must have its slot, or the loop below would pass over a kind without
    // a word.
    ASSERT_EQ(keys.size(), 5) << keys.join(u',').toStdString();
    for (const QString& key : keys) {
        QWidget* content = feed->slotContent(key);
        ASSERT_NE(content, nullptr) << key.toStdString();
        // window() climbs the parents to the nearest window, so this holds only if the card hangs
        // somewhere below the test's window.
        EXPECT_EQ(content->window(), &window) << key.toStdString();
    }
}

TEST(AiCollapsibleActivityLogWidget, FoldedDefaultsAreRememberedPerMessage)
{
    // The two logs of message m1 share nothing here but this object and the message id, so the
    // remembered state has to be found through them.
    FakeWorkLog workLog;
    AiWorkLogInputs finished;
    finished.messageId = "m1";
    // A summary of spaces counts as none, and the header falls back to "Show work log".
    finished.summary = "   ";
    finished.activities = {AiActivityItem::fromCommand(command("c", {"ok"}))};
    {
        // The inner scope destroys this log before the next one is built, so the unfolded state
        // cannot come from a living widget.
        AiCollapsibleActivityLogWidget log(workLog.neighbours());
        log.setInputs(finished);
        EXPECT_TRUE(log.isCollapsed());
        EXPECT_EQ(log.headerText(), "Show work log");
        // A folded log has no timeline at all, not a hidden one; it is there after the click has
        // unfolded the log.
        EXPECT_EQ(log.timelineView(), nullptr);
        QSignalSpy changed(&log, &AiCollapsibleActivityLogWidget::userLayoutChanged);
        log.header().click();
        EXPECT_FALSE(log.isCollapsed());
        EXPECT_EQ(changed.count(), 1);
        ASSERT_NE(log.timelineView(), nullptr);
        EXPECT_EQ(log.timelineView()->segments().size(), 1);
    }
    // Built again (scrolled away and back, or the chat rebuilt): still open.
    AiCollapsibleActivityLogWidget again(workLog.neighbours());
    again.setInputs(finished);
    EXPECT_FALSE(again.isCollapsed());

    AiWorkLogInputs streaming = finished;
    // No state is remembered for a new message id, so the default counts: a streaming message
    // starts unfolded, a finished one folded. The spaces around its summary are trimmed for the
    // header.
    streaming.messageId = "m2";
    streaming.streaming = true;
    streaming.summary = " Ran 1 command ";
    AiCollapsibleActivityLogWidget live(workLog.neighbours());
    live.setInputs(streaming);
    EXPECT_FALSE(live.isCollapsed());
    EXPECT_EQ(live.headerText(), "Ran 1 command");
}

TEST(AiExploreGroupWidget, FoldsUnfoldsAndOpensOnlyFilesInsideTheProject)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    FakeWorkLogWorkspace workspace;
    // The project folder is the temporary one, against which the relative paths below are judged.
    workspace.folder = root.path();
    AiExploreGroupWidget group(workspace);
    AiExploreActivity search;
    search.kind = AiExploreKind::search;
    search.label = "Grepped LoginForm in lib";
    // The second path climbs out of the project with "..". It is still listed and counted as a
    // file, which gives 2 files and 1 search; only opening it is refused. The last argument
    // chooses between "Exploring" and "Explored".
    group.setInputs({read("lib/a.dart"), read("../../etc/passwd"), search}, true);
    EXPECT_EQ(group.headerText(), "Exploring 2 files, 1 search");
    EXPECT_FALSE(group.isExpanded());
    EXPECT_TRUE(group.lines().isEmpty());
    group.header().click();
    ASSERT_EQ(group.lines().size(), 3);
    // New inputs while live leave the group unfolded.
    group.setInputs({read("lib/a.dart"), read("../../etc/passwd"), search}, false);
    EXPECT_TRUE(group.isExpanded());
    EXPECT_EQ(group.headerText(), "Explored 2 files, 1 search");

    const QList<AiExploreLineWidget*> lines = group.lines();
    ASSERT_EQ(lines.size(), 3);
    // The first run holds the first word alone, while the runs joined together give the whole
    // label.
    EXPECT_EQ(lines[2]->text().runs().value(0).text, "Grepped");
    EXPECT_EQ(lines[2]->text().text(), "Grepped LoginForm in lib");
    EXPECT_EQ(lines[0]->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(lines[2]->cursor().shape(), Qt::ArrowCursor);
    // All three lines are clicked and one path arrives: the search has no file, and the second
    // path lies outside the project. lib/a.dart is never created in the folder, so a file need not
    // exist to be passed on.
    for (AiExploreLineWidget* line : lines)
        line->click();
    EXPECT_EQ(workspace.opened, QStringList{"lib/a.dart"});
    group.header().click();
    EXPECT_FALSE(group.isExpanded());
}

TEST(AiCursorTaskGroupWidget, RowsShowStatusAndTheWaitingLineFollowsRunningTasks)
{
    AiCursorTaskGroupWidget group;
    // The statuses come in mixed case: "IN_PROGRESS" in capitals is still taken as a running task.
    group.setInputs({task("done"), task("cancelled"), task("IN_PROGRESS")}, true, true);
    const QList<AiTaskRowWidget*> rows = group.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->glyph().color(), aiWorkLogDone.toQColor());
    EXPECT_EQ(rows[0]->detail(), "Completed");
    EXPECT_EQ(rows[1]->glyph().color(), ThemeHelper::textSecondary.at(0.6).toQColor());
    EXPECT_EQ(rows[1]->detail(), "Cancelled");
    EXPECT_EQ(rows[2]->glyph().color(), ThemeHelper::primary.toQColor());
    EXPECT_EQ(rows[2]->detail(), "Working\u2026");
    EXPECT_EQ(rows[2]->title(), "Audit the routes");
    // task() sets no agent name, so the row falls back to "Agent".
    EXPECT_EQ(rows[2]->agent(), "Agent");
    // One running task is enough for the waiting line, even beside a completed and a cancelled
    // one.
    EXPECT_TRUE(group.showsWaiting());
    // Done and failed are both final, so no task is left to wait for although the flags are the
    // same as before.
    group.setInputs({task("done"), task("failed")}, true, true);
    EXPECT_FALSE(group.showsWaiting());
    // A task without a status brings up no waiting line either, here with the first flag off.
    group.setInputs({task(std::nullopt)}, false, true);
    EXPECT_FALSE(group.showsWaiting());
}

TEST(AiCommandBlockWidget, ARunningCardOpensOnItsNextRefreshAndShowsItsParts)
{
    ManualFrameScheduler frames;
    AiCommandBlockWidget card;
    // The command has no output yet, which is why the result section shows "Running…" further
    // down.
    AiCommandActivity running = command("c", {}, true);
    running.commands = {"flutter test", "flutter analyze", "dart format ."};
    card.setInputs(running, true);
    frames.pumpFrames(1);
    // First inputs never open a card.
    EXPECT_FALSE(card.isExpanded());
    EXPECT_EQ(card.statusMark().mark(), AiCommandBlockState::Mark::spinner);
    // The inputs are the same as before: it is the second call, not a change in them, that opens
    // the card, and the test looks after the frame has run.
    card.setInputs(running, true);
    frames.pumpFrames(1);
    ASSERT_TRUE(card.isExpanded());
    EXPECT_EQ(card.shownCommandLines(),
              (QStringList{"$ flutter test", "$ flutter analyze", "$ dart format ."}));
    // Asserted rather than expected, because the next line goes through the pointer to the output
    // log.
    ASSERT_TRUE(card.showsResultSection());
    EXPECT_EQ(card.outputLog()->logText(), "Running\u2026");
    EXPECT_EQ(card.state().summary, "3 commands");

    // Folded by the user, a card that still runs opens again on the next refresh.
    card.toggle();
    EXPECT_FALSE(card.isExpanded());
    card.setInputs(running, true);
    frames.pumpFrames(1);
    EXPECT_TRUE(card.isExpanded());

    // Finished with exit code 0 and an error line: success.
    AiCommandActivity finished = running;
    finished.isRunning = false;
    // The error flag is false as well, copied from the running command, so no flag tells how it
    // ended. The success mark comes from the line "exit code: 0", which outweighs the line that
    // begins with "error:".
    finished.isSuccess = false;
    finished.outputLines = {"error: a warning the tool calls an error", "exit code: 0"};
    card.setInputs(finished, false);
    EXPECT_EQ(card.statusMark().mark(), AiCommandBlockState::Mark::success);
    EXPECT_EQ(card.outputLog()->logText(), "error: a warning the tool calls an error\nexit code: 0");
}

TEST(AiCommandBlockWidget, ACardWithNothingToUnfoldIsNoClickTarget)
{
    AiCommandBlockWidget card;
    AiCommandActivity quiet;
    quiet.isRunning = true; // its block said running, but the message no longer streams
    card.setInputs(quiet, false);
    EXPECT_EQ(card.statusMark().mark(), AiCommandBlockState::Mark::none);
    EXPECT_FALSE(card.header().hasAction());
    // The header offers no action, so the test calls toggle() itself: even then a card without
    // commands and output stays folded.
    card.toggle();
    EXPECT_FALSE(card.isExpanded());
}

} // namespace

TEST(AiWorkLogText, HeightFollowsTheTextItIsGivenAndStopsAtItsLineLimit)
{
    const QFont font = aiWorkLogFont(13);
    AiWorkLogText text(3);
    const int line = QFontMetrics(font).lineSpacing();
    const QString words = QStringLiteral("read the page and the styles ");
    // `words` fits one line at this width, twice over takes two.
    const int width = QFontMetrics(font).horizontalAdvance(words) + 8;
    // One text object takes these in turn, from long to short, to empty and back, so a height kept
    // from the runs before would give a wrong count. 40 copies would need far more than 3 lines
    // and are cut at the limit; an empty text has height 0.
    const struct {
        QString text;
        int lines;
    } cases[] = {{"short", 1}, {words.repeated(40), 3}, {words.repeated(2), 2}, {words, 1}, {"", 0}, {"again", 1}};
    for (const auto& c : cases) {
        text.setRuns({{c.text, QColor(Qt::black), font}});
        EXPECT_EQ(text.heightForWidth(width), c.lines * line) << c.text.size();
        // The second question may be answered from a kept result, which has to equal the first
        // answer.
        EXPECT_EQ(text.heightForWidth(width), c.lines * line) << "asked again";
    }
}

TEST(AiWorkLogText, ItsWidthFollowsTheRunsItIsGiven)
{
    // The width of one line is kept between layouts: each new set of runs
    // gives what a new text of those runs gives.
    const QFont font = aiWorkLogFont(13);
    QFont bold = aiWorkLogFont(13, 700);
    // The second and third set hold the same characters, but the third has its end in bold, and
    // the last repeats "short" in a larger font. A width kept by the characters alone would
    // therefore be wrong.
    const QList<QList<AiWorkLogText::Run>> runs = {
        {{"short", QColor(Qt::black), font}},
        {{"read the page and the styles", QColor(Qt::black), font}},
        {{"read the page ", QColor(Qt::black), font}, {"and the styles", QColor(Qt::red), bold}},
        {},
        {{"short", QColor(Qt::black), aiWorkLogFont(19)}},
    };
    AiWorkLogText text(2);
    for (const QList<AiWorkLogText::Run>& given : runs) {
        text.setRuns(given);
        AiWorkLogText fresh(2);
        fresh.setRuns(given);
        EXPECT_EQ(text.sizeHint(), fresh.sizeHint()) << qPrintable(fresh.text());
        EXPECT_EQ(text.sizeHint(), fresh.sizeHint()) << "asked again: " << qPrintable(fresh.text());
    }
}

TEST(AiWorkLogText, PaintsWhatAFreshTextOfItsRunsPaintsWhateverItMeasuredBefore)
{
    // The layout a height was counted on is the one the paint draws at that
    // width: each history below ends as a text that never measured anything.
    const QFont font = aiWorkLogFont(13);
    const QString words = QStringLiteral("read the page and the styles, then the header's script ");
    const QList<AiWorkLogText::Run> oneLine = {{"short", QColor(Qt::black), font}};
    const QList<AiWorkLogText::Run> cut = {{words.repeated(6), QColor(Qt::black), font}};
    const QList<AiWorkLogText::Run> mixed = {{"read the page ", QColor(Qt::black), font},
                                             {words.repeated(3), QColor(Qt::red), aiWorkLogFont(13, 700)}};
    // A history is what happens to the text before the comparison; it may leave the text with
    // another size or font, but must end with the runs named here.
    struct Case {
        const char* name;
        QList<AiWorkLogText::Run> runs;
        std::function<void(AiWorkLogText&)> history;
    };
    // Draws the widget at its present size on a white ground, so that two images are equal only if
    // size and pixels agree.
    const auto paint = [](AiWorkLogText& text) {
        QImage image(text.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        text.render(&image);
        return image;
    };
    // Some of these lambdas hold `paint`, `mixed` and `oneLine` by reference, so those have to be
    // declared before the cases and outlive them.
    const Case cases[] = {
        {"measured at its width", cut, [](AiWorkLogText& text) { text.heightForWidth(text.width()); }},
        {"measured elsewhere", mixed, [](AiWorkLogText& text) { text.heightForWidth(90); }},
        {"painted at another width", cut,
         [&](AiWorkLogText& text) {
             // Painted at 140 and set back to 260: a layout left over from the narrow width would
             // break the lines in other places.
             text.resize(140, text.height());
             paint(text);
             text.resize(260, text.height());
         }},
        {"painted with other runs", oneLine,
         [&](AiWorkLogText& text) {
             text.setRuns(mixed);
             text.heightForWidth(text.width());
             paint(text);
             text.setRuns(oneLine);
         }},
        {"painted before a font change", mixed,
         [&](AiWorkLogText& text) {
             paint(text);
             // This changes the widget's own font, while each run brings its own. The fresh text
             // is given the same font later, so any difference would come from the earlier paint.
             QFont larger = text.font();
             larger.setPixelSize(21);
             text.setFont(larger);
         }},
    };
    for (const Case& c : cases) {
        AiWorkLogText text(3);
        text.setRuns(c.runs);
        // The size is set before the history runs, because some histories measure at the text's
        // present width.
        text.resize(260, 80);
        c.history(text);
        AiWorkLogText fresh(3);
        fresh.setRuns(c.runs);
        fresh.setFont(text.font());
        // The fresh text takes the size the history left behind, so both are measured and painted
        // at the same width.
        fresh.resize(text.size());
        EXPECT_EQ(text.heightForWidth(text.width()), fresh.heightForWidth(fresh.width())) << c.name;
        EXPECT_EQ(paint(text), paint(fresh)) << c.name;
    }
}
