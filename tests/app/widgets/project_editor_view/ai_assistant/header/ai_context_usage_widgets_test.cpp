/*
 * Checks the context usage chip, bar and panel and the codebase index panel against small
 * hand-built reports and two fake sources. Text, ordering and colour rules are called directly as
 * functions, while the widgets are built around the same data and asked for their texts and
 * buttons. The fakes write down each command they get as a string, so a test can compare what was
 * called and in which order. A changed state reaches a widget either through the source's changed
 * signal or by building a new panel. The header row's test is the one that needs a shown, active
 * window, because it opens a popup.
 */
#include "widgets/project_editor_view/ai_assistant/header/ai_codebase_index_widgets.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_context_usage_widgets.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/orvane_palette.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include "support/fake_clock.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The token count is added to opaque black, so segments with different counts also differ in
// colour; 85 tokens give 0xFF000055.
AiContextSegment segment(const char* id, int tokens)
{
    return {QString::fromLatin1(id), QStringLiteral("L-") + QString::fromLatin1(id), tokens, 0xFF000000u + tokens};
}

// The total leaves out the draft: conversation 300, subagents 50, system 100, skills 1 and any
// draft make 451. A budget of 0 stands for no limit.
AiContextUsageReport report(QList<AiContextSegment> segments, int budget, int outside = 0)
{
    AiContextUsageReport made;
    // The parameter is moved from here, so the loop below has to read made.segments.
    made.segments = std::move(segments);
    for (const AiContextSegment& s : made.segments)
        if (s.id != QLatin1String("draft"))
            made.totalTokens += s.tokens;
    made.budget = budget;
    made.outsideCount = outside;
    return made;
}

// Starts without a report and with the subagents hidden, so the panel falls back to
// usagePanelFallbackReport until a test sets shown.
class FakeUsage final : public AiContextUsageSource {
public:
    AiContextUsageChip chip;
    std::optional<AiContextUsageReport> shown;
    QSet<QString> hidden{QStringLiteral("subagents")};
    int excluded = 0;
    QStringList calls;
    QWidget* window = nullptr;

    AiContextUsageChip usageChip() const override { return chip; }
    std::optional<AiContextUsageReport> usageReport() const override { return shown; }
    QSet<QString> hiddenSegmentIds() const override { return hidden; }
    void ensureUsageChipFresh() override { calls << "fresh"; }
    AiContextUsageReport usagePanelFallbackReport() override
    {
        calls << "fallback";
        return ConversationContextHelper::emptyCursorUsageReport(64000);
    }
    int excludedMessageCount() const override { return excluded; }
    QCoro::Task<void> clearContextExclusions() override
    {
        // Looks for an open route at the moment of the call, so the recorded text itself proves
        // whether the popup had closed before. window must be set before this runs.
        bool open = false;
        for (OrvaneModalRoute* route : window->findChildren<OrvaneModalRoute*>())
            open = open || route->isOpen();
        calls << (open ? "clear while open" : "clear after close");
        co_return;
    }
};

class FakeIndex final : public AiCodebaseIndexSource {
public:
    AiCodebaseIndexState state;
    QStringList calls;
    AiCodebaseIndexState indexState() const override { return state; }
    void sync() override { calls << "sync"; }
    void deleteIndex() override { calls << "delete"; }
    void setAutoIndexEnabled(bool on) override { calls << QStringLiteral("auto:%1").arg(on); }
    void setRespectIgnoreFiles(bool on) override { calls << QStringLiteral("ignore:%1").arg(on); }
};

} // namespace

