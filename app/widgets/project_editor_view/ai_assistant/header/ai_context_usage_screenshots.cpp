/*
 * Builds three sample pages of the usage chip row from fixed data, so that the row and its two
 * panels can be pictured without a running assistant or index. Two stub sources take the place of
 * the controllers, and one page builder puts the real header section on top of them. The two panel
 * views then open their popup from a timer, once the page has been handed back.
 */
#include "widgets/project_editor_view/ai_assistant/header/ai_context_usage_screenshots.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_codebase_index_widgets.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_context_usage_widgets.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

AiContextUsageReport sampleReport(bool nearLimit)
{
    // The helper supplies the segments and the loop below only sets their counts by id, so an id
    // that the report lacks is skipped silently.
    AiContextUsageReport report = ConversationContextHelper::emptyCursorUsageReport(128000);
    const QList<std::pair<const char*, int>> tokens{
        {"system", 6200}, {"toolDefinitions", 9100}, {"rules", 1800}, {"skills", 4300},
        {"mcp", 2600}, {"subagents", 900}, {"summarized", 0}, {"conversation", nearLimit ? 88000 : 54000}};
    for (AiContextSegment& segment : report.segments)
        for (const auto& [id, count] : tokens)
            if (segment.id == QLatin1String(id))
                segment.tokens = count;
    // The total is summed again because the counts were changed after the report was made; draft
    // text stays out of it. The plain sample gives 78900 of 128000 tokens, about 62 %. The
    // near-limit one gives 112900, about 88 %, which is past the chip's warning threshold of 85.
    report.totalTokens = 0;
    for (const AiContextSegment& segment : std::as_const(report.segments))
        if (segment.id != QLatin1String("draft"))
            report.totalTokens += segment.tokens;
    if (nearLimit)
        report.cursorReportedUsage = AiCursorUsage{41000, 2300, 18000, 1200, 900};
    return report;
}

class SampleUsage final : public AiContextUsageSource {
public:
    bool nearLimit = false;
    AiContextUsageChip usageChip() const override
    {
        const AiContextUsageReport report = sampleReport(nearLimit);
        AiContextUsageChip chip = AiContextUsageChip::fromReport(report);
        // A count above zero makes the section show its line about dropped messages.
        chip.droppedMessageCount = 2;
        return chip;
    }
    std::optional<AiContextUsageReport> usageReport() const override { return sampleReport(nearLimit); }
    QSet<QString> hiddenSegmentIds() const override { return {}; }
    void ensureUsageChipFresh() override {}
    AiContextUsageReport usagePanelFallbackReport() override { return sampleReport(nearLimit); }
    int excludedMessageCount() const override { return nearLimit ? 3 : 0; }
    QCoro::Task<void> clearContextExclusions() override { co_return; }
};

class SampleIndex final : public AiCodebaseIndexSource {
public:
    AiCodebaseIndexState indexState() const override
    {
        AiCodebaseIndexState state;
        state.phase = CodebaseIndexPhase::ready;
        state.percentComplete = 100;
        state.workspaceRoot = QStringLiteral("/home/sam/projects/harbour-shop");
        // Counted back from the current time, so the sync is seven minutes old whenever the
        // picture is taken.
        state.lastSynced = QDateTime::currentDateTimeUtc().addSecs(-7 * 60);
        state.fileCount = 214;
        state.symbolCount = 3400;
        state.statusLabel = QStringLiteral("214 files indexed");
        state.runtimeVersionLabel = QStringLiteral("AI runtime v2.0.17");
        state.projectName = QStringLiteral("Harbour Shop");
        return state;
    }
    void sync() override {}
    void deleteIndex() override {}
    void setAutoIndexEnabled(bool) override {}
    void setRespectIgnoreFiles(bool) override {}
};

// The section and its index chip work on references to the sources, so both are made children of
// the page and live as long as it does. `made` must not be null: the section goes out through it,
// for callers that open a panel.
QWidget* usagePage(bool nearLimit, AiUsageChipHeaderSection** made)
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    page->setPalette(palette);
    auto* usage = new SampleUsage;
    usage->nearLimit = nearLimit;
    usage->setParent(page);
    auto* index = new SampleIndex;
    index->setParent(page);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(page);
    panel->setFixedWidth(440);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 40, 0, 0);
    auto* section = new AiUsageChipHeaderSection(*usage, *index, panel);
    column->addWidget(section);
    column->addStretch(1);
    row->addWidget(panel);
    row->addStretch(1);
    *made = section;
    return page;
}

QWidget* rowView(QMainWindow*)
{
    AiUsageChipHeaderSection* section = nullptr;
    return usagePage(false, &section);
}

QWidget* panelView(QMainWindow*)
{
    AiUsageChipHeaderSection* section = nullptr;
    QWidget* made = usagePage(true, &section);
    // The page is not shown yet at this point, so opening waits for the event loop. With the
    // section as the timer's context, the call is dropped if the page is deleted within the 50 ms.
    QTimer::singleShot(50, section, [section] { GuardedScope::start(section->openUsagePanel()); });
    return made;
}

QWidget* indexView(QMainWindow*)
{
    AiUsageChipHeaderSection* section = nullptr;
    QWidget* made = usagePage(false, &section);
    QTimer::singleShot(50, section, [section] { GuardedScope::start(section->indexChip()->openPanel()); });
    return made;
}

} // namespace

ScreenshotViews aiContextUsageScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("ai-context-usage-row"), rowView);
    views.emplaceBack(QStringLiteral("ai-context-usage-panel"), panelView);
    views.emplaceBack(QStringLiteral("ai-codebase-index-panel"), indexView);
    return views;
}
