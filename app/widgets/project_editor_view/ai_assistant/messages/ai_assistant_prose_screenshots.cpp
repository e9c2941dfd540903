// A finished Markdown answer (headings, lists, a table, a quote, code, links,
// emoji and a Mermaid block) beside its light rendering while streaming; and
// the result cards under a message with a plan card.
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_prose_screenshots.h"

#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_page_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_report_widget.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_markdown_summary_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_plan_canvas_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_plan_canvas_host.h"

#include <QVBoxLayout>

namespace {

// Several block kinds in one text. markdownView() cuts it at the quote, so the words "> Sign-in"
// must stay in it, and whatever stands before them is what the streaming sample shows.
const QString answer = QStringLiteral(
    "## Login screen :rocket:\n\n"
    "The form now validates **before** it submits; the route lives in `lib/router.dart`. "
    "See the [form guide](https://example.com/forms) or write to [the team](mailto:dev@example.com).\n\n"
    "### What changed\n\n"
    "- A `LoginForm` with email and password fields\n"
    "- Errors under each field, *not* in a dialog\n"
    "1. Run the tests\n2. Open the screen\n\n"
    "> Sign-in stays optional until the backend is ready.\n\n"
    "| Field | Rule |\n|---|---|\n| Email | must contain @ |\n| Password | 8 characters or more |\n\n"
    "```dart\nfinal form = LoginForm(onSubmit: signIn);\n```\n\n"
    "```mermaid\nflowchart TD\n  A[Open app] --> B{Signed in?}\n  B -->|no| C[Login]\n```\n");

// A plan host with fixed answers: whatever message id is asked for gets the same plan and may
// build it. Edits and ticks are dropped, so the body reads the same after a click as before.
class SamplePlan final : public AiPlanCanvasHost {
public:
    bool canBuildPlanForMessage(const QString&) const override { return true; }
    std::optional<QString> planBodyForMessage(const QString&) const override
    {
        // One ticked item and two open ones, so that both states of a checklist line are in the
        // picture.
        return QStringLiteral("Add a login screen behind the router.\n\n- [x] Read the router\n"
                              "- [ ] Build the form\n- [ ] Write the widget tests");
    }
    void updatePlanBodyForMessage(const QString&, const QString&) override {}
    void togglePlanChecklistItem(const QString&, int) override {}
    bool isSelectedChatTurnBusy() const override { return false; }
    // Finishes at once without a text and starts no build.
    QCoro::Task<std::optional<QString>> buildPlanFromMessage(QString, bool) override { co_return std::nullopt; }
};

// The window parameter goes unused; it is there so that the function fits the view list below.
QWidget* markdownView(QMainWindow*)
{
    const auto [widget, layout] = aiScreenshotPage();
    auto* full = new AiMarkdownSummaryWidget;
    full->setInputs(answer, false);
    layout->addWidget(full);
    auto* streaming = new AiMarkdownSummaryWidget;
    // Keeps the headings, the paragraph and the lists, and drops the quote, the table, the code
    // and the diagram. first() does not accept the -1 that indexOf() gives for a missing marker,
    // so text and marker must change together.
    streaming->setInputs(answer.first(answer.indexOf(QStringLiteral("> Sign-in"))), true);
    layout->addWidget(streaming);
    // The stretch takes the spare height, which keeps both renderings at the top at their own
    // size.
    layout->addStretch();
    return widget;
}

QWidget* cardsView(QMainWindow*)
{
    const auto [widget, layout] = aiScreenshotPage();
    AiDesignBrief brief;
    // The keys are given raw, one of them with an underscore, and the last value packs two
    // settings into one string.
    brief.entries = {{QStringLiteral("motion"), QStringLiteral("short fades, no bounce")},
                     {QStringLiteral("goal"), QStringLiteral("sign in within ten seconds")},
                     {QStringLiteral("design_tokens"), QStringLiteral("primary: orange; radius: 8")}};
    layout->addWidget(new AiDesignBriefWidget(brief));

    AiReport report;
    report.title = QStringLiteral("Accessibility audit of the login screen");
    report.verdict = QStringLiteral("Usable with a keyboard; two labels are missing.");
    report.score = QStringLiteral("7/10");
    report.summary = QStringLiteral("The form reads well with a screen reader except for the password field, whose "
                                    "label is a placeholder only, and the submit button, which has no name.");
    // Each row is a label, a score and a note. The rows cover the combinations: "Labels" has both
    // score and note, "Contrast" a score alone, and "Touch targets" neither.
    report.scoreRows = {{QStringLiteral("Contrast"), QStringLiteral("9/10"), {}},
                        {QStringLiteral("Labels"), QStringLiteral("5/10"), QStringLiteral("two missing")},
                        {QStringLiteral("Focus order"), QStringLiteral("8/10"), {}},
                        {QStringLiteral("Touch targets"), {}, {}},
                        {QStringLiteral("Motion"), QStringLiteral("10/10"), {}},
                        {QStringLiteral("Errors"), QStringLiteral("6/10"), {}}};
    report.recommendations = {QStringLiteral("Label the password field"), QStringLiteral("Name the submit button")};
    layout->addWidget(new AiReportWidget(report));

    AiTurnCriticResult critic;
    critic.status = AiTurnCriticStatus::issues;
    critic.summary = QStringLiteral("Two things to look at before merging.");
    // One finding names a file and the other has an empty path, so the card is shown with and
    // without a location, and with both an error and a warning.
    critic.issues = {{QStringLiteral("lib/login.dart"), QStringLiteral("The password is logged on submit."),
                      QStringLiteral("error"), 0},
                     {QString(), QStringLiteral("No test covers the empty email."), QStringLiteral("warning"), 0}};
    layout->addWidget(new AiCriticFindingsCard(critic));

    // The card takes its host by reference, so the host is made first. It then becomes the card's
    // child: it is deleted with the card, but only after the card's own destructor has run.
    auto* host = new SamplePlan;
    auto* plan = new AiPlanCanvasWidget(QStringLiteral("plan"), *host);
    host->setParent(plan);
    layout->addWidget(plan);
    layout->addStretch();
    return widget;
}

} // namespace

// The list takes the functions themselves, not their widgets, so no page is built here. Each call
// of a function makes a new page.
ScreenshotViews aiAssistantProseScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("ai-markdown"), markdownView);
    views.emplaceBack(QStringLiteral("ai-result-cards"), cardsView);
    return views;
}
