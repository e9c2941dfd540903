/*
 * Tests the editor's bottom panel, from plain functions up to real mouse clicks: tab badges,
 * folding and tab choice, the limits of its height, how log text is split, coloured and scrolled,
 * how an issue opens its file, and the texts of the language chip. The panel and the problem list
 * work on controllers from one app container, so the problems test closes the open files first and
 * last. Work that widgets put off is brought in with drainEvents() before its result is checked.
 */
#include "controller/app_controllers/app_controllers.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/ide_terminal_controller/controller_ide_terminal.h"
#include "controller/project_controller/controller_project.h"
#include "infra/theme_helper/orvane_palette.h"
#include "services/ide/ide_terminal_colors.h"
#include "widgets/project_editor_view/bottom_panel/editor_language_status_chip.h"
#include "widgets/project_editor_view/bottom_panel/ide_bottom_panel_widget.h"
#include "widgets/project_editor_view/bottom_panel/ide_log_output_view.h"
#include "widgets/project_editor_view/bottom_panel/preview_logs_panel.h"
#include "widgets/project_editor_view/bottom_panel/problems_panel_widget.h"
#include "widgets/preview/preview_url_with_copy.h"
#include "widgets/common/dialog/dialog_close_button.h"

#include "support/fake_clock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

CodeIssue issue(CodeIssueType type, const QString& file = QStringLiteral("lib/a.dart"), int line = 3)
{
    return {file, line, 2, QStringLiteral("Something is off"), type};
}

// Gives the errors first, then the warnings, then the infos; a count of 0 adds nothing.
QList<CodeIssue> issues(int errors, int warnings, int infos)
{
    QList<CodeIssue> list;
    for (int i = 0; i < errors; ++i)
        list.append(issue(CodeIssueType::error));
    for (int i = 0; i < warnings; ++i)
        list.append(issue(CodeIssueType::warning));
    for (int i = 0; i < infos; ++i)
        list.append(issue(CodeIssueType::info));
    return list;
}

ControllerIdeSession& session()
{
    return appContainer().read(ideSessionController);
}

void closeAllTabs()
{
    // Loops over a list of its own, because closeFile() changes the session's open files while the
    // loop runs.
    for (const QString& path : QStringList(session().openFilePaths()))
        session().closeFile(path);
}

// Owns a shown panel and records each report of its expanded state in `told`. The handler keeps a
// pointer to this object, so a Panel must stay where it was made.
struct Panel {
    QList<bool> told;
    std::unique_ptr<IdeBottomPanelWidget> widget;

    Panel(IdeBottomPanelWidget::Config config, bool expanded, IdeBottomPanelTab tab)
        : widget(std::make_unique<IdeBottomPanelWidget>(std::move(config), expanded, tab, session(),
                                                        appContainer().read(editorLanguageController),
                                                        appContainer().read(projectController),
                                                        appContainer().read(ideTerminalController)))
    {
        // Connected before the panel is shown and events run, so that the report after the first
        // frame is recorded too.
        QObject::connect(widget.get(), &IdeBottomPanelWidget::expandedChanged, [this](bool e) { told.append(e); });
        widget->resize(800, 300);
        widget->show();
        drainEvents();
    }
    IdeBottomPanelWidget* operator->() const { return widget.get(); }
};

} // namespace

