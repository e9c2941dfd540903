/*
 * Drives the performance view with scripted memory readings and a fake clock, so each chart value
 * and text is exact. The session asks the stats source for readings while the clock is moved by
 * hand, and the view turns them into overview texts, cards and an error box. The fake clock's
 * scope is created before the session and the view, and so outlives both.
 */
#include "widgets/preview/ide_build_performance_view_widget.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using View = IdeBuildPerformanceViewWidget;

namespace {

// Answers each reading with the next memory value of its list.
class ScriptedBuildStats final : public PreviewBuildStatsSource {
public:
    QList<double> memory;
    QCoro::Task<std::optional<PreviewBuildProcessStats>> readTree(std::optional<QString>, qint64) override
    {
        // Each reading uses up one value. An empty list answers nullopt, which stands for no
        // reading rather than a reading of zero.
        if (memory.isEmpty())
            co_return std::nullopt;
        co_return PreviewBuildProcessStats{memory.takeFirst(), 4.0};
    }
};

} // namespace

TEST(BuildPerformanceView, ElapsedAndSampleRateTexts)
{
    struct Row {
        qint64 ms;
        QString elapsed;
    };
    // Tenths are cut, not rounded: 59960 ms gives 59.9s, never 60.0s. From one minute on, the
    // tenths are dropped.
    for (const Row& row : QList<Row>{{400, "0.4s"}, {12340, "12.3s"}, {59960, "59.9s"}, {61000, "1m 1s"}, {187000, "3m 7s"}})
        EXPECT_EQ(View::formatElapsed(std::chrono::milliseconds(row.ms)), row.elapsed) << row.ms;
    // The rate divides by whole seconds: 2500 ms counts as 2, so 3 / 2 = 1.5, where 3 / 2.5 would
    // give 1.2.
    EXPECT_EQ(View::sampleRateText(3, 2500ms), QStringLiteral("1.5 /s"));
    EXPECT_EQ(View::sampleRateText(0, 900ms), QStringLiteral("— /s"));
}

TEST(BuildPerformanceView, AnEmptySessionShowsNoSamplesOnEveryCard)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    ControllerPreviewPerformance session(std::make_shared<ScriptedBuildStats>());
    View view(session);
    ASSERT_EQ(view.cards().size(), 8);
    for (IdePerformanceSparklineWidget* card : view.cards()) {
        const QString expected = card->config().title == QStringLiteral("CPU (BUILD)") ? QStringLiteral("No CPU samples yet")
                                                                                       : QStringLiteral("No samples yet");
        EXPECT_EQ(card->shownSubtitle(), expected) << card->config().title.toStdString();
    }
    EXPECT_EQ(view.overviewValues().first(), QStringLiteral("0"));
    EXPECT_EQ(view.phaseText(), QStringLiteral("Idle"));
    EXPECT_EQ(view.titleText(), QStringLiteral("Preview performance"));
    EXPECT_FALSE(view.showsError());
}

TEST(BuildPerformanceView, ALiveSessionChartsItsSamplesAndAFailureShowsTheErrorBox)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    auto stats = std::make_shared<ScriptedBuildStats>();
    stats->memory = {100, 110, 130};
    ControllerPreviewPerformance session(stats);
    View view(session);
    view.resize(900, 700);
    session.beginSession(PreviewTargetPlatform::chrome, QStringLiteral("/tmp/project"));
    session.attachBuildProcess(4242); // one reading at once
    // With the reading at attach, the two one-second steps use up all three scripted values.
    clock.advance(1000ms);
    clock.advance(1000ms);
    clock.advance(50ms); // the deferred notification
    EXPECT_EQ(view.titleText(), QStringLiteral("Preview running"));
    EXPECT_EQ(view.phaseText(), QStringLiteral("Preparing"));
    EXPECT_EQ(view.overviewValues(),
              (QStringList{QStringLiteral("3"), QStringLiteral("1.5 /s"), QStringLiteral("3s max"),
                           QStringLiteral("Fixed height")}));
    const IdePerformanceSparklineWidget* ram = view.cards().at(3);
    EXPECT_EQ(ram->config().title, QStringLiteral("BUILD RAM"));
    EXPECT_EQ(ram->config().values, (QList<double>{100, 110, 130}));
    EXPECT_EQ(ram->shownValue(), QStringLiteral("130.0"));
    // The delta card charts the differences between neighbouring readings, 110 - 100 = 10 and 130
    // - 110 = 20, so it has one value fewer than the RAM card.
    const IdePerformanceSparklineWidget* delta = view.cards().at(4);
    EXPECT_EQ(delta->config().values, (QList<double>{10, 20}));
    EXPECT_EQ(delta->shownValue(), QStringLiteral("20.00"));
    EXPECT_EQ(delta->config().startTime, session.startedAt());

    session.endSession(QStringLiteral("Compilation failed: lib/main.dart:3"));
    EXPECT_EQ(view.phaseText(), QStringLiteral("Failed"));
    EXPECT_EQ(view.titleText(), QStringLiteral("Preview performance"));
    EXPECT_TRUE(view.showsError());
    EXPECT_EQ(view.errorText(), QStringLiteral("Compilation failed: lib/main.dart:3"));
    // Nothing is compared here; the call makes the view paint itself once with the error box
    // showing.
    view.grab();
}
