/*
 * Tests the file diff card of the assistant and the pill with its popup that lists a chat's edited
 * files. A card first draws what its input holds, then a worker tries to complete it from the
 * project folder and the committed text, with timed retries when that fails. The fake world
 * supplies folder, palette and committed text and counts the reads, and a fake clock moves the
 * retries by hand. Work crosses threads, so a test must let the workers settle before it advances
 * the clock or checks a count. The pill's tests follow its source and the popup's lifetime.
 */
#include "widgets/common/diff/code_diff_view_widget.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/project_editor_view/ai_assistant/ai_conversation_edited_files_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_block_widget.h"
#include "support/ai_file_diff_fakes.h"
#include "support/fake_clock.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "support/coro_test.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// The card's completion runs on a worker: lets it finish and its result land.
// A completion hops to workers twice (the path, then the enrichment), so one
// quiet pool does not mean the card is done: callers that need its end wait
// for what it leaves behind as well.
void settleCompletion()
{
    // The first drain lets a completion that is only queued reach the pool, the wait covers the
    // running worker, and the last drain delivers its posted result to the card.
    drainEvents();
    processEventsWhile([] { return QThreadPool::globalInstance()->activeThreadCount() > 0; }, 10000);
    drainEvents();
}

// Waits until the card has set a retry `inMs` from now on `clock`.
bool retrySetIn(const FakeClock& clock, int inMs)
{
    // The condition is negated because the helper keeps going while it holds. The fake clock
    // stands still meanwhile, so the target does not move: at 400 with a wait of 800 the next
    // timer must be due at 1200. Gives false when the time limit is reached first.
    return processEventsWhile([&] { return clock.nextDueMs() != clock.monotonicMs() + inMs; }, 10000);
}

// The counts and the preview are independent: the badges come from the two numbers, while the
// preview holds only added lines, numbered from 1, whatever the deletions are. With no preview
// lines the card has counts but no diff to draw.
AiFileDiffActivity cardWith(int additions, int deletions, int previewLines)
{
    AiFileDiffActivity card;
    card.path = QStringLiteral("lib/main.dart");
    card.additions = additions;
    card.deletions = deletions;
    for (int n = 1; n <= previewLines; ++n)
        card.previewLines.append({AiDiffLineType::add, QStringLiteral("line %1").arg(n), std::nullopt, n});
    return card;
}

} // namespace

TEST(AiFileDiffBlock, CollapsesToEightLinesWithTheHiddenCountAndUnfoldsBounded)
{
    FakeAiFileDiffWorld world;
    AiFileDiffBlockWidget block(world.cards());
    AiFileDiffActivity card = cardWith(12, 3, 20);
    // Only the old text is known, so unfolding has no full diff to show and falls back to all
    // preview lines.
    card.oldContent = QStringLiteral("old");
    block.setInputs(card, false, QString());
    EXPECT_EQ(AiFileDiffBlockWidget::Testing::title(block), QStringLiteral("lib/main.dart"));
    EXPECT_EQ(AiFileDiffBlockWidget::Testing::badges(block), (QStringList{QStringLiteral("+12"), QStringLiteral("-3")}));
    EXPECT_TRUE(AiFileDiffBlockWidget::Testing::showsChevron(block));
    const CodeDiffViewWidget* view = AiFileDiffBlockWidget::Testing::diffView(block);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->rowCount(), 8);
    // Twenty preview lines less the eight shown leave 12.
    EXPECT_EQ(view->truncationHintText(), QStringLiteral("\u00B7\u00B7\u00B7 12 more changed lines"));
    EXPECT_FALSE(view->options().highlight);

    // The same view object is changed in place, so the pointer taken above stays in use.
    // Highlighting and the height limit come on only in the unfolded state.
    block.toggleExpanded();
    EXPECT_EQ(view->rowCount(), 20);
    EXPECT_TRUE(view->truncationHintText().isEmpty());
    EXPECT_EQ(view->options().maxHeight, AiFileDiffBlockWidget::expandedMaxHeight);
    EXPECT_TRUE(view->isLazy());
    EXPECT_TRUE(view->options().highlight);

    // With the new text known, the unfolded card shows the full diff rather
    // than the preview.
    AiFileDiffBlockWidget full(world.cards());
    AiFileDiffActivity known = cardWith(1, 1, 1);
    known.oldContent = QStringLiteral("a\nb\n");
    known.newContent = QStringLiteral("a\nB\n");
    full.setInputs(known, false, QStringLiteral("lib/main.dart"));
    // The same card with another display path must still update the title, and the blanks around
    // the path are trimmed.
    full.setInputs(known, false, QStringLiteral("  main.dart "));
    EXPECT_EQ(AiFileDiffBlockWidget::Testing::title(full), QStringLiteral("main.dart"));
    full.toggleExpanded();
    const CodeDiffViewWidget* fullView = AiFileDiffBlockWidget::Testing::diffView(full);
    ASSERT_NE(fullView, nullptr);
    // Only line b differs, so the diff has two rows, the removed "b" and the added "B". The
    // preview holds a single added line, so a first row of type remove proves that the full diff
    // is shown.
    ASSERT_EQ(fullView->rowCount(), 2);
    EXPECT_EQ(fullView->row(0).line().type, AiDiffLineType::remove);
}

