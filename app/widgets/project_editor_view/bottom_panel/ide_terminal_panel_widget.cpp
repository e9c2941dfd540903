/*
 * Turns the terminal controller's state into widgets and sends the user's typing back to it. The
 * changed signals of both controllers lead to refresh(), which brings the tabs, prompt, input, run
 * button and transcript up to date. Typing goes into the active session's draft, while Return and
 * the run button start the command. As refresh() runs on each change, the costly parts remember
 * what they showed last and return early when it is the same. The transcript is built as HTML, one
 * piece per command block.
 */
#include "widgets/project_editor_view/bottom_panel/ide_terminal_panel_widget.h"

#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_terminal_controller/controller_ide_terminal.h"
#include "controller/project_controller/controller_project.h"
#include "model/project/project_type.h"
#include "infra/crash/guarded_scope.h"
#include "services/scrivel/frame_scheduler.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/type_scale.h"
#include "services/ide/ide_terminal_ansi_helper.h"
#include "services/ide/ide_terminal_colors.h"
#include "services/ide/ide_terminal_output_blocks.h"
#include "widgets/project_editor_view/bottom_panel/ide_workbench_session_tab_bar.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int monoPixelSize = 12;

// The form is #AARRGGBB, so a translucent colour keeps its alpha; the default form of name() would
// drop it.
QString css(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

// Escaping makes a "<" in the output show as text. The text goes in with the last arg(), because a
// "%1" inside a command would be taken for a placeholder by any later call.
QString styled(const QString& text, const QColor& color, int weight)
{
    return QStringLiteral("<span style=\"color:%1;font-weight:%2\">%3</span>")
        .arg(css(color))
        .arg(weight)
        .arg(text.toHtmlEscaped());
}

// user@project % [command]
QString promptHtml(const std::optional<QString>& folder, const QString& command)
{
    using namespace IdeTerminalColors;
    const QColor accent = OrvanePalette::primary.toQColor();
    QString html = styled(IdeTerminalPromptHelper::userLabel(), accent, 600)
                   + styled(QStringLiteral("@") + IdeTerminalPromptHelper::projectLabel(folder) + QStringLiteral(" "), dim(), 400)
                   + styled(QStringLiteral("% "), withOpacity(accent, 0.85), 600);
    // refresh() passes no command, for the label beside the input; blockHtml() passes the command
    // that ran, which then follows the prompt.
    if (!command.isEmpty())
        html += styled(command, bright(), 500);
    return html;
}

// The helper splits the line into styled runs, with base handed in as the starting style, and each
// run becomes its own span.
QString lineHtml(const QString& line, const IdeTextStyle& base)
{
    QString html;
    for (const IdeStyledSpan& span : IdeTerminalAnsiHelper::toTextSpan(line, base))
        html += styled(span.text, span.style.color, span.style.weight);
    return html;
}

// Qt's rich text knows only part of CSS, so the rule above a block and the bar at its left are
// table cells with a background colour.
QString blockHtml(const IdeTerminalOutputBlock& block, bool first, const std::optional<QString>& folder)
{
    using namespace IdeTerminalColors;
    QString body;
    // A block without a command shows its lines with no prompt above them. The prompt names the
    // folder as it is now, not as it was when the command ran.
    if (!block.command.isEmpty())
        body += QStringLiteral("<div>") + promptHtml(folder, block.command) + QStringLiteral("</div>");
    const IdeTextStyle base{text(), 400};
    const IdeTextStyle errorBase{withOpacity(red(), 0.95), 400};
    for (const QString& line : block.lines) {
        // In a block marked as an error, just the lines that contain "error" in any letter case
        // turn red: "ERROR: x" does, "Compiling" does not. Inside the loop this bool hides the
        // colour function red(), so errorBase is made before it.
        const bool red = block.isError && line.toLower().contains(QLatin1String("error"));
        body += QStringLiteral("<div>") + lineHtml(line, red ? errorBase : base) + QStringLiteral("</div>");
    }
    // The bar's cell is there without an error too, but transparent, so the text keeps the same
    // indent in both cases.
    const QString gutter = block.isError ? css(withOpacity(IdeTerminalColors::red(), 0.9))
                                         : QStringLiteral("transparent");
    QString html;
    // The non-breaking space gives the cell its height, and the font size sets how thick the rule
    // gets.
    if (!first)
        html += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:4px;"
                               "margin-bottom:4px\"><tr><td style=\"background-color:%1;font-size:%2px\">&nbsp;</td>"
                               "</tr></table>")
                    .arg(OrvanePalette::outline.css())
                    .arg(TypeScale::ruleRow);
    // Both values go in with one arg() call, which replaces in a single pass, so a "%1" in the
    // transcript stays as it is.
    html += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                           "<td width=\"3\" style=\"background-color:%1\"></td>"
                           "<td style=\"padding-left:8px\">%2</td></tr></table>")
                .arg(gutter, body);
    return html;
}

} // namespace

