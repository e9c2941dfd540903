/*
 * Drives the diff review widget against a fake session that keeps files, baselines and open
 * reviews in memory or a temporary folder and logs the calls made on it. The widget compares a
 * baseline with the current text, splits the difference into hunks, and its accept and reject
 * tasks move one side towards the other: accepting changes the baseline, rejecting changes the
 * file. Tests set up the session first, then build the widget, run a task and read the session
 * back. Timed behaviour follows a fake clock, so notify does nothing visible until the clock is
 * advanced.
 */
#include "widgets/project_editor_view/editor_diff_review_widget.h"

#include "support/fake_clock.h"
#include "support/fake_editor_diff_review_session.h"
#include "support/start_task.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QString path = QStringLiteral("lib/main.dart");

// Three changed lines, far enough apart to be three hunks.
const QString before = QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\ni\n");
const QString after = QStringLiteral("a\nB\nc\nd\nE\nf\ng\nH\ni\n");

// clockScope refers to clock and session takes the path of dir, so each must stay declared after
// what it uses; destruction then runs the other way round.
struct Review : ::testing::Test {
    FakeClock clock;
    FakeClockScope clockScope{clock};
    QTemporaryDir dir;
    FakeEditorDiffReviewSession session{dir.path()};

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The starting point of each test: the disk holds exactly what the assistant wrote, so the
        // user has edited nothing, and the change is pending and open.
        session.put(path, after);
        session.baselines.insert(path, before);
        session.assistant.insert(path, after);
        session.open.insert(path);
    }
    template <class T>
    T* child(QWidget& widget, const QString& name)
    {
        // findChild gives null when no child has this name and type, which the tests use to show
        // that a part is absent.
        return widget.findChild<T*>(name);
    }
    void run(QCoro::Task<void> task)
    {
        // Draining the events once must be enough to finish the task. The fake clock is not
        // advanced here, so a task waiting on a timer would fail the assertion.
        auto done = startTask(std::move(task));
        drainEvents();
        ASSERT_TRUE(*done);
    }
};

} // namespace

TEST_F(Review, ShowsTheAgentsEditOfAFileAndCloses)
{
    EditorDiffReviewWidget review(path, session);
    EXPECT_EQ(review.hunks().size(), 3);
    EXPECT_EQ(review.diff().additions(), 3);
    EXPECT_EQ(review.diff().deletions(), 3);
    EXPECT_EQ(child<QLabel>(review, "diffReview.path")->text(), path);
    EXPECT_TRUE(child<QPushButton>(review, "diffReview.acceptAll")->isEnabled());
    EXPECT_TRUE(child<QToolButton>(review, "diffReview.next")->isEnabled());
    EXPECT_EQ(review.findChildren<QWidget*>("diffReview.hunkActions").size(), 3);
    EXPECT_EQ(child<QLabel>(review, "diffReview.streaming"), nullptr);

    // Jumping wraps round: a step back from the start lands on the last index, 2, and a step
    // forward from there returns to 0.
    review.jumpToHunk(-1);
    EXPECT_EQ(review.currentHunk(), 2);
    review.jumpToHunk(1);
    EXPECT_EQ(review.currentHunk(), 0);

    child<QToolButton>(review, "diffReview.close")->click();
    EXPECT_FALSE(session.open.contains(path));
    EXPECT_TRUE(session.baselines.contains(path)) << "closing leaves the change pending";
}

TEST_F(Review, AcceptingEveryHunkAcceptsTheFile)
{
    EditorDiffReviewWidget review(path, session);
    // Accepting the middle hunk copies its "E" into the baseline. The hunks are then counted
    // afresh: "B" is 0 and "H" is 1, and once "B" is accepted "H" becomes 0.
    run(review.acceptHunk(1));
    EXPECT_EQ(session.baselines.value(path), QStringLiteral("a\nb\nc\nd\nE\nf\ng\nh\ni\n"));
    EXPECT_EQ(review.hunks().size(), 2);
    run(review.acceptHunk(0));
    EXPECT_EQ(review.hunks().size(), 1);
    EXPECT_TRUE(session.open.contains(path));
    run(review.acceptHunk(0));
    EXPECT_FALSE(session.baselines.contains(path));
    EXPECT_FALSE(session.open.contains(path));
    // The list is cut at the first flush, so this also shows that the two partial accepts did not
    // flush. Accepting the last hunk flushes, dismisses the baseline and clears the review, in
    // that order.
    EXPECT_EQ(session.calls.mid(session.calls.indexOf("flush")),
              QStringList({"flush", "dismiss " + path, "clearReview " + path}));
    EXPECT_EQ(session.disk(path), after);
}