TEST(IdeBottomPanel, BadgesCountErrorsAndAllIssuesInTheirColours)
{
    const std::optional<QColor> orange = OrvanePalette::primary.toQColor();
    const std::optional<QColor> amber = OrvanePalette::secondary.toQColor();
    struct Case {
        QList<CodeIssue> issues;
        int errors;
        std::optional<QColor> errorsColour;
        int all;
        std::optional<QColor> allColour;
    };
    // The badge of all issues takes the colour of the worst kind: orange with an error, amber with
    // warnings at most, none for infos alone. Its number counts every kind, 3 + 5 + 2 = 10 in the
    // first case, while the errors badge counts 3.
    const QList<Case> cases{
        {issues(3, 5, 2), 3, orange, 10, orange},
        {issues(0, 5, 0), 0, std::nullopt, 5, amber},
        {issues(0, 0, 2), 0, std::nullopt, 2, std::nullopt},
        {{}, 0, std::nullopt, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto tabs = IdeBottomPanelWidget::tabsFor(c.issues, false);
        ASSERT_EQ(tabs.size(), 3);
        EXPECT_EQ(tabs[0].label, "ERRORS");
        EXPECT_EQ(tabs[0].count, c.errors);
        EXPECT_EQ(tabs[0].badgeColour, c.errorsColour);
        EXPECT_EQ(tabs[1].label, "ANALYZER");
        EXPECT_EQ(tabs[1].count, c.all);
        EXPECT_EQ(tabs[1].badgeColour, c.allColour);
        EXPECT_EQ(tabs[2].label, "TERMINAL");
        EXPECT_EQ(tabs[2].count, 0);
    }
    // Preview mode puts the build log behind the three usual tabs, so their positions stay the
    // same.
    const auto preview = IdeBottomPanelWidget::tabsFor({}, true);
    ASSERT_EQ(preview.size(), 4);
    EXPECT_EQ(preview[3].label, "BUILD LOG");
}

TEST(IdeBottomPanel, TabsExpandTheCollapsedPanelAndModesSelectTheirTab)
{
    Panel panel({issues(1, 1, 0), false, {}}, false, IdeBottomPanelTab::errors);
    EXPECT_EQ(panel.told, QList<bool>{false}); // once after the first frame
    EXPECT_FALSE(panel->isTabDrawnActive(IdeBottomPanelTab::errors)); // collapsed: none active
    EXPECT_EQ(panel->toggleButton()->toolTip(), "Expand panel");
    // The helper asked for a height of 300, but a collapsed panel keeps to the height of its bar.
    EXPECT_EQ(panel->height(), IdeBottomPanelWidget::barHeight);

    // A single click does both: it selects the analyzer and opens the collapsed panel, which adds
    // the second report.
    QTest::mouseClick(panel->tabButton(IdeBottomPanelTab::analyzer), Qt::LeftButton);
    EXPECT_TRUE(panel->isExpanded());
    EXPECT_TRUE(panel->isTabDrawnActive(IdeBottomPanelTab::analyzer));
    EXPECT_EQ(panel.told, (QList<bool>{false, true}));
    EXPECT_EQ(panel->toggleButton()->toolTip(), "Collapse panel");
    // One error and one warning were given: the analyzer lists both, the errors tab only the
    // error.
    EXPECT_EQ(panel->analyzerPanel()->issues().size(), 2);
    EXPECT_EQ(panel->errorsPanel()->issues().size(), 1);

    // A reveal request in workspace mode changes nothing; entering preview
    // mode selects the build log; leaving it falls back to the errors.
    panel->revealBuildLog();
    EXPECT_EQ(panel->activeTab(), IdeBottomPanelTab::analyzer);
    // Collapsed first, so that the check after the next call shows that entering preview mode also
    // opens the panel.
    panel->setExpanded(false);
    panel->setConfig({{}, true, "Building\u2026"});
    EXPECT_EQ(panel->activeTab(), IdeBottomPanelTab::logs);
    EXPECT_TRUE(panel->isExpanded());
    ASSERT_TRUE(panel->tabButton(IdeBottomPanelTab::logs));
    // The active build log tab goes away with preview mode, so another tab has to become active;
    // its button is null from here on.
    panel->setConfig({{}, false, {}});
    EXPECT_EQ(panel->activeTab(), IdeBottomPanelTab::errors);
    EXPECT_FALSE(panel->tabButton(IdeBottomPanelTab::logs));
    EXPECT_EQ(panel->errorsPanel()->emptyText(), "No errors.");
    EXPECT_EQ(panel->analyzerPanel()->emptyText(), "No issues \u2014 project is clean.");
}

// While a preview is served its address stands over the build log with a copy
// button (also when its browser could not start); without one the row goes.
TEST(IdeBottomPanel, TheServedPreviewsAddressStandsOverTheLogWithACopyButton)
{
    const QString address = QStringLiteral("http://127.0.0.1:3850/");
    Panel panel({{}, true, "Google Chrome could not start (exit code 1)", address}, true, IdeBottomPanelTab::logs);
    drainEvents();
    PreviewUrlWithCopy* row = panel->logsPanel()->previewUrl();
    // Asserted, since the click below goes through this pointer.
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isVisibleTo(panel.widget.get()));
    QTest::mouseClick(row->button(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    // Without an address the row goes; `row` from above is not used after this call.
    panel->setConfig({{}, true, "Debug session stopped.", std::nullopt});
    drainEvents();
    EXPECT_FALSE(panel->logsPanel()->previewUrl());
}

TEST(IdeBottomPanel, TheBodyHeightIsClampedBetween120AndMostOfTheWindow)
{
    // The lower limit is 120 and the upper one is 55% of the window: 900 in a window of 1000
    // becomes 550. In a window of 100 that share would be 55, less than the lower limit, and then
    // the lower limit wins.
    EXPECT_EQ(ControllerIdeSettings::clampBottomPanelHeight(50, 1000), 120);
    EXPECT_EQ(ControllerIdeSettings::clampBottomPanelHeight(300, 1000), 300);
    EXPECT_EQ(ControllerIdeSettings::clampBottomPanelHeight(900, 1000), 550);
    EXPECT_EQ(ControllerIdeSettings::clampBottomPanelHeight(900, 100), 120);
}

TEST(IdeLogOutputView, BlankLinesSplitSectionsAndABlankTextShowsThePlaceholder)
{
    // An empty line and one of spaces together make one split, and the empty line at the end
    // starts no further section.
    const auto sections = IdeLogOutputView::splitSections(QString("a\n\n  \nb\n").split('\n'));
    EXPECT_EQ(sections, (QList<QStringList>{{"a"}, {"b"}}));
    // Blank lines at the edges are dropped, but the spaces inside a line that has text are kept.
    EXPECT_EQ(IdeLogOutputView::splitSections({"", " x ", "y", ""}), (QList<QStringList>{{" x ", "y"}}));

    IdeLogOutputView view(false);
    view.setEmptyText("No output yet.");
    view.setLogText("a\n\n\nb\n");
    EXPECT_EQ(view.sections().size(), 2);
    EXPECT_EQ(view.toPlainText(), "a\n\nb"); // one divider row between them
    // Spaces, tabs and line ends alone count as no text: the placeholder shows, and it is not part
    // of toPlainText().
    view.setLogText(" \n\t\n");
    EXPECT_TRUE(view.showsPlaceholder());
    EXPECT_TRUE(view.toPlainText().isEmpty());
    EXPECT_EQ(view.placeholderText(), "No output yet.");
}

namespace {

// The colour a run of the block is drawn in, at a position of the block.
QColor logTextColourAt(const IdeLogOutputView& view, int blockNumber, int position)
{
    // Reads the formats laid over the block's layout, not those stored in the document. A range
    // covers its start but not its end, the first one that fits counts, and a position outside all
    // of them gives an invalid colour.
    const QTextBlock block = view.document()->findBlockByNumber(blockNumber);
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (position >= range.start && position < range.start + range.length)
            return range.format.foreground().color();
    }
    return {};
}

// Looks up the weight in the same ranges as the colour; 0 means that no range covers the position.
int logWeightAt(const IdeLogOutputView& view, int blockNumber, int position)
{
    const QTextBlock block = view.document()->findBlockByNumber(blockNumber);
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (position >= range.start && position < range.start + range.length)
            return range.format.fontWeight();
    }
    return 0;
}

} // namespace