// The controllers are held by reference and must outlive the panel. The tab bar starts as null
// because it needs the "+" button, which is made in the body.
IdeTerminalPanelWidget::IdeTerminalPanelWidget(ControllerIdeTerminal& terminal, ControllerIdeSession& session,
                                               const ControllerProject& projects, QWidget* parent)
    : QWidget(parent)
    , m_terminal(terminal)
    , m_session(session)
    , m_projects(projects)
    , m_tabBar(nullptr)
    , m_output(new QTextBrowser(this))
    , m_prompt(new QLabel(this))
    , m_input(new QLineEdit(this))
    , m_run(new QToolButton(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* add = new QToolButton;
    add->setText(QStringLiteral("+"));
    add->setToolTip(QStringLiteral("New terminal"));
    add->setAutoRaise(true);
    add->setFixedSize(22, 22);
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-size: %2px; }")
                           .arg(OrvanePalette::textMuted.css()).arg(TypeScale::lead));
    connect(add, &QToolButton::clicked, this, [this] { m_terminal.createSession(); });
    m_tabBar = new IdeWorkbenchSessionTabBar(add, this);
    column->addWidget(m_tabBar);

    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(monoPixelSize);
    m_output->setObjectName(QStringLiteral("terminal-output"));
    m_output->setReadOnly(true);
    m_output->setFrameShape(QFrame::NoFrame);
    m_output->setFont(mono);
    // Links do not open and the flags below leave only selecting, so a click cannot replace the
    // transcript with another page.
    m_output->setOpenLinks(false);
    m_output->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_output->setStyleSheet(QStringLiteral("QTextBrowser { background: %1; color: %2; padding: 6px 8px 6px 4px; }")
                                .arg(OrvanePalette::surface.css(), OrvanePalette::textSecondary.css()));
    // Has to come before the first setHtml(): a document's default style sheet has no effect on
    // content it already holds.
    m_output->document()->setDefaultStyleSheet(QStringLiteral("div { line-height: 145%; }"));
    // A scroll area gets its mouse events at the viewport, so the filter sits there and not on
    // m_output itself.
    m_output->viewport()->installEventFilter(this);
    column->addWidget(m_output, 1);

    auto* inputRow = new QWidget(this);
    inputRow->setObjectName(QStringLiteral("terminal-input-row"));
    inputRow->setStyleSheet(QStringLiteral("#terminal-input-row { background: %1; border-top: 1px solid %2; }")
                                .arg(OrvanePalette::surface.css(), OrvanePalette::outline.css()));
    auto* row = new QHBoxLayout(inputRow);
    row->setContentsMargins(10, 4, 6, 4);
    row->setSpacing(0);
    m_prompt->setFont(mono);
    m_prompt->setTextFormat(Qt::RichText);
    row->addWidget(m_prompt);
    m_input->setObjectName(QStringLiteral("terminal-input"));
    m_input->setFont(mono);
    m_input->setFrame(false);
    m_input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; "
                                          "font-weight: 500; selection-background-color: %2; }")
                               .arg(OrvanePalette::text.css(), OrvanePalette::selection.css()));
    QPalette caret = m_input->palette();
    caret.setColor(QPalette::Text, OrvanePalette::text.toQColor());
    m_input->setPalette(caret);
    row->addWidget(m_input, 1);
    m_run->setObjectName(QStringLiteral("terminal-run"));
    m_run->setText(QStringLiteral("\u23CE"));
    m_run->setToolTip(QStringLiteral("Run command"));
    m_run->setAutoRaise(true);
    m_run->setCursor(Qt::PointingHandCursor);
    m_run->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-size: %2px; }")
                             .arg(OrvanePalette::primary.css()).arg(TypeScale::emphasis));
    row->addWidget(m_run);
    column->addWidget(inputRow);

    connect(m_input, &QLineEdit::textChanged, this, &IdeTerminalPanelWidget::handleInputChanged);
    connect(m_input, &QLineEdit::returnPressed, this, &IdeTerminalPanelWidget::runCommand);
    connect(m_run, &QToolButton::clicked, this, &IdeTerminalPanelWidget::runCommand);
    connect(&m_terminal, &ControllerIdeTerminal::changed, this, &IdeTerminalPanelWidget::refresh);
    connect(&m_session, &ControllerIdeSession::changed, this, &IdeTerminalPanelWidget::refresh);
    // The signals report later changes only; this call shows the state that is there already.
    refresh();
}