TEST(AiFileDiffBlock, HeaderMarksNewFilesLiveEditsAndMedia)
{
    FakeAiFileDiffWorld world;
    struct Case {
        const char* name;
        AiFileDiffActivity card;
        bool live;
        bool newFile;
        bool spinner;
        bool chevron;
        bool diff;
    };
    // A new file with neither counts nor text has nothing but its label to show. Once its text is
    // known, the added lines are counted and the counts replace the label.
    AiFileDiffActivity bareNew;
    bareNew.path = QStringLiteral("lib/new.dart");
    bareNew.isNewFile = true;
    AiFileDiffActivity withContent = bareNew;
    withContent.newContent = QStringLiteral("a\nb");
    const QList<Case> cases{
        {"new file without counts", bareNew, false, true, false, false, false},
        {"new file with content gets counts", withContent, false, false, false, true, true},
        {"live edit", cardWith(2, 0, 2), true, false, true, false, true},
    };
    for (const Case& c : cases) {
        AiFileDiffBlockWidget block(world.cards());
        block.setInputs(c.card, c.live, QString());
        EXPECT_EQ(AiFileDiffBlockWidget::Testing::showsNewFileLabel(block), c.newFile) << c.name;
        EXPECT_EQ(AiFileDiffBlockWidget::Testing::showsSpinner(block), c.spinner) << c.name;
        EXPECT_EQ(AiFileDiffBlockWidget::Testing::showsChevron(block), c.chevron) << c.name;
        EXPECT_EQ(AiFileDiffBlockWidget::Testing::diffView(block) != nullptr, c.diff) << c.name;
    }
    AiFileDiffBlockWidget withCounts(world.cards());
    withCounts.setInputs(withContent, false, QString());
    // The text "a\nb" has no final line break and still counts as two added lines.
    EXPECT_EQ(AiFileDiffBlockWidget::Testing::badges(withCounts), QStringList{QStringLiteral("+2")});

    // The card has counts and preview lines, yet the image path wins: media is shown, without
    // badges or diff.
    AiFileDiffActivity image = cardWith(4, 1, 3);
    image.path = QStringLiteral("assets/logo.png");
    AiFileDiffBlockWidget media(world.cards());
    media.setInputs(image, false, QString());
    EXPECT_TRUE(AiFileDiffBlockWidget::Testing::showsMedia(media));
    EXPECT_TRUE(AiFileDiffBlockWidget::Testing::badges(media).isEmpty());
    EXPECT_EQ(AiFileDiffBlockWidget::Testing::diffView(media), nullptr);
}

TEST(AiFileDiffBlock, CompletionRetriesAt400800And1200MsAndOlderGenerationsAreDropped)
{
    FakeClock clock;
    // Must be in force before the card is built, so that the card's timers are set on the fake
    // clock and not on real time.
    FakeClockScope scope(clock);
    QTemporaryDir dir;
    FakeAiFileDiffWorld world;
    // The folder is empty and no committed text is set, so the completion finds nothing and keeps
    // asking for a retry.
    world.folder = dir.path();
    AiFileDiffBlockWidget block(world.cards());
    block.setInputs(cardWith(3, 0, 0), false, QString());
    // Setting the input must not read in the same call; the read comes only once events run.
    EXPECT_EQ(world.committedReads, 0);
    settleCompletion();
    EXPECT_EQ(world.committedReads, 1);
    ASSERT_TRUE(retrySetIn(clock, 400));
    int reads = 1;
    // Each wait counts from the previous attempt, so the retries fall due at 400, 1200 and 2400.
    // Stopping one millisecond short of each shows that it does not come early. With the first
    // attempt that makes four reads.
    for (const int wait : {400, 800, 1200}) {
        clock.advance(std::chrono::milliseconds(wait - 1));
        EXPECT_EQ(world.committedReads, reads) << wait;
        clock.advance(std::chrono::milliseconds(1));
        // The path is found and the card completed on a worker; the next
        // retry is set when this one's answer lands.
        settleCompletion();
        EXPECT_EQ(world.committedReads, ++reads) << wait;
        // No retry follows the third one, so there is nothing to wait for after 1200.
        if (wait < 1200) {
            ASSERT_TRUE(retrySetIn(clock, wait + 400)) << wait;
        }
    }
    settleCompletion();
    EXPECT_EQ(clock.activeTimers(), 0);
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(world.committedReads, 4);

    // A new input starts over; the retry left from the old one does nothing.
    AiFileDiffBlockWidget second(world.cards());
    world.committedReads = 0;
    second.setInputs(cardWith(3, 0, 0), false, QString());
    settleCompletion();
    ASSERT_EQ(world.committedReads, 1);
    ASSERT_TRUE(retrySetIn(clock, 400));
    clock.advance(std::chrono::milliseconds(200));
    // The new input arrives at 200 of the old retry's 400, and it starts a completion of its own
    // at once, which is the second read.
    second.setInputs(cardWith(5, 0, 0), false, QString());
    settleCompletion();
    EXPECT_EQ(world.committedReads, 2);
    // The old input's retry and the new one's.
    ASSERT_TRUE(processEventsWhile([&] { return clock.activeTimers() < 2; }, 10000));
    // Now the old retry falls due. It belongs to the earlier input, so it must not read.
    clock.advance(std::chrono::milliseconds(200));
    settleCompletion();
    EXPECT_EQ(world.committedReads, 2);
    // Here the new input's own 400 have passed, and its retry makes the third read.
    clock.advance(std::chrono::milliseconds(200));
    settleCompletion();
    EXPECT_EQ(world.committedReads, 3);
}