TEST(IdeLogOutputView, EachLineShowsItsClassBarAndItsControlSequencesStyleTheTextInsteadOfShowing)
{
    const QString esc(QChar(0x1B));
    IdeLogOutputView view(false);
    view.setAutoFillBackground(true); // an opaque ground under the gutter, as the panel gives it
    view.resize(520, 320);
    view.show();
    view.setLogText(QStringList{
        "Launching lib/main.dart on Web Server",   // 0 normal
        esc + "[31mred" + esc + "[0m plain",        // 1 normal, two runs
        "WARNING: unused variable",                 // 2 warning
        "Error: no pubspec.yaml",                   // 3 error
        esc + "[0m",                                // 4 nothing but a control sequence: shown as received
        "",                                         // 5 the divider
        "Build succeeded" + esc + "[2K",            // 6 success, the erase sequence taken out
        "progress 50%\r" + esc + "[1;32mdone",      // 7 and 8: a carriage return starts a row
    }.join('\n'));
    drainEvents();
    // Eight lines were given and nine rows come out, because the carriage return splits the last
    // line. The block numbers used below count these rows.
    EXPECT_EQ(view.toPlainText(), "Launching lib/main.dart on Web Server\nred plain\nWARNING: unused variable\n"
                                  "Error: no pubspec.yaml\n" + esc + "[0m\n\nBuild succeeded\nprogress 50%\ndone");

    using namespace IdeTerminalColors;
    const QColor text = view.palette().color(QPalette::Text);
    EXPECT_EQ(logTextColourAt(view, 0, 0), text);
    EXPECT_EQ(logTextColourAt(view, 1, 0), red());
    // Position 4 of "red plain" is the "p" after the reset, where the normal text colour is back.
    EXPECT_EQ(logTextColourAt(view, 1, 4), text);
    // A line coloured for its class is drawn at 0.95 opacity, while a colour set by a control
    // sequence, as in rows 1 and 8, is used in full.
    EXPECT_EQ(logTextColourAt(view, 2, 0), withOpacity(orange(), 0.95));
    EXPECT_EQ(logTextColourAt(view, 3, 0), withOpacity(red(), 0.95));
    EXPECT_EQ(logTextColourAt(view, 6, 0), withOpacity(green(), 0.95));
    EXPECT_EQ(logTextColourAt(view, 8, 0), green());
    // The sequence 1;32 asks for bold and green; bold is drawn with weight 600, and it does not
    // reach back to the row before the carriage return.
    EXPECT_EQ(logWeightAt(view, 8, 0), 600);
    EXPECT_EQ(logWeightAt(view, 7, 0), 400);

    // The bar of each row, painted over the gutter's ground.
    const QImage image = view.grab().toImage();
    // Image pixels are read with widget coordinates, which match at a device pixel ratio of 1. The
    // extra pixel places the sample inside the bar, not on its edge.
    const int barX = IdeLogOutputView::gutterBarMargin + 1;
    const auto barOf = [&](int blockNumber) {
        // cursorRect() counts from the viewport but the image shows the whole view, so the
        // viewport's offset is added to the height. The ground is sampled at x = 1 in the same
        // row, left of the bar.
        const QRect caret = view.cursorRect(QTextCursor(view.document()->findBlockByNumber(blockNumber)));
        const int y = view.viewport()->y() + caret.center().y();
        return std::pair(image.pixelColor(barX, y), image.pixelColor(1, y));
    };
    // Mixes each channel by the alpha of the upper colour: 200 at alpha 0.5 over 100 gives 150.
    const auto blended = [](const QColor& over, const QColor& ground) {
        const double a = over.alphaF();
        return QColor(int(std::lround(over.red() * a + ground.red() * (1 - a))),
                      int(std::lround(over.green() * a + ground.green() * (1 - a))),
                      int(std::lround(over.blue() * a + ground.blue() * (1 - a))));
    };
    // Allows a difference of 3 per channel, since painting may round the mixed colour differently.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
               && std::abs(a.blue() - b.blue()) <= 3;
    };
    const struct {
        int block;
        IdeLogLineKind kind;
    } rows[] = {{0, IdeLogLineKind::normal},  {1, IdeLogLineKind::normal},  {2, IdeLogLineKind::warning},
                {3, IdeLogLineKind::error},   {4, IdeLogLineKind::normal},  {5, IdeLogLineKind::normal},
                {6, IdeLogLineKind::success}, {7, IdeLogLineKind::normal},  {8, IdeLogLineKind::normal}};
    for (const auto& row : rows) {
        EXPECT_EQ(view.shownLines().value(row.block).kind, row.kind) << row.block;
        const auto [bar, ground] = barOf(row.block);
        // A normal row has no bar, so the pixel at the bar's place must look like the ground
        // beside it.
        const QColor expected = row.kind == IdeLogLineKind::normal
                                    ? ground
                                    : blended(IdeLogLineClassifier::gutterColor(row.kind), ground);
        EXPECT_TRUE(near(bar, expected)) << row.block << " " << bar.name().toStdString() << " "
                                         << expected.name().toStdString();
    }
}

