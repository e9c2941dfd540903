// The assistant's prose (light while streaming and for two frames of a long
// answer, full otherwise; safe links; Mermaid blocks), its result cards
// (report chips and dialog, brief order, review findings) and the plan card
// (checklist, edit, build, busy).

#include "services/scrivel/frame_scheduler.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"
#include "widgets/common/text_input/orvane_selection_area.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_card_parts.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_report_widget.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_chat_styled_prose_widget.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_markdown_summary_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_plan_canvas_widget.h"

#include "support/ai/assistant_prose_fakes.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Pads a heading to exactly the given length: the title and its two line breaks take 9 characters,
// so heading(1200) ends in 1191 letters. The length must be at least 9 for the total to hold.
QString heading(qsizetype length)
{
    QString text = QStringLiteral("# Title\n\n");
    return text + QString(length - text.size(), u'a');
}

// Pins the border between short and long: 1199 characters are painted in full at once, 1200 start
// light and turn full on the second frame. Frames advance by hand, so each step can be looked at
// separately.
TEST(AiMarkdownSummaryWidget, LongAnswersPaintLightForTwoFramesAndStreamingNeverPaintsFull)
{
    ManualFrameScheduler frames;
    AiMarkdownSummaryWidget shortText;
    shortText.setInputs(heading(1199), false);
    EXPECT_TRUE(shortText.showsFullRendering());

    AiMarkdownSummaryWidget longText;
    longText.setInputs(heading(1200), false);
    EXPECT_FALSE(longText.showsFullRendering());
    EXPECT_NE(longText.currentView()->findChild<AiChatStyledProseWidget*>(), nullptr);
    frames.pumpFrames(1);
    EXPECT_FALSE(longText.showsFullRendering());
    frames.pumpFrames(1);
    EXPECT_TRUE(longText.showsFullRendering());
    EXPECT_NE(longText.currentView()->findChild<AiChatMarkdownView*>(), nullptr);

    // The same inputs keep the built view.
    QWidget* built = longText.currentView();
    // Compared by pointer: an equal text and streaming flag must not rebuild the view, which would
    // also throw away any state held in its widgets.
    longText.setInputs(heading(1200), false);
    EXPECT_EQ(longText.currentView(), built);

    AiMarkdownSummaryWidget streaming;
    streaming.setInputs(heading(1300), true);
    // Three frames are one more than a finished long answer needs, so a light view here is due to
    // streaming and not to a frame still pending.
    frames.pumpFrames(3);
    EXPECT_FALSE(streaming.showsFullRendering());
    // The cast is unchecked and relies on the outer widget of the view being an
    // OrvaneSelectionArea.
    EXPECT_FALSE(static_cast<OrvaneSelectionArea*>(streaming.currentView())->isSelectable());
    // A short finished text switches to the full view within the call, with no frame pumped.
    streaming.setInputs(QStringLiteral("# Done"), false);
    EXPECT_TRUE(streaming.showsFullRendering());

    // A deferred paint for inputs that changed meanwhile does nothing.
    AiMarkdownSummaryWidget changed;
    // The first call leaves a full paint waiting for 1200 characters; the second changes both text
    // and flag before any frame. Pumping two frames brings the old paint to its due time, and it
    // must not replace the streaming view.
    changed.setInputs(heading(1200), false);
    changed.setInputs(heading(1201), true);
    frames.pumpFrames(2);
    EXPECT_FALSE(changed.showsFullRendering());
}

TEST(AiMarkdownSummaryWidget, LightRenderingShowsCodeBlocksOnly)
{
    // Three kinds of fence in one text: the sh block with content becomes the single code block,
    // the empty pair after it adds none, and the last one is never closed and so stays plain text.
    // That leaves two prose segments, one before the block and one after.
    AiChatStyledProseWidget prose(QStringLiteral("# Not a heading\n```sh\nls\n```\n```\n```\n`a` and ```open"), 13);
    EXPECT_EQ(prose.findChildren<QWidget*>(QStringLiteral("codeBlock")).size(), 1);
    const QList<QLabel*> texts = prose.findChildren<QLabel*>(QStringLiteral("proseSegment"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0]->text().contains(QStringLiteral("# Not a heading")));
    EXPECT_TRUE(texts[1]->text().contains(QStringLiteral("```open")));
}