TEST(AiContextUsage, ChipLabelsColoursAndCompactNumbers)
{
    // The values are the limit, the dropped messages, the percentage and the used tokens. The
    // percentage is shown as given, not worked out from the other two.
    EXPECT_EQ(AiContextUsageTexts::chipLabel({128000, 0, 42, 12345}), QString::fromUtf8("42% \u00B7 ~12.3K / 128K"));
    EXPECT_EQ(AiContextUsageTexts::chipLabel({}), QString::fromUtf8("0% \u00B7 ~0 / 0"));
    // One decimal at most, and a trailing zero is dropped: 99950 is 99.95K, which rounds to 100.0
    // and reads "100K". Below 1000 the number stays as it is, and a negative one keeps its sign.
    for (const auto& [n, text] : QList<std::pair<qint64, QString>>{
             {999, "999"}, {1000, "1K"}, {1234, "1.2K"}, {99950, "100K"}, {128000, "128K"}, {-1500, "-1.5K"}})
        EXPECT_EQ(formatCompactNumber(n), text) << n;
    // Without a report the chip's own percentage decides, and the warning starts at exactly 85.
    EXPECT_FALSE(AiContextUsageTexts::chipWarns(std::nullopt, 84));
    EXPECT_TRUE(AiContextUsageTexts::chipWarns(std::nullopt, 85));
    // 84 % by the chip, but the report is at its limit.
    EXPECT_TRUE(AiContextUsageTexts::chipWarns(report({segment("conversation", 85)}, 100), 84));
}

TEST(AiContextUsage, RowsAndBarKeepTheirOrderHideIdsAndSkipAnEmptyDraft)
{
    const AiContextUsageReport r = report({segment("conversation", 300), segment("subagents", 50),
                                           segment("system", 100), segment("draft", 0), segment("rules", 0),
                                           segment("skills", 1)},
                                          1000);
    const QSet<QString> member{QStringLiteral("subagents")};
    QStringList rows;
    for (const AiContextSegment& s : AiContextUsageTexts::panelRows(r, member))
        rows << s.id;
    // The rows have an order of their own, not that of the report, where the conversation comes
    // first. "rules" stays with 0 tokens, but the empty draft gets no row.
    EXPECT_EQ(rows, QStringList({"system", "rules", "skills", "conversation"}));
    QStringList bar;
    for (const AiContextSegment& s : AiContextUsageTexts::barStretches(r, member))
        bar << s.id;
    // The bar keeps the report's order and leaves out segments with 0 tokens, so "rules" and the
    // draft are both missing.
    EXPECT_EQ(bar, QStringList({"conversation", "system", "skills"}));
    // With nothing hidden the subagents' 50 tokens join in, which makes four stretches.
    EXPECT_EQ(AiContextUsageTexts::barStretches(r, {}).size(), 4) << "an admin sees the subagents";

    AiContextUsageReport withDraft = r;
    withDraft.segments.append(segment("draft", 20));
    // A draft that has tokens does get a row, placed after the conversation.
    EXPECT_EQ(AiContextUsageTexts::panelRows(withDraft, member).last().id, "draft");

    // Used tokens: uncapped without a limit, capped at the limit.
    EXPECT_EQ(AiContextUsageTexts::usedTokens(report({segment("conversation", 5000)}, 0)), 5000);
    EXPECT_EQ(AiContextUsageTexts::usedTokens(report({segment("conversation", 5000)}, 4000)), 4000);
}

TEST(AiContextUsage, SegmentedBarTrackGapsTooltipsAndOneTokenStretches)
{
    // The only segment has 0 tokens, so there is no stretch to draw and the bar is a bare track.
    AiContextSegmentedBar empty(report({segment("system", 0)}, 100), {});
    EXPECT_TRUE(empty.isEmptyTrack());
    // Switched on first, since a bar at rest gives no tooltips anyway and the check would prove
    // nothing.
    empty.setInteractive(true);
    EXPECT_TRUE(empty.tooltipAt({5, 8}).isEmpty());

    QWidget host;
    auto* interactive = new AiInteractiveContextSegmentedBar(
        report({segment("conversation", 999), segment("rules", 1)}, 2000), {}, &host);
    interactive->resize(300, 16);
    AiContextSegmentedBar* bar = interactive->bar();
    // Sized by hand, because host is never shown and the boxes and tooltips depend on the bar's
    // width.
    bar->resize(300, 16);
    EXPECT_EQ(bar->gap(), 0.0);
    EXPECT_TRUE(bar->tooltipAt({10, 8}).isEmpty()) << "no tooltips at rest";
    interactive->setHovered(true);
    EXPECT_DOUBLE_EQ(bar->gap(), 2.4);
    const QList<QRectF> boxes = bar->stretchBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_GT(boxes[1].width(), 0.0) << "a 1-token stretch keeps weight 1";
    // QRectF's right() is left plus width, so this difference is the drawn gap itself. The
    // tolerance just covers floating-point error.
    EXPECT_NEAR(boxes[1].left() - boxes[0].right(), 2.4, 1e-9);
    EXPECT_EQ(bar->tooltipAt({10, 8}), "Context usage: L-conversation");
    interactive->setHovered(false);
    EXPECT_EQ(bar->gap(), 0.0);
}

