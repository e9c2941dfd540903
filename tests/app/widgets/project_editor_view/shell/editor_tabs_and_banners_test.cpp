/*
 * Drives the open-file tab strip, the binary-file placeholder and the analysis retry banner as
 * real widgets and checks what they report. Nothing waits for real time: frames advance when a
 * test pumps them, drainEvents runs the queued Qt work, and a scroll animation is moved straight
 * to its end. The strip tests call setTabs repeatedly on one strip, because whether it scrolls
 * depends on how the new paths and selection differ from the previous ones.
 */
#include "widgets/project_editor_view/editor/development_editor_panels.h"
#include "widgets/project_editor_view/editor/open_file_tab_strip.h"

#include "services/scrivel/frame_scheduler.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/temp_tree.h"
#include "model/ai/ai_path_display_helper.h"
#include "widgets/common/ide/ide_reorderable_horizontal_strip.h"

#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList textsOf(const QList<OpenFileTabLabel>& labels)
{
    QStringList texts;
    for (const auto& label : labels)
        texts << label.text;
    return texts;
}

// The callbacks capture this, so a fixture has to stay where it was built. The strip comes last so
// that the lists it writes to are constructed before it and destroyed after it.
struct StripFixture {
    QStringList selects;
    QList<std::pair<int, int>> reorders;
    OpenFileTabStrip strip{{[this](const QString& p) { selects << p; }, {},
                            [this](int from, int to) { reorders.append({from, to}); }}};
};

QStringList manyPaths(int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << QStringLiteral("lib/screen_number_%1.dart").arg(i);
    return paths;
}

} // namespace

TEST(OpenFileTabStrip, LabelsAreUniqueTailsAndSpecialTabsKeepTheirOwn)
{
    const QStringList paths{"lib/a/main.dart", "lib/b/main.dart", "lib/util.dart", "__orvane_preview_performance__",
                            "__orvane_chat_mermaid__/diagram-3.mmd", "app/(auth)/login/page.tsx"};
    // Only clashing names grow: the two main.dart files take their parent folder, while util.dart
    // and page.tsx are unique here and stay bare.
    const auto labels = OpenFileTabStrip::tabLabels(paths);
    EXPECT_EQ(textsOf(labels), (QStringList{"a/main.dart", "b/main.dart", "util.dart", "Performance", "diagram-3",
                                           "page.tsx"}));
    EXPECT_EQ(labels[3].iconName, "speed");
    EXPECT_EQ(textsOf(OpenFileTabStrip::tabLabels({"lib/main.dart"})), QStringList{"main.dart"});
    // The shared tail is removed step by step: page.tsx and login/page.tsx match both paths, so
    // the label needs a third segment, (auth), to differ.
    EXPECT_EQ(AiPathDisplayHelper::uniqueAmong(u"app/(auth)/login/page.tsx", {"app/(shop)/login/page.tsx"}),
              "(auth)/login/page.tsx");
}

TEST(OpenFileTabStrip, RevealsTheSelectedTabAfterTheNextFrameAndNeverOnAReorder)
{
    ManualFrameScheduler frames;
    StripFixture f;
    f.strip.resize(400, OpenFileTabStrip::height);
    const QStringList paths = manyPaths(12);
    f.strip.setTabs(paths, paths.first());
    f.strip.show();
    drainEvents();
    QScrollBar* bar = f.strip.strip()->scrollBar();
    // Without tabs wider than the 400 px strip there would be nothing to scroll, and the checks
    // below would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(f.strip.revealAttempts(), -1); // the first display does not scroll

    // Selecting the last tab scrolls forward once the frame has ended.
    f.strip.setTabs(paths, paths.last());
    // The reveal is now pending but has not tried yet; -1 above meant that none had been
    // requested.
    EXPECT_EQ(f.strip.revealAttempts(), 0);
    frames.pumpFrames(1);
    drainEvents();
    EXPECT_EQ(f.strip.revealAttempts(), 1);
    QPropertyAnimation* animation = f.strip.revealAnimation();
    EXPECT_EQ(animation->duration(), 280);
    EXPECT_EQ(animation->endValue().toInt(), bar->maximum());
    // Jumping to the end time applies the end value to the scroll bar at once, so the geometry can
    // be checked without waiting 280 ms.
    animation->setCurrentTime(animation->duration());
    const QWidget* viewport = f.strip.strip()->scrollArea()->viewport();
    const QWidget* last = f.strip.tabFor(paths.last());
    EXPECT_EQ(last->mapTo(viewport, QPoint(last->width(), 0)).x(), viewport->width()); // fully in view

    // A tab left of the view is scrolled back into it.
    f.strip.setTabs(paths, paths.first());
    frames.pumpFrames(1);
    drainEvents();
    EXPECT_EQ(animation->endValue().toInt(), 0);
    animation->setCurrentTime(animation->duration());
    EXPECT_EQ(bar->value(), 0);

    // A reorder (same paths, same selection) schedules nothing.
    QStringList reordered = paths;
    reordered.move(3, 5);
    f.strip.setTabs(reordered, paths.first());
    // The count starts over with each reveal: it is 1 from the scroll back to the first tab, not
    // 2, and the reorder leaves it alone.
    EXPECT_EQ(f.strip.revealAttempts(), 1);
    EXPECT_EQ(frames.pendingCallbacks(), 0);
}