TEST(AiMarkdownSummaryWidget, LinksOpenThroughTheOpenerOnlyWhenSafe)
{
    // Declared before the summary that keeps a pointer to it, so it is destroyed later.
    FakeLinkOpener links;
    AiMarkdownSummaryWidget summary(nullptr, &links);
    summary.setInputs(QStringLiteral("See [docs](https://example.com/a)."), false);
    auto* label = summary.currentView()->findChild<QLabel*>(QStringLiteral("markdownText"));
    ASSERT_NE(label, nullptr);
    // Emitting the label's signal stands for a click and tests the connection from label to
    // opener; the calls below go straight to the handler.
    Q_EMIT label->linkActivated(QStringLiteral("https://example.com/a"));
    summary.openMarkdownLink(QStringLiteral("//example.com/b"));
    summary.openMarkdownLink(QStringLiteral("mailto:dev@example.com"));
    summary.openMarkdownLink(QStringLiteral("javascript:alert(1)"));
    summary.openMarkdownLink(QStringLiteral("file:///etc/passwd"));
    // The opener records in call order. The address without a scheme arrives as https, while the
    // javascript and file links never reach it.
    EXPECT_EQ(links.opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.com/a")),
                                         QUrl(QStringLiteral("https://example.com/b")),
                                         QUrl(QStringLiteral("mailto:dev@example.com"))}));
}

TEST(AiMarkdownSummaryWidget, RenderableMermaidBlocksBecomeDiagramsEightPixelsFromTheirNeighbours)
{
    // The second mermaid block has no source, so it yields neither a diagram nor a text label: one
    // block remains, and two labels for "Before" and "After".
    AiChatMarkdownView view(QStringLiteral("Before\n\n```mermaid\ngraph TD\n  A-->B\n```\n\nAfter\n\n```mermaid\n```\n"),
                            13, [](const QString&) {});
    const QList<QWidget*> blocks = view.findChildren<QWidget*>(QStringLiteral("mermaidBlock"));
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0]->layout()->contentsMargins(), QMargins(0, 8, 0, 8));
    EXPECT_EQ(view.findChildren<AiMermaidDiagramWidget*>().size(), 1);
    EXPECT_EQ(view.findChildren<QLabel*>(QStringLiteral("markdownText")).size(), 2);
}

// Each odd value feeds a check below: spaces around the title, a note on row 1, no value on row 2,
// a section without lines and a section without a title. Six rows exceed the chip limit of the
// card.
AiReport sixRowReport()
{
    AiReport report;
    report.title = QStringLiteral("  Audit ");
    report.score = QStringLiteral("7/10");
    for (int i = 1; i <= 6; ++i)
        report.scoreRows.append({QStringLiteral("Row %1").arg(i), i == 2 ? QString() : QStringLiteral("%1").arg(i),
                                 i == 1 ? QStringLiteral("note") : QString()});
    report.recommendations = {QStringLiteral("Do it")};
    report.sections = {{QStringLiteral("Empty"), {}}, {QString(), {QStringLiteral("a line")}}};
    return report;
}

TEST(AiReportWidget, CardShowsFourChipsAndTheDialogAllRows)
{
    AiReportWidget card(sixRowReport());
    const QList<AiReportScoreChip*> chips = card.chips();
    ASSERT_EQ(chips.size(), AiReportWidget::maxChips);
    // A chip joins label and value and leaves out the note. Row 2 has no value, so its chip is the
    // bare label with no trailing space.
    EXPECT_EQ(chips[0]->text(), QStringLiteral("Row 1 1"));
    EXPECT_EQ(chips[1]->text(), QStringLiteral("Row 2"));

    QWidget window;
    window.resize(1200, 900);
    window.show();
    // Held in a QPointer because closing may delete the route; the last check accepts either a
    // deleted route or one that is merely closed.
    QPointer<OrvaneModalRoute> route = AiReportWidget::openFullReport(&window, sixRowReport());
    ASSERT_NE(route, nullptr);
    auto* shell = window.findChild<OrvaneDialogShell*>();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->config().width, 640);
    EXPECT_EQ(shell->config().maxHeight, 720);
    EXPECT_EQ(shell->config().title, QStringLiteral("Audit"));
    EXPECT_EQ(shell->config().subtitle, QStringLiteral("Score 7/10"));
    auto* body = shell->findChild<AiReportBodyWidget*>();
    ASSERT_NE(body, nullptr);
    // The section "Empty" is dropped for having no lines, the untitled one falls back to
    // "Section", and recommendations come after the sections although the report was filled in the
    // other order.
    EXPECT_EQ(body->blockTitles(), (QStringList{QStringLiteral("Scorecard"), QStringLiteral("Section"),
                                                QStringLiteral("Recommendations")}));
    // The dialog has no chip limit, and row 2 is listed even without a value.
    EXPECT_EQ(body->findChildren<QLabel*>(QStringLiteral("scoreRow")).size(), 6);
    ASSERT_EQ(shell->actions().size(), 1);
    static_cast<QPushButton*>(shell->actions()[0])->click();
    EXPECT_TRUE(!route || !route->isOpen());
}