TEST(AiContextUsage, PanelTextsWarningsAndIncludeAll)
{
    const QString note85 = QStringLiteral("Near the 1K token limit. Older chat will auto-summarize before the next send.");
    // 850 of 1000 is exactly 85%, the first value with the note; 840 below is 84% and has none.
    AiContextUsagePanel atLimit(report({segment("conversation", 850)}, 1000), 0, {}, {}, {});
    EXPECT_TRUE(atLimit.texts().contains("85% full"));
    EXPECT_TRUE(atLimit.texts().contains(note85));
    // The second argument is the number of excluded messages. With 0 there is nothing to include
    // again, so the button is null.
    EXPECT_EQ(atLimit.includeAllButton(), nullptr);

    AiContextUsagePanel below(report({segment("conversation", 840)}, 1000), 0, {}, {}, {});
    EXPECT_FALSE(below.texts().contains(note85));

    // 2010 tokens against a limit of 1000: both the percentage and the used count are capped,
    // giving "100% full" and "~1K / 1K tokens". The 3 outside messages give the compacted line,
    // the 2 excluded ones the button.
    AiContextUsagePanel full(report({segment("summarized", 10), segment("conversation", 2000)}, 1000, 3), 2, {}, {},
                             {});
    const QStringList texts = full.texts();
    EXPECT_TRUE(texts.contains("100% full"));
    EXPECT_TRUE(texts.contains("~1K / 1K tokens"));
    EXPECT_TRUE(texts.contains("3 older message(s) compacted into conversation summary"));
    EXPECT_TRUE(texts.contains(
        "Context is full. Older chat is auto-summarized so usage stays within 1K tokens."));
    ASSERT_NE(full.includeAllButton(), nullptr);

    // Without a limit there is nothing to divide by, so the panel says "0% full" although 10
    // tokens are in use.
    AiContextUsageReport lastRun = report({segment("conversation", 10)}, 0);
    lastRun.cursorReportedUsage = AiCursorUsage{100, 0, 0, 20, 0};
    const QStringList noLimit = AiContextUsagePanel(lastRun, 0, {}, {}, {}).texts();
    EXPECT_TRUE(noLimit.contains("0% full"));
    EXPECT_TRUE(noLimit.contains("Last run"));
    EXPECT_TRUE(noLimit.contains("Input"));
    // A count of 0 gets no line, so "Output" is missing, while the total 120 is 100 plus 20.
    EXPECT_FALSE(noLimit.contains("Output"));
    EXPECT_TRUE(noLimit.contains("120"));
}

TEST(AiContextUsage, HeaderRowOpensThePanelAndIncludeAllClosesItFirst)
{
    // Both fakes are declared before the window and so outlive the header row that listens to
    // them.
    FakeUsage usage;
    FakeIndex index;
    QWidget window;
    usage.window = &window;
    window.resize(500, 600);
    auto* column = new QVBoxLayout(&window);
    auto* row = new AiUsageChipHeaderSection(usage, index);
    column->addWidget(row);
    column->addStretch(1);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    drainEvents();
    EXPECT_EQ(row->usageChip()->label(), QString::fromUtf8("0% \u00B7 ~0 / 0"));
    EXPECT_EQ(row->usageChip()->segmentedBar(), nullptr) << "a plain bar without a report";
    EXPECT_TRUE(row->droppedLine().isEmpty());
    // Limit 1000, 3 messages dropped, 90%, 900 tokens. The 3 give the line under the chip, and 90
    // is past the warning limit of 85.
    usage.chip = {1000, 3, 90, 900};
    Q_EMIT usage.changed();
    // Checked right after the signal without running events, so the row has to update within the
    // emit.
    EXPECT_EQ(row->droppedLine(), "3 older message(s) outside context window");
    EXPECT_TRUE(row->usageChip()->warns());

    usage.excluded = 2;
    // Started but not awaited, because the test still has to click inside the panel while it is
    // open.
    GuardedScope::start(row->openUsagePanel());
    drainEvents();
    // The refresh comes before the report is read. No report is set, so the fallback is asked for
    // as well.
    EXPECT_EQ(usage.calls, QStringList({"fresh", "fallback"}));
    auto* panel = window.findChild<AiContextUsagePanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->includeAllButton(), nullptr);
    static_cast<QPushButton*>(panel->includeAllButton())->click();
    drainEvents();
    // The fake noted this while it was called: the popup had to be closed before the exclusions
    // were cleared.
    EXPECT_EQ(usage.calls.last(), "clear after close");
}