TEST(PreviewLogsPanel, NewLinesJumpToTheEndAfterTheNextFrameWhileScrolledUp)
{
    PreviewLogsPanel panel;
    panel.resize(400, 120);
    panel.show();
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    panel.setLogs(lines.join('\n'));
    drainEvents();
    QScrollBar* bar = panel.view()->verticalScrollBar();
    // Without room to scroll, value and maximum would both be 0 and the checks of the end position
    // would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0); // the reader scrolls up
    lines.append("line 200");
    panel.setLogs(lines.join('\n'));
    // setLogs() does not move the view at once; the jump to the end comes with the events handled
    // next.
    EXPECT_EQ(bar->value(), 0);
    drainEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(ProblemsPanel, RowsShowTheirPlaceAndOpenTheFileOnClick)
{
    // With no file open there is no selected file either, which the first click below depends on.
    closeAllTabs();
    EXPECT_EQ(ProblemsPanelWidget::locationText(issue(CodeIssueType::error, "lib/a.dart", 0)), "lib/a.dart:0");
    EXPECT_EQ(ProblemsPanelWidget::locationText(issue(CodeIssueType::error, "", 12)), "Line 12");

    // Without a file and without a selected file a click does nothing.
    ProblemsPanelWidget::openIssue(issue(CodeIssueType::warning, "", 4), session());
    EXPECT_EQ(session().selectedFilePath(), std::nullopt);

    ProblemsPanelWidget panel(session());
    panel.setIssues({issue(CodeIssueType::error, "lib/src/b.dart", 7)}, "No errors.");
    panel.resize(500, 200);
    panel.show();
    drainEvents();
    QWidget* row = panel.findChild<QWidget*>("problem-row");
    ASSERT_TRUE(row);
    // Where the user clicks: on the message, a rich-text label.
    QWidget* message = row->findChild<QLabel*>("problem-message");
    ASSERT_TRUE(message);
    // childAt() finds the innermost widget under the point, the one a real mouse would reach. The
    // click goes there with its position mapped to that widget, so a label that kept clicks to
    // itself would fail the test.
    QWidget* hit = panel.childAt(message->mapTo(&panel, message->rect().center()));
    ASSERT_TRUE(hit);
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(&panel, message->mapTo(&panel, message->rect().center())));
    EXPECT_EQ(session().selectedFilePath(), "lib/src/b.dart");
    // The reveal is kept by the session until it is fetched with the file's path; line and column
    // are those of the issue.
    EXPECT_EQ(session().consumePendingReveal("lib/src/b.dart"), (PendingReveal{7, 2}));
    EXPECT_EQ(session().consumePendingDiagnosticPopup("lib/src/b.dart"),
              (PendingDiagnosticPopup{"lib/src/b.dart", 7, "Something is off", true}));

    // Without a file: the selected file at the issue's line.
    ProblemsPanelWidget::openIssue(issue(CodeIssueType::info, "", 4), session());
    EXPECT_EQ(session().consumePendingReveal("lib/src/b.dart"), (PendingReveal{4, 2}));
    // Line 0: the file opens without a jump or a popup.
    ProblemsPanelWidget::openIssue(issue(CodeIssueType::error, "lib/c.dart", 0), session());
    EXPECT_EQ(session().selectedFilePath(), "lib/c.dart");
    EXPECT_EQ(session().consumePendingReveal("lib/c.dart"), std::nullopt);
    EXPECT_EQ(session().consumePendingDiagnosticPopup("lib/c.dart"), std::nullopt);

    panel.setIssues({}, "No errors.");
    EXPECT_TRUE(panel.findChild<QLabel*>("problems-empty")->isVisibleTo(&panel));
    // Leaves the shared session without open files for whichever test runs next.
    closeAllTabs();
}