// A card of the work log follows its side's signals of the application; a
// card over the cards alone does not.
TEST(AiFileDiffBlock, AFollowingCardRedrawsInANewPaletteAndCompletesAgainInANewFolder)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    QTemporaryDir dir;
    FakeAiFileDiffWorld world;
    AiFileDiffBlockWidget following(AiFileDiffBlockWidget::FollowingTheApplication{}, world.cards());
    AiFileDiffBlockWidget alone(world.cards());
    // Both cards get preview lines so that each has a diff view whose palette can be compared
    // below.
    following.setInputs(cardWith(3, 0, 3), false, QString());
    alone.setInputs(cardWith(3, 0, 3), false, QString());
    settleCompletion();
    EXPECT_EQ(world.committedReads, 0) << "no project folder, nothing to complete from";

    world.folder = dir.path();
    // The folder is changed before the signal, since the card asks for it again when told. A
    // single read shows that only the following card reacted; the other would have added a second.
    Q_EMIT world.appChanges.projectFolderChanged();
    settleCompletion();
    EXPECT_EQ(world.committedReads, 1);

    world.palette = CodeEditorThemes::byId(CodeEditorThemeId::dracula);
    Q_EMIT world.appChanges.paletteChanged();
    ASSERT_NE(AiFileDiffBlockWidget::Testing::diffView(following), nullptr);
    ASSERT_NE(AiFileDiffBlockWidget::Testing::diffView(alone), nullptr);
    EXPECT_EQ(AiFileDiffBlockWidget::Testing::diffView(following)->options().palette.id, CodeEditorThemeId::dracula);
    // The card over the cards alone keeps the palette it was drawn with, even though the world now
    // gives another.
    EXPECT_EQ(AiFileDiffBlockWidget::Testing::diffView(alone)->options().palette.id, CodeEditorThemeId::orvane);
}