QString IdeTerminalPanelWidget::hintText() const
{
    // Without a selected project the lookup gets an empty type id, so one of the two hints is
    // chosen in that case too.
    const auto& project = m_projects.selectedProject();
    if (!ProjectType::fromId(project ? project->typeId : QString()).isFlutter)
        return QStringLiteral("Run git, npm, npx, or node commands in the project root. AI shell commands also appear here.");
    return QStringLiteral("Run dart, flutter, git, or gh commands in the project root. AI shell commands also appear here.");
}

// The last export path stands for the project folder: the prompt's label is made from it, and each
// command is started with it. It may hold no value.
std::optional<QString> IdeTerminalPanelWidget::projectFolder() const
{
    return m_session.lastExportPath();
}

// The order of steps matters: the prompt label is set before renderOutput(), which reads its text,
// and the old values needed for the scroll decision are taken before the calls that overwrite
// them.
void IdeTerminalPanelWidget::refresh()
{
    rebuildTabs();
    const bool busy = m_terminal.isBusy();
    const QString prompt = promptHtml(projectFolder(), QString());
    if (prompt != m_prompt->text())
        m_prompt->setText(prompt);
    // Disabling the focused line moves the focus away: it comes back once the
    // command has run, so the next command goes where the user types, unless
    // the user has gone on elsewhere meanwhile (the focus is no longer where
    // the disabling put it).
    const bool refocus = busy && m_input->hasFocus();
    // The focus has to be read before this line, which takes it away. Later refreshes during the
    // same run find the input without focus, so the widget remembered at the start is kept.
    m_input->setEnabled(!busy);
    if (refocus) {
        m_refocusAfterRun = true;
        m_focusWhileRunning = QApplication::focusWidget();
    }
    if (!busy && m_refocusAfterRun) {
        m_refocusAfterRun = false;
        QWidget* now = QApplication::focusWidget();
        // If the focus is still on the widget that got it from the disabling, or nowhere in the
        // application, the input takes it back. If the user has clicked into an editor meanwhile,
        // now is a different widget and keeps the focus.
        const bool userMovedOn = now && now != m_focusWhileRunning.data() && now != m_input;
        m_focusWhileRunning.clear();
        // A hidden panel must not pull the focus away from what the user sees.
        if (isVisible() && !userMovedOn)
            m_input->setFocus(Qt::OtherFocusReason);
    }
    updateRunButton();
    // Compared first, because bindActiveSession() makes the two ids equal.
    const bool sessionChanged = m_boundSessionId != m_terminal.activeSessionId();
    bindActiveSession();
    const bool wasBusy = m_renderedBusy;
    const qsizetype oldLines = m_renderedLines.size();
    renderOutput();
    // Scrolls on a change of session, a changed line count such as 40 to 41, or the end of a run.
    // The end is tested by itself, since the "Running…" row then goes away even if no line was
    // added.
    if (sessionChanged || oldLines != m_renderedLines.size() || (wasBusy && !busy))
        scrollToBottom();
}

void IdeTerminalPanelWidget::rebuildTabs()
{
    // Equal signatures keep the present tab widgets. Whatever a tab shows must therefore count in
    // the signature, or a change to it would not appear. The member has no value at first, so the
    // first call builds the tabs.
    const size_t signature = m_terminal.sessionChromeSignature();
    if (m_chromeSignature == signature)
        return;
    m_chromeSignature = signature;
    QList<IdeWorkbenchSessionTab> tabs;
    for (const IdeTerminalSession& session : m_terminal.sessions()) {
        // The callbacks run long after this loop, so they hold the id by value and not a reference
        // to the session.
        const QString id = session.id;
        tabs.append({session.title, QStringLiteral(">_"), id == m_terminal.activeSessionId(),
                     m_terminal.isSessionRunning(id), [this, id] { m_terminal.selectSession(id); },
                     [this, id] { m_terminal.closeSession(id); }});
    }
    m_tabBar->setTabs(tabs);
}