TEST(OpenFileTabStrip, GivesUpAfterSeventeenFramesWhenTheTabNeverShows)
{
    ManualFrameScheduler frames;
    StripFixture f;
    f.strip.setTabs({"lib/a.dart"}, QStringLiteral("lib/a.dart"));
    // The first setTabs call is a first display, which requests no reveal, so a second call with a
    // new selection is needed to start one.
    f.strip.setTabs({"lib/a.dart", "lib/b.dart"}, QStringLiteral("lib/b.dart")); // never shown
    // More frames than the limit are pumped, so a reveal that kept rescheduling itself would still
    // have a callback pending afterwards.
    frames.pumpFrames(30);
    EXPECT_EQ(f.strip.revealAttempts(), OpenFileTabStrip::maxRevealAttempts);
    EXPECT_EQ(frames.pendingCallbacks(), 0);
}

TEST(EditorAreaPanels, BinarySizeTextAndPlaceholderWithoutAFileOnDisk)
{
    struct Case {
        qint64 bytes;
        const char* text;
    };
    // The unit is chosen from the byte count before rounding: 1048575 is below 1048576, so it
    // stays in KB, and 1023.999 is then printed as 1024.0.
    for (const Case& c : {Case{0, "0 B"}, Case{1023, "1023 B"}, Case{1024, "1.0 KB"}, Case{1048575, "1024.0 KB"},
                          Case{1048576, "1.0 MB"}, Case{5 * 1048576 + 524288, "5.5 MB"}})
        EXPECT_EQ(BinaryAssetEditorPlaceholder::sizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;

    QTemporaryDir root;
    writeTreeFile(root.filePath("assets/font.ttf"), QByteArray(1024, 'x'));
    EXPECT_EQ(BinaryAssetEditorPlaceholder("assets/font.ttf", root.path()).sizeLine(), "1.0 KB");
    // Known to the assistant but not on disk, or no folder: name and note only.
    BinaryAssetEditorPlaceholder missing("assets/missing.zip", root.path());
    EXPECT_EQ(missing.fileName(), "missing.zip");
    EXPECT_TRUE(missing.sizeLine().isEmpty());
    EXPECT_TRUE(BinaryAssetEditorPlaceholder("assets/font.ttf", std::nullopt).sizeLine().isEmpty());
    // A path that leaves the project shows no size of an outside file.
    writeTreeFile(root.filePath("outside.bin"), "abc");
    // The file does exist one level above the given root, so the empty size comes from the path
    // leaving the root and not from a missing file.
    EXPECT_TRUE(BinaryAssetEditorPlaceholder("../outside.bin", root.filePath("assets")).sizeLine().isEmpty());
}

TEST(EditorAreaPanels, RetryBannerDisablesItsButtonWhileARetryRuns)
{
    PendingResult<bool> attach;
    int attaches = 0;
    // The task stays suspended until the test completes attach, which holds the banner in its
    // retrying state while the button is checked.
    auto retry = [&]() -> QCoro::Task<void> {
        ++attaches;
        auto waiting = attach.get();
        co_await waiting;
    };
    EditorAnalysisRetryBanner banner(EditorLanguageStatus::serverFailed, true, retry);
    EXPECT_EQ(banner.message(), "Language server failed to start. Retry analysis or check your SDK.");
    QPushButton* button = banner.retryButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Retry analysis");

    button->click();
    drainEvents();
    EXPECT_EQ(attaches, 1);
    EXPECT_TRUE(banner.isRetrying());
    EXPECT_FALSE(button->isEnabled());
    button->click(); // ignored: disabled while the first retry runs
    EXPECT_EQ(attaches, 1);

    attach.complete(true);
    drainEvents();
    EXPECT_FALSE(banner.isRetrying());
    EXPECT_TRUE(button->isEnabled());

    EXPECT_EQ(EditorAnalysisRetryBanner(EditorLanguageStatus::noRoot, true, retry).message(),
              "Project sources are not on disk yet. Analysis will start when the export is ready.");
    // No project selected: the banner is empty whatever the status.
    EditorAnalysisRetryBanner empty(EditorLanguageStatus::serverFailed, false, retry);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.retryButton(), nullptr);
}