TEST(AiReportWidget, FindingsOnlyReportAndCounts)
{
    AiReport report;
    report.findings = {QStringLiteral("One")};
    AiReportWidget card(report);
    EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("reportScore")), nullptr);
    EXPECT_EQ(report.displayTitle(), QStringLiteral("Report"));
    EXPECT_EQ(AiReportBodyWidget(report).blockTitles(), QStringList{QStringLiteral("Findings")});
    // With nothing to show the card shrinks to zero size, so it takes no room in the conversation.
    EXPECT_EQ(AiReportWidget(AiReport{}).size(), QSize(0, 0));

    EXPECT_EQ(AiReportWidget::recommendationCountText(0), QString());
    EXPECT_EQ(AiReportWidget::recommendationCountText(1), QStringLiteral("1 recommendation"));
    EXPECT_EQ(AiReportWidget::recommendationCountText(2), QStringLiteral("2 recommendations"));
}

TEST(AiDesignBriefWidget, KnownKeysComeFirstInTheirOrder)
{
    AiDesignBrief brief;
    // motion is entered before goal but shown after it, so the order comes from the widget and not
    // from this list; mood follows the known keys.
    brief.entries = {{QStringLiteral("motion"), QStringLiteral("calm")},
                     {QStringLiteral("goal"), QStringLiteral("sell")},
                     {QStringLiteral("mood"), QStringLiteral("warm")}};
    EXPECT_EQ(AiDesignBriefWidget(brief).shownKeys(),
              (QStringList{QStringLiteral("goal"), QStringLiteral("motion"), QStringLiteral("mood")}));
    EXPECT_EQ(AiDesignBriefWidget(AiDesignBrief{}).size(), QSize(0, 0));
}

TEST(AiCriticFindingsCard, ShowsAtMostSixIssues)
{
    AiTurnCriticResult result;
    result.status = AiTurnCriticStatus::issues;
    // A blank path must leave the trimmed message alone, with no ": " in front of it.
    result.issues.append({QStringLiteral("  "), QStringLiteral(" Only the message "), QStringLiteral("error"), 0});
    // Adds eight issues to the first, nine in all. The six shown are the first one and numbers 2
    // to 6, so index 5 holds "Issue 6".
    for (int i = 2; i <= 9; ++i)
        result.issues.append({QStringLiteral("lib/a.dart"), QStringLiteral("Issue %1").arg(i), QStringLiteral("warning"), 0});
    const AiCriticFindingsCard card(result);
    ASSERT_EQ(card.shownIssues().size(), 6);
    EXPECT_EQ(card.shownIssues()[0], QStringLiteral("Only the message"));
    EXPECT_EQ(card.shownIssues()[5], QStringLiteral("lib/a.dart: Issue 6"));

    // The issues are still in the result; the status alone makes the card empty.
    result.status = AiTurnCriticStatus::ok;
    EXPECT_EQ(AiCriticFindingsCard(result).size(), QSize(0, 0));
}

// The host is declared before the card that refers to it, so the card is destroyed first.
struct PlanCard {
    FakePlanHost host;
    std::unique_ptr<AiPlanCanvasWidget> card;

    explicit PlanCard(const QString& plan)
    {
        // The plan is set before the card is created, so the card has it from the start.
        host.plan = plan;
        card = std::make_unique<AiPlanCanvasWidget>(QStringLiteral("m1"), host);
    }
    // Runs the pending deleteLater calls, which otherwise wait for an event loop. Without it,
    // controls and rows that were replaced could still be found after a change.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Gives null both when no control has that name and when it has another type, so a check for
    // absence is strongest with QWidget as T.
    template <typename T>
    T* control(const char* name) const
    {
        return qobject_cast<T*>(card->control(QString::fromUtf8(name)));
    }
};

TEST(AiPlanCanvasWidget, ShowsOnlyUnderThePlanMessageAndTicksRewriteThePlan)
{
    FakePlanHost other;
    other.plan = QStringLiteral("- [ ] a");
    AiPlanCanvasWidget notThePlan(QStringLiteral("m2"), other);
    EXPECT_EQ(notThePlan.control(QStringLiteral("build")), nullptr);
    other.planMessageId = QStringLiteral("m2");
    // The message id now matches, so it is the blank plan that keeps the controls away.
    other.setPlan(QStringLiteral("  \n"));
    EXPECT_EQ(notThePlan.control(QStringLiteral("build")), nullptr);

    PlanCard plan(QStringLiteral("- [ ] Write\n-  [x]  Test"));
    EXPECT_EQ(plan.card->findChild<QWidget*>(QStringLiteral("prose")), nullptr);
    ASSERT_EQ(plan.card->rows().size(), 2);
    plan.card->rows()[1]->tap();
    plan.settle();
    EXPECT_EQ(plan.host.toggles, QList<int>{1});
    // The toggled line comes back in the plain form "- [ ] Test", its extra spaces gone, while the
    // other line is unchanged.
    EXPECT_EQ(plan.host.plan, QStringLiteral("- [ ] Write\n- [ ] Test"));
    // The rows are fetched again, since rewriting the plan may have replaced the ones held before
    // the tap.
    ASSERT_EQ(plan.card->rows().size(), 2);
    EXPECT_FALSE(plan.card->rows()[1]->item().ticked);
}