TEST(AiFileDiffBlock, ACompletedCardReplacesTheDumpAndNeverRetries)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("lib"));
    QFile file(dir.filePath(QStringLiteral("lib/main.dart")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("one\nTWO\nthree\n");
    file.close();
    FakeAiFileDiffWorld world;
    world.folder = dir.path();
    // The file on disk differs from the committed text in one line, two against TWO. The completed
    // diff is therefore +1 and -1, replacing the +3 the input claimed.
    world.committed.insert(QStringLiteral("lib/main.dart"), QStringLiteral("one\ntwo\nthree\n"));
    AiFileDiffBlockWidget block(world.cards());
    block.setInputs(cardWith(3, 0, 3), false, QString());
    settleCompletion();
    const QStringList completed{QStringLiteral("+1"), QStringLiteral("-1")};
    // The wait's result is ignored because the check below fails anyway if the badges never
    // change.
    processEventsWhile([&] { return AiFileDiffBlockWidget::Testing::badges(block) != completed; }, 10000);
    EXPECT_EQ(AiFileDiffBlockWidget::Testing::badges(block), completed);
    // Five seconds is well past the last possible retry at 2400 ms, so a retry left behind would
    // show up as a second read.
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(world.committedReads, 1);
}

TEST(AiEditedFiles, PillCountsTheChatFilesAndItsPopupOpensThemInPlace)
{
    FakeAiFileDiffWorld world;
    FakeEditedFilesSource source;
    QWidget window;
    window.resize(900, 700);
    // The window owns the pill and is declared after the source and the world, so the pill is gone
    // before the objects it reads from.
    auto* pill = new AiConversationEditedFilesWidget(source, world.neighbours(), &window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // With no edited files the pill hides itself. isHidden() is asked rather than isVisible(), as
    // it tells the pill's own state apart from that of its window.
    EXPECT_TRUE(pill->isHidden());

    source.set({QStringLiteral("lib/main.dart")});
    EXPECT_FALSE(pill->isHidden());
    EXPECT_EQ(pill->text(), QStringLiteral("1 changed file"));
    EXPECT_EQ(AiEditedFilesPopupPanel::subtitleText(1), QStringLiteral("1 file edited in this chat \u2014 click to open"));
    pill->placeIn(window.rect());
    // QRect's right() and bottom() are the last pixel inside, one less than the size: in a window
    // 900 wide the edge is 899, and the inset is taken from there.
    EXPECT_EQ(pill->geometry().right(), window.width() - 1 - AiConversationEditedFilesWidget::edgeInset);
    EXPECT_EQ(pill->geometry().bottom(), window.height() - 1 - AiConversationEditedFilesWidget::edgeInset);

    // Thirty files are meant to press against the popup's height limit, and they check the plural
    // wording too.
    QStringList many;
    for (int n = 0; n < 30; ++n)
        many.append(QStringLiteral("lib/src/file%1.dart").arg(n));
    source.set(many);
    EXPECT_EQ(pill->text(), QStringLiteral("30 changed files"));
    OrvaneModalRoute* route = pill->openPanel();
    ASSERT_NE(route, nullptr);
    drainEvents();
    EXPECT_EQ(route->content()->width(), AiConversationEditedFilesWidget::popupWidth);
    EXPECT_LE(route->content()->height(), AiConversationEditedFilesWidget::popupMaxHeight);
    auto* panel = route->content()->findChild<AiEditedFilesPopupPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->subtitle(), QStringLiteral("30 files edited in this chat \u2014 click to open"));

    // The open popup follows the list; a tap opens the file and leaves it open.
    source.set({QStringLiteral("lib/a.dart"), QStringLiteral("lib/b.dart")});
    EXPECT_EQ(panel->rowPaths(), (QStringList{QStringLiteral("lib/a.dart"), QStringLiteral("lib/b.dart")}));
    // Rows count from 0, so this taps lib/b.dart, the second path of the list that was set while
    // the popup was open.
    panel->tapRow(1);
    EXPECT_EQ(world.calls.last(), QStringLiteral("openFileInEditor lib/b.dart"));
    EXPECT_EQ(OrvaneModalRoute::topOf(&window), route);
    route->pop();
    drainEvents();
}

// The popup reads the source and the neighbours the pill was given: it closes
// when the pill goes (with the panel that made both), and a tap after that
// opens nothing.
TEST(AiEditedFiles, ThePopupClosesWithItsPill)
{
    FakeAiFileDiffWorld world;
    FakeEditedFilesSource source;
    QWidget window;
    window.resize(900, 700);
    auto* pill = new AiConversationEditedFilesWidget(source, world.neighbours(), &window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    source.set({QStringLiteral("lib/a.dart")});
    pill->placeIn(window.rect());
    // A QPointer, because removing the pill may delete the route as well, and a plain pointer
    // would then dangle.
    QPointer<OrvaneModalRoute> route = pill->openPanel();
    ASSERT_NE(route, nullptr);
    drainEvents();
    ASSERT_TRUE(route->isOpen());

    delete pill;
    drainEvents();
    // Both outcomes are accepted: the route already deleted, or still there but closed.
    EXPECT_TRUE(route.isNull() || !route->isOpen());
    EXPECT_NE(OrvaneModalRoute::topOf(&window), route.data());
    EXPECT_TRUE(world.callsNamed(QStringLiteral("openFileInEditor")).isEmpty());
}

TEST(AiEditedFiles, RowsNameTheFileAndItsFolder)
{
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    };
    // A file at the top has an empty folder label. In the last path the leading and the doubled
    // slash give empty parts, which are dropped, so the folder is plain "lib".
    for (const Case& c : {Case{"main.dart", "main.dart", ""}, Case{"lib/main.dart", "main.dart", "lib"},
                          Case{"lib/src/ui/home.dart", "home.dart", "lib/src/ui"},
                          Case{"/lib//main.dart", "main.dart", "lib"}}) {
        EXPECT_EQ(AiEditedFilePopupRow::fileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(AiEditedFilePopupRow::parentLabel(QString::fromUtf8(c.path)), QString::fromUtf8(c.folder)) << c.path;
    }
}