TEST(EditorLanguageStatusChip, LabelsAndTooltipsByStatus)
{
    using S = EditorLanguageStatus;
    const QColor grey = OrvanePalette::textMuted.toQColor();
    struct Case {
        EditorLanguageStatusChip::Inputs inputs;
        QString label;
        QColor colour;
        QString tooltip;
    };
    // A ready server still reads "Analysing…" until the two flags are set, and then the chip is
    // empty. The status message becomes the tooltip, and a text for the status stands in when
    // there is none. The last two cases are exceptions: a path that is no ordinary file shows
    // nothing even after a failure, and the sixth value, a stop message, outweighs a ready status.
    const QList<Case> cases{
        {{"lib/a.dart", S::idle, std::nullopt, false, false}, "", {}, ""},
        {{"lib/a.dart", S::starting, "Preparing web language servers\u2026", false, false}, "Analysing\u2026", grey,
         "Preparing web language servers\u2026"},
        {{"lib/a.dart", S::starting, std::nullopt, false, false}, "Analysing\u2026", grey,
         "Starting language services\u2026"},
        {{"lib/a.dart", S::ready, std::nullopt, false, false}, "Analysing\u2026", grey, "Analysing project\u2026"},
        {{"lib/a.dart", S::ready, "Language services ready", true, true}, "", {}, ""},
        {{"lib/a.dart", S::noRoot, "No project root on disk", false, false}, "no disk",
         OrvanePalette::secondary.toQColor(), "No project root on disk"},
        {{"lib/a.dart", S::serverFailed, "Dart language server unavailable", false, false}, "server failed",
         OrvanePalette::primary.toQColor(), "Dart language server unavailable"},
        {{"__orvane_preview_performance__", S::serverFailed, "Dart language server unavailable", false, false}, "",
         {}, ""},
        {{"lib/a.dart", S::ready, "Language services ready", true, true, "Dart stopped working."}, "server stopped",
         OrvanePalette::primary.toQColor(), "Dart stopped working."},
    };
    for (const Case& c : cases) {
        const auto look = EditorLanguageStatusChip::appearanceFor(c.inputs);
        // The status number is printed on a failure to help find the case; several cases share
        // one, so the label is needed too.
        EXPECT_EQ(look.label, c.label) << int(c.inputs.status);
        EXPECT_EQ(look.colour, c.colour) << int(c.inputs.status);
        EXPECT_EQ(look.tooltip, c.tooltip) << int(c.inputs.status);
    }
}