TEST(AiPlanCanvasWidget, EditSavesOrCancels)
{
    PlanCard plan(QStringLiteral("Intro\n- [ ] Step"));
    // "Intro" is not a checklist item, so it appears as prose above the single row.
    EXPECT_NE(plan.card->findChild<QWidget*>(QStringLiteral("prose")), nullptr);
    plan.control<AiTextLink>("edit")->click();
    plan.settle();
    ASSERT_TRUE(plan.card->isEditing());
    EXPECT_EQ(plan.card->editor()->text(), QStringLiteral("Intro\n- [ ] Step"));
    EXPECT_EQ(plan.control<QPushButton>("build"), nullptr);
    EXPECT_EQ(plan.control<QWidget>("edit"), nullptr);

    plan.card->editor()->setText(QStringLiteral("Dropped"));
    plan.control<QPushButton>("cancel")->click();
    plan.settle();
    EXPECT_FALSE(plan.card->isEditing());
    EXPECT_TRUE(plan.host.updates.isEmpty());
    EXPECT_EQ(plan.card->rows().size(), 1);

    plan.control<AiTextLink>("edit")->click();
    plan.settle();
    // Editing again starts from the host's plan; the cancelled draft "Dropped" must not come back.
    EXPECT_EQ(plan.card->editor()->text(), QStringLiteral("Intro\n- [ ] Step"));
    plan.card->editor()->setText(QStringLiteral("  - [ ] New\n- [x] Other  "));
    plan.control<QPushButton>("save")->click();
    plan.settle();
    EXPECT_FALSE(plan.card->isEditing());
    // The text is saved exactly as typed, outer spaces included. The indented first item still
    // counts as a row, which gives two.
    EXPECT_EQ(plan.host.updates, QStringList{QStringLiteral("  - [ ] New\n- [x] Other  ")});
    EXPECT_EQ(plan.card->rows().size(), 2);
}

TEST(AiPlanCanvasWidget, BuildsAndShowsTheAnswerAndIsInertWhileBusy)
{
    QWidget window;
    window.resize(800, 600);
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::install(&window);
    PlanCard plan(QStringLiteral("- [ ] Step"));
    // The window is now the parent, yet the unique_ptr still owns the card. This works because
    // plan is declared after window: the card is deleted first and leaves its parent, so the
    // window does not delete it a second time.
    plan.card->setParent(&window);
    window.show();

    plan.control<QPushButton>("build")->click();
    // Set only after the first build, so the message shown below belongs to the parallel one. In
    // the recorded pairs the flag is false for build and true for buildParallel.
    plan.host.buildAnswer = QStringLiteral("No reviewable plan on this message.");
    plan.control<QPushButton>("buildParallel")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(plan.host.builds, (QList<std::pair<QString, bool>>{{QStringLiteral("m1"), false}, {QStringLiteral("m1"), true}}));
    ASSERT_NE(messenger->current(), nullptr);
    EXPECT_EQ(messenger->current()->snackBar().content, QStringLiteral("No reviewable plan on this message."));

    plan.host.setBusy(true);
    plan.settle();
    EXPECT_FALSE(plan.control<QWidget>("edit")->isEnabled());
    EXPECT_FALSE(plan.control<QPushButton>("build")->isEnabled());
    EXPECT_FALSE(plan.control<QPushButton>("buildParallel")->isEnabled());
    ASSERT_EQ(plan.card->rows().size(), 1);
    EXPECT_FALSE(plan.card->rows()[0]->isRowEnabled());
    // These calls bypass mouse delivery, where Qt itself holds back clicks on disabled widgets, so
    // the row and the link must refuse on their own.
    plan.card->rows()[0]->tap();
    plan.control<AiTextLink>("edit")->click();
    EXPECT_TRUE(plan.host.toggles.isEmpty());
    EXPECT_FALSE(plan.card->isEditing());

    // Editing started before the turn: Save and Cancel stay usable.
    plan.host.setBusy(false);
    plan.control<AiTextLink>("edit")->click();
    // Busy bars only the start of an edit. If it also disabled these two buttons, an open draft
    // could be neither kept nor dropped until the turn ended.
    plan.host.setBusy(true);
    plan.settle();
    EXPECT_TRUE(plan.control<QPushButton>("save")->isEnabled());
    EXPECT_TRUE(plan.control<QPushButton>("cancel")->isEnabled());
}

} // namespace