TEST_F(Review, RejectingAFileTheUserEditedAsksFirst)
{
    // The disk has one line more than the text recorded for the assistant, and that difference is
    // what brings up the question.
    const QString edited = QStringLiteral("a\nB\nc\nd\nE\nf\ng\nH\ni\nmine\n");
    session.put(path, edited);
    EditorDiffReviewWidget review(path, session);

    session.answer = false;
    run(review.rejectFile());
    EXPECT_EQ(session.asked, QStringList{path});
    EXPECT_EQ(session.disk(path), edited);
    EXPECT_TRUE(session.open.contains(path));

    session.answer = true;
    run(review.rejectFile());
    // Agreeing gives the whole baseline back, so the user's own line "mine" goes too.
    EXPECT_EQ(session.disk(path), before);
    EXPECT_FALSE(session.open.contains(path));
    EXPECT_FALSE(session.baselines.contains(path));
    EXPECT_TRUE(session.calls.contains("refreshGit"));
}

TEST_F(Review, RejectingTheAgentsOwnTextAsksNothing)
{
    EditorDiffReviewWidget review(path, session);
    run(review.rejectFile());
    EXPECT_TRUE(session.asked.isEmpty());
    EXPECT_EQ(session.disk(path), before);
}

TEST_F(Review, RejectingAFileWritesOrDeletesOnlyWhatIsKnown)
{
    // The marker stands in a baseline whose text was left out. It is no text to restore, so
    // rejecting leaves the file as it is and still closes the review.
    const QString marker = QStringLiteral("\u0001");
    struct Case {
        const char* name;
        // The loop dereferences this without a check, so each row has to give a value.
        std::optional<QString> baseline;
        // An empty baseline alone does not decide the outcome: with false an empty file is
        // written, with true the file is deleted and its tab closed.
        bool created;
        QString disk; // "<none>" when gone
        bool tabClosed;
    } cases[] = {
        {"a recorded text is restored", before, false, before, false},
        {"a recorded empty text leaves an empty file", QString(), false, QString(), false},
        {"the omitted-text marker is never written", marker, false, after, false},
        {"only a file the turn created is deleted", QString(), true, QStringLiteral("<none>"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one session, so everything the previous reject changed or logged is set
        // again before the next widget is built.
        session.put(path, after);
        session.calls.clear();
        session.created.clear();
        if (c.created)
            session.created.insert(path);
        session.baselines.insert(path, *c.baseline);
        session.open.insert(path);
        session.answer = true;
        EditorDiffReviewWidget review(path, session);
        run(review.rejectFile());
        EXPECT_EQ(session.disk(path), c.disk);
        EXPECT_EQ(session.calls.contains("closeFile " + path), c.tabClosed);
        EXPECT_FALSE(session.open.contains(path));
    }
}

TEST_F(Review, RejectAllAsksAsRejectFileDoesAndNoRejectsNothing)
{
    const QString other = QStringLiteral("lib/other.dart");
    // The assistant wrote "new\n" here and the user added "mine", while the file at path is
    // untouched by the user. Only this one needs a question.
    session.put(other, QStringLiteral("new\nmine\n"));
    session.baselines.insert(other, QStringLiteral("old\n"));
    session.assistant.insert(other, QStringLiteral("new\n"));
    EditorDiffReviewWidget review(path, session);

    session.answer = false;
    run(review.rejectAll());
    // One refusal holds back the whole batch, including the file that needed no question.
    EXPECT_EQ(session.asked, QStringList{other});
    EXPECT_EQ(session.disk(path), after);
    EXPECT_EQ(session.disk(other), QStringLiteral("new\nmine\n"));
    EXPECT_EQ(session.baselines.size(), 2);

    session.answer = true;
    run(review.rejectAll());
    EXPECT_EQ(session.disk(path), before);
    EXPECT_EQ(session.disk(other), QStringLiteral("old\n"));
    EXPECT_TRUE(session.baselines.isEmpty());
    EXPECT_TRUE(session.open.isEmpty());
}

TEST_F(Review, RejectingAHunkChangesTheCurrentTextOnly)
{
    EditorDiffReviewWidget review(path, session);
    run(review.rejectHunk(0));
    // Only "b" returns on disk. The baseline stays as it was, so "E" and "H" remain as the two
    // hunks left.
    EXPECT_EQ(session.disk(path), QStringLiteral("a\nb\nc\nd\nE\nf\ng\nH\ni\n"));
    EXPECT_EQ(review.hunks().size(), 2);

    // The review shows the card's pair, which is not the text on disk: the
    // hunk cannot come off that text, so nothing is written.
    session.pairs.insert(path, {1, QStringLiteral("x\ny\n"), QStringLiteral("x\n")});
    // The pair holds the new text before the old one, so its one hunk adds "y", a line the file on
    // disk does not have.
    EditorDiffReviewWidget shown(path, session);
    ASSERT_EQ(shown.hunks().size(), 1);
    const QString disk = session.disk(path);
    run(shown.rejectHunk(0));
    EXPECT_EQ(session.disk(path), disk);
}

TEST_F(Review, RecomputesOnlyAfterTheQuietPeriod)
{
    EditorDiffReviewWidget review(path, session);
    // Against the baseline only the added "j" differs, so a recompute would give one hunk. At 249
    // ms the old three still stand; at 250 ms the new count appears.
    session.put(path, before + QStringLiteral("j\n"));
    session.notify();
    clock.advance(std::chrono::milliseconds(249));
    EXPECT_EQ(review.hunks().size(), 3);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(review.hunks().size(), 1);
}

TEST_F(Review, HoldsItsActionsWhileTheTurnWritesAndGivesThemBackAfterFiveSeconds)
{
    session.streaming = true;
    EditorDiffReviewWidget review(path, session);
    // The added line makes a fourth hunk, cut off from "H" by the unchanged "i".
    session.put(path, after + QStringLiteral("j\n"));
    session.notify();
    clock.advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(review.isLive());
    EXPECT_NE(child<QLabel>(review, "diffReview.streaming"), nullptr);
    EXPECT_FALSE(child<QPushButton>(review, "diffReview.acceptAll")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(review, "diffReview.rejectAll")->isEnabled());
    EXPECT_TRUE(review.findChildren<QWidget*>("diffReview.hunkActions").isEmpty());

    // session.streaming is still true here. It is five seconds without a new change that ends the
    // live state and brings back the actions for all four hunks.
    clock.advance(std::chrono::milliseconds(5000));
    EXPECT_FALSE(review.isLive());
    EXPECT_EQ(child<QLabel>(review, "diffReview.streaming"), nullptr);
    EXPECT_TRUE(child<QPushButton>(review, "diffReview.acceptAll")->isEnabled());
    EXPECT_EQ(review.findChildren<QWidget*>("diffReview.hunkActions").size(), 4);
}

TEST_F(Review, ShowsTheAgentsTextWhileTheDiskStillHoldsTheBaseline)
{
    // Disk and baseline are equal, so comparing them would show nothing; the three hunks come from
    // the text recorded for the assistant.
    session.put(path, before);
    EditorDiffReviewWidget review(path, session);
    EXPECT_EQ(review.hunks().size(), 3);
}

TEST_F(Review, ClosesItselfWhenNothingIsPendingEvenWithADisplayPair)
{
    // A display pair alone does not count as a pending change. The widget still closes, drops the
    // pair and opens the file instead.
    session.baselines.clear();
    session.pairs.insert(path, {1, QStringLiteral("x\ny\n"), QStringLiteral("x\n")});
    EditorDiffReviewWidget review(path, session);
    EXPECT_TRUE(session.open.contains(path)) << "not before the current frame";
    drainEvents();
    EXPECT_FALSE(session.open.contains(path));
    EXPECT_FALSE(session.pairs.contains(path));
    EXPECT_TRUE(session.calls.contains("openFile " + path));
}

TEST_F(Review, StaysOpenWhileASaveIsPendingAndFoldsLongUnchangedRuns)
{
    session.baselines.clear();
    // A pending save keeps the review open although there is no baseline to compare with, so a
    // placeholder is shown.
    session.pendingSaveDiffs.insert(path);
    EditorDiffReviewWidget review(path, session);
    drainEvents();
    EXPECT_TRUE(session.open.contains(path));
    EXPECT_NE(child<QLabel>(review, "diffReview.placeholder"), nullptr);

    QString nine;
    for (int i = 0; i < 9; ++i)
        nine += QStringLiteral("l%1\n").arg(i);
    session.baselines.insert(path, nine + QStringLiteral("x\n"));
    session.put(path, nine + QStringLiteral("y\n"));
    session.notify();
    clock.advance(std::chrono::milliseconds(250));
    QPushButton* expander = child<QPushButton>(review, "diffReview.expander.0");
    ASSERT_NE(expander, nullptr);
    // Nine equal lines come before the change; six of them stay visible and the other three are
    // folded.
    EXPECT_EQ(expander->text(), QStringLiteral("3 unchanged lines"));
    expander->click();
    EXPECT_EQ(child<QPushButton>(review, "diffReview.expander.0"), nullptr);
}

TEST_F(Review, TheCardsPairWinsAndAWholeFilePaintIsShownAgainstTheClosestKnownText)
{
    QString file;
    for (int i = 0; i < 20; ++i)
        file += QStringLiteral("line %1\n").arg(i);
    QString edited = file;
    edited.replace(QStringLiteral("line 7\n"), QStringLiteral("line seven\n"));

    // The card's pair: the whole file painted as new against an empty text.
    session.pairs.insert(path, {21, edited, QString()});
    // Against this text one line differs, so the diff shows one addition and one deletion instead
    // of 21 additions.
    session.clean.insert(path, file);
    EditorDiffReviewWidget review(path, session);
    EXPECT_EQ(review.diff().additions(), 1);
    EXPECT_EQ(review.diff().deletions(), 1);

    // Without a closer text the pair is shown as it is.
    session.clean.clear();
    // This replaces the baseline from SetUp with a text that shares no line with the file, so it
    // is no closer than the empty one.
    session.baselines.insert(path, QStringLiteral("unrelated\n"));
    EditorDiffReviewWidget painted(path, session);
    EXPECT_EQ(painted.diff().additions(), 21); // the 20 lines and the empty last one
    EXPECT_EQ(painted.diff().deletions(), 0);
}