TEST(AiCodebaseIndex, RingSyncedLabelsAndButtonsByPhase)
{
    using P = CodebaseIndexPhase;
    // Idle has two colours: with 100 as the second value it counts as a success, with 0 it is
    // muted.
    EXPECT_EQ(AiCodebaseIndexTexts::stateColor(P::idle, 100), OrvanePalette::success);
    EXPECT_EQ(AiCodebaseIndexTexts::stateColor(P::indexing, 8), OrvanePalette::secondary);
    EXPECT_EQ(AiCodebaseIndexTexts::stateColor(P::error, 0), OrvanePalette::danger);
    EXPECT_EQ(AiCodebaseIndexTexts::stateColor(P::idle, 0), OrvanePalette::textMuted);

    const QDateTime now(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
    struct Case {
        qint64 secondsAgo;
        const char* text;
    };
    // A sync time 30 seconds in the future still reads "just now". Units are cut, not rounded:
    // 3599 seconds are 59 minutes. Hours are the largest unit, so three days read as 72h.
    for (const Case& c : {Case{-30, "Synced just now"}, Case{59, "Synced just now"}, Case{60, "Synced 1m ago"},
                          Case{3599, "Synced 59m ago"}, Case{3600, "Synced 1h ago"}, Case{3 * 86400, "Synced 72h ago"}})
        EXPECT_EQ(AiCodebaseIndexTexts::formatSynced(now.addSecs(-c.secondsAgo), now), c.text) << c.secondsAgo;
    // A symbol count of 0 is left out instead of being shown as "0 symbols".
    EXPECT_EQ(AiCodebaseIndexTexts::readyLabel(120, 0), "120 files");
    EXPECT_EQ(AiCodebaseIndexTexts::readyLabel(120, 3400), QString::fromUtf8("120 files \u00B7 3400 symbols"));

    FakeIndex index;
    // With no message from the source, the error phase has to show its general text "Indexing
    // failed".
    index.state.errorMessage = std::nullopt;
    for (const P phase : {P::idle, P::indexing, P::ready, P::error}) {
        index.state.phase = phase;
        // Built anew for each phase, so every round reads the state from the start.
        AiCodebaseIndexPanel panel(index, {});
        // Both buttons are blocked just while indexing runs; after an error they work, so the user
        // can try again or delete the index.
        const bool enabled = phase != P::indexing;
        EXPECT_EQ(panel.syncButton()->isEnabled(), enabled) << int(phase);
        EXPECT_EQ(panel.deleteButton()->isEnabled(), enabled) << int(phase);
        if (phase == P::error) {
            EXPECT_TRUE(panel.texts().contains("Indexing failed"));
        }
        if (phase == P::idle) {
            EXPECT_TRUE(panel.texts().contains("0 files"));
        }
    }
    index.state.phase = P::ready;
    AiCodebaseIndexPanel panel(index, {});
    static_cast<QPushButton*>(panel.syncButton())->click();
    static_cast<QPushButton*>(panel.deleteButton())->click();
    // Each click reaches the source directly, without events being drained in between.
    EXPECT_EQ(index.calls, QStringList({"sync", "delete"}));
    // contains() on a string list compares whole entries, so this looks for a line that is exactly
    // "shop".
    EXPECT_FALSE(panel.texts().contains("shop")) << "no project line without a workspace root";
    index.state.workspaceRoot = QStringLiteral("/work/shop");
    // Without a project name the last folder of the workspace root serves as the name:
    // "/work/shop" gives "shop". A project name, once set, is shown as it is.
    EXPECT_TRUE(AiCodebaseIndexPanel(index, {}).texts().contains("shop"));
    index.state.projectName = QStringLiteral("Shop App");
    EXPECT_TRUE(AiCodebaseIndexPanel(index, {}).texts().contains("Shop App"));
}