void IdeTerminalPanelWidget::renderOutput()
{
    const std::optional<IdeTerminalSession> active = m_terminal.activeSession();
    const QString id = active ? active->id : QString();
    const QStringList lines = active ? active->outputLines : QStringList();
    const bool busy = m_terminal.isBusy();
    const QString prompt = m_prompt->text();
    // setHtml() rebuilds the document and loses the user's selection, so it is skipped while
    // nothing differs. The prompt is compared too, because the command lines repeat it with the
    // project's label. m_rendered makes the first call draw.
    if (m_rendered && id == m_renderedSessionId && busy == m_renderedBusy && prompt == m_renderedPrompt
        && lines == m_renderedLines)
        return;
    m_rendered = true;
    m_renderedSessionId = id;
    m_renderedLines = lines;
    m_renderedBusy = busy;
    m_renderedPrompt = prompt;
    m_output->setHtml(outputHtml());
}

// Reads the controller afresh, not the remembered values, so the result is current between
// refreshes as well. A busy session with no blocks yet shows both the hint and the "Running…" row.
QString IdeTerminalPanelWidget::outputHtml() const
{
    using namespace IdeTerminalColors;
    const std::optional<IdeTerminalSession> active = m_terminal.activeSession();
    const QList<IdeTerminalOutputBlock> blocks =
        IdeTerminalOutputBlocks::fromLines(active ? active->outputLines : QStringList());
    const std::optional<QString> folder = projectFolder();
    QString html;
    for (int i = 0; i < blocks.size(); ++i)
        html += blockHtml(blocks.at(i), i == 0, folder);
    if (blocks.isEmpty())
        html += QStringLiteral("<div>") + styled(hintText(), dim(), 400) + QStringLiteral("</div>");
    if (m_terminal.isBusy())
        html += QStringLiteral("<div style=\"margin-top:4px\"><i>") + styled(QStringLiteral("Running\u2026"), dim(), 400)
                + QStringLiteral("</i></div>");
    return html;
}

void IdeTerminalPanelWidget::bindActiveSession()
{
    const std::optional<IdeTerminalSession> active = m_terminal.activeSession();
    // The draft is loaded once per change of session: doing it on each refresh would throw the
    // cursor to the end while the user types. With no active session the old id and text stay.
    if (!active || m_boundSessionId == active->id)
        return;
    m_boundSessionId = active->id;
    // setText() emits textChanged at once; the flag stops handleInputChanged() from writing the
    // draft back to the controller.
    m_bindingDraft = true;
    m_input->setText(active->draftCommand);
    m_input->setCursorPosition(int(m_input->text().size()));
    m_bindingDraft = false;
    // If the new draft equals the old text, textChanged is not emitted, so the button is updated
    // here as well.
    updateRunButton();
}

void IdeTerminalPanelWidget::handleInputChanged(const QString& text)
{
    if (!m_bindingDraft)
        m_terminal.setDraftCommand(text, m_terminal.activeSessionId());
    updateRunButton();
}

void IdeTerminalPanelWidget::updateRunButton()
{
    const bool visible = !m_terminal.isBusy() && !m_input->text().trimmed().isEmpty();
    // isVisible() would be false for the button whenever the panel itself is hidden;
    // isVisibleTo(this) leaves the panel's own state out.
    if (m_run->isVisibleTo(this) != visible)
        m_run->setVisible(visible);
}

void IdeTerminalPanelWidget::runCommand()
{
    const QString text = m_input->text().trimmed();
    const std::optional<IdeTerminalSession> active = m_terminal.activeSession();
    // Return arrives here whether or not the button shows, so the conditions are tested again.
    // Input of blanks alone is ignored and stays in the line.
    if (text.isEmpty() || !active || m_terminal.isBusy())
        return;
    // Clearing also runs handleInputChanged(), so the text and the session are copied beforehand.
    m_input->clear();
    m_terminal.setDraftCommand(QString(), active->id);
    // No result is taken here: what the command prints reaches the panel through the controller's
    // state in refresh().
    GuardedScope::start(m_terminal.runCommand(text, projectFolder(), active->id));
    scrollToBottom();
}

void IdeTerminalPanelWidget::scrollToBottom()
{
    // After setHtml() the scroll range is not final until the layout is done, so the jump waits
    // for the frame, and the maximum is read inside the callback.
    FrameScheduler::instance().addPostFrameCallback(this, [this] {
        QScrollBar* bar = m_output->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

bool IdeTerminalPanelWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A plain click on the transcript moves the typing to the input. A release that ends a
    // selection leaves the focus, so the selected text can be copied; while busy the input is
    // disabled and could not take it.
    if (watched == m_output->viewport() && event->type() == QEvent::MouseButtonRelease && !m_terminal.isBusy()
        && !m_output->textCursor().hasSelection())
        m_input->setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(watched, event);
}
