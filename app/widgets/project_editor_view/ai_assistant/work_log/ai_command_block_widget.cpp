/*
 * Paints a shell command as a card and keeps it in step with its inputs. setInputs() stores the
 * command, and refresh() derives one AiCommandBlockState from it, which the title, summary, status
 * mark, header action and body all read. Folding and unfolding go through setExpanded(), which
 * reuses that state and touches just the mark and the body. The body is built on the first
 * unfolding and hidden afterwards, so its pointers stay null until then. Scrolling and automatic
 * unfolding are put off until after the frame.
 */
#include "widgets/project_editor_view/ai_assistant/work_log/ai_command_block_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_click_row.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"
#include "widgets/project_editor_view/bottom_panel/ide_log_output_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Limits in pixels for the output log: content 20 high still gets 48, content 600 high gets 240.
constexpr int resultMinHeight = 48;
constexpr int resultMaxHeight = 240;
constexpr int spinnerSize = 12;
// Each tick turns the arc by 24 degrees, so 15 ticks of 40 ms make a full turn in 600 ms.
constexpr int spinnerStepMs = 40;

QWidget* sectionLabel(const QString& text, QWidget* parent)
{
    return new AiWorkLogText(text, ThemeHelper::textMuted, aiWorkLogFont(10, 500), 1, parent);
}

} // namespace

AiCommandStatusMarkWidget::AiCommandStatusMarkWidget(QWidget* parent) : QWidget(parent)
{
    setFixedSize(16, 16);
    // Lets a click on the mark reach the header row beneath it, which does the folding.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Starts the timer on entering the spinner state and kills it on leaving, so other marks cost no
// ticks. A zero m_timer means none runs; repeated spinner calls keep the running timer and its
// angle, so the rotation doesn't jump when inputs arrive often.
void AiCommandStatusMarkWidget::setMark(AiCommandBlockState::Mark mark, bool expanded)
{
    m_mark = mark;
    m_expanded = expanded;
    const bool spins = mark == AiCommandBlockState::Mark::spinner;
    if (spins && !m_timer)
        m_timer = startTimer(spinnerStepMs);
    else if (!spins && m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
    update();
}

void AiCommandStatusMarkWidget::timerEvent(QTimerEvent* event)
{
    // Timers that aren't the spinner's belong to the base class.
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    m_angle = (m_angle + 24) % 360;
    update();
}

void AiCommandStatusMarkWidget::paintEvent(QPaintEvent*)
{
    using Mark = AiCommandBlockState::Mark;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    switch (m_mark) {
    case Mark::none:
        return;
    case Mark::spinner: {
        // Insets the ring by half the 1.6 pen width, so the stroke's outer edge stays within
        // spinnerSize: the ring is 10.4 wide and runs from 2.8 to 13.2 in the 16 pixel box, the
        // stroke from 2 to 14.
        const QRectF ring(box.center() - QPointF(spinnerSize / 2.0 - 0.8, spinnerSize / 2.0 - 0.8),
                          QSizeF(spinnerSize - 1.6, spinnerSize - 1.6));
        QPen pen(ThemeHelper::primary.at(0.85).toQColor(), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise; the negated start
        // makes the growing angle turn clockwise. The 270 degree span leaves a quarter open, which
        // makes the turning visible.
        painter.drawArc(ring, -m_angle * 16, 270 * 16);
        return;
    }
    case Mark::success:
        MaterialIcons::paint(&painter, box, QStringLiteral("check_circle_outline"), 14, aiWorkLogDone.at(0.9));
        return;
    case Mark::failure:
        MaterialIcons::paint(&painter, box, QStringLiteral("error_outline"), 14, ThemeHelper::primary.at(0.9));
        return;
    case Mark::chevron:
        paintAiChevron(painter, box, 16, m_expanded ? AiChevronDirection::up : AiChevronDirection::down,
                       ThemeHelper::textMuted);
        return;
    }
}

// Builds the header alone. The text column has the stretch, so it takes the width that the prompt
// and the mark leave.
AiCommandBlockWidget::AiCommandBlockWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new AiWorkLogClickRow(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(10, 8, 10, 8);
    header->setSpacing(8);
    auto* prompt = new AiWorkLogText(QStringLiteral(">_"), ThemeHelper::textMuted, aiWorkLogMonoFont(11, 600), 1,
                                     m_header);
    prompt->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(prompt, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = new AiWorkLogText(2, m_header);
    m_summary = new AiWorkLogText(1, m_header);
    column->addWidget(m_title);
    column->addWidget(m_summary);
    header->addLayout(column, 1);
    m_mark = new AiCommandStatusMarkWidget(m_header);
    header->addWidget(m_mark, 0, Qt::AlignVCenter);
    layout->addWidget(m_header);
}

void AiCommandBlockWidget::setInputs(const AiCommandActivity& command, bool live)
{
    // Read before m_hasInputs is set: the first call fills the card and returns, so automatic
    // unfolding can start with the second call at the earliest.
    const bool first = !m_hasInputs;
    m_command = command;
    m_live = live;
    m_hasInputs = true;
    refresh();
    if (first)
        return;

    // New inputs: follow the tail, then open on failure or while active.
    const QPointer<AiCommandBlockWidget> self(this);
    // isVisible() also needs every ancestor to be shown, so a log in a hidden section or window
    // isn't scrolled. The guarded pointer turns null if the card is deleted before the callback
    // runs.
    if (m_expanded && m_log && m_log->isVisible())
        FrameScheduler::instance().addPostFrameCallback([self] {
            if (self && self->m_log)
                self->m_log->scrollToEnd();
        });
    // Decided now but carried out later, so the callback looks at m_expanded again: a click, or a
    // callback queued by an earlier setInputs() in the same frame, may have unfolded the card
    // meanwhile.
    if (AiCommandBlockState::autoExpand(m_command, m_live, m_expanded) != AiCommandBlockState::AutoExpand::none)
        FrameScheduler::instance().addPostFrameCallback([self] {
            if (self && !self->m_expanded)
                self->setExpanded(true);
        });
}

void AiCommandBlockWidget::refresh()
{
    // Has to come first, since everything below reads m_state, refreshBody() included.
    m_state = AiCommandBlockState::of(m_command, m_live);
    m_title->setRuns({{m_state.title, ThemeHelper::text, aiWorkLogFont(12, 500)}});
    m_summary->setRuns({{m_state.summary, ThemeHelper::textMuted, aiWorkLogMonoFont(10)}});
    // A hidden label takes no room in the column, so a card without a summary has a one-part
    // header.
    m_summary->setVisible(!m_state.summary.isEmpty());
    m_mark->setMark(m_state.mark, m_expanded);
    // The empty function replaces a toggle bound by earlier inputs once the card is no longer
    // expandable.
    m_header->setAction(m_state.expandable ? std::function<void()>([this] { toggle(); }) : std::function<void()>());
    refreshBody();
}

void AiCommandBlockWidget::toggle()
{
    if (m_state.expandable)
        setExpanded(!m_expanded);
}

// Doesn't test expandable itself; refreshBody() combines both conditions. The mark is set again
// because its chevron depends on m_expanded.
void AiCommandBlockWidget::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_mark->setMark(m_state.mark, m_expanded);
    refreshBody();
}

// Called by refreshBody() while m_body is null, so it runs once per card. It creates the fixed
// frame of labels, dividers and log, and leaves the command lines to refreshBody(), which replaces
// them on every refresh of an open card.
void AiCommandBlockWidget::buildBody()
{
    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(hairlineDivider(m_body));

    m_commandSection = new QWidget(m_body);
    auto* commands = new QVBoxLayout(m_commandSection);
    commands->setContentsMargins(10, 8, 10, 8);
    commands->setSpacing(4);
    commands->addWidget(sectionLabel(QStringLiteral("Command"), m_commandSection));
    m_commandLines = new QVBoxLayout;
    m_commandLines->setSpacing(2);
    commands->addLayout(m_commandLines);
    body->addWidget(m_commandSection);

    m_resultDivider = hairlineDivider(m_body);
    body->addWidget(m_resultDivider);
    m_resultSection = new QWidget(m_body);
    auto* result = new QVBoxLayout(m_resultSection);
    result->setContentsMargins(10, 8, 10, 8);
    result->setSpacing(4);
    result->addWidget(sectionLabel(QStringLiteral("Result"), m_resultSection));
    m_log = new IdeLogOutputView(true, m_resultSection);
    result->addWidget(m_log);
    body->addWidget(m_resultSection);
    layout()->addWidget(m_body);
}

void AiCommandBlockWidget::refreshBody()
{
    // m_expanded can stay true while the state isn't expandable; the body then hides and returns
    // by itself when later inputs make the card expandable again.
    const bool shows = m_expanded && m_state.expandable;
    if (!shows) {
        if (m_body)
            m_body->hide();
        return;
    }
    if (!m_body)
        buildBody();
    // takeAt() hands over the layout item but not its widget, so both are deleted here. The
    // "Command" label sits in the enclosing layout and survives.
    while (QLayoutItem* item = m_commandLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& line : m_command.commands) {
        auto* text = new AiWorkLogText(QStringLiteral("$ ") + line, ThemeHelper::textSecondary, aiWorkLogMonoFont(10),
                                       12, m_commandSection);
        m_commandLines->addWidget(text);
    }
    const bool hasCommands = !m_command.commands.isEmpty();
    m_commandSection->setVisible(hasCommands);
    // The line separates two sections, so it needs both; a result without commands starts right
    // below the body's top divider.
    m_resultDivider->setVisible(hasCommands && m_state.showsResult);
    m_resultSection->setVisible(m_state.showsResult);
    m_log->setEmptyText(m_state.running ? QStringLiteral("Running\u2026") : QStringLiteral("No output yet."));
    m_log->setLogText(m_state.outputText);
    // Measured after the text is set, because the height follows from the content: 120 stays 120,
    // while anything above 240 is cut to 240 and has to be scrolled.
    m_log->setFixedHeight(std::clamp(m_log->contentHeight(), resultMinHeight, resultMaxHeight));
    m_body->show();
}

// Reads the lines back from the widgets rather than from m_command, so it reports what the card
// holds on screen. isHidden() is used instead of isVisible() because it stays false for an
// unfolded body whose window hasn't been shown yet.
QStringList AiCommandBlockWidget::shownCommandLines() const
{
    QStringList lines;
    if (!m_body || m_body->isHidden() || m_commandSection->isHidden())
        return lines;
    for (int i = 0; i < m_commandLines->count(); ++i)
        if (auto* text = qobject_cast<AiWorkLogText*>(m_commandLines->itemAt(i)->widget()))
            lines.append(text->text());
    return lines;
}

bool AiCommandBlockWidget::showsResultSection() const
{
    // The m_body test comes first: m_resultSection is null until buildBody() has run.
    return m_body && !m_body->isHidden() && !m_resultSection->isHidden();
}

void AiCommandBlockWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the 1 pixel outline on whole pixels and keeps it from being cut
    // off at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1));
    painter.setBrush(ThemeHelper::panel.toQColor());
    painter.drawRoundedRect(card, 8, 8);
    // Children paint after their parent, so this ground lies beneath the body's own contents. The
    // clip keeps the fill's square lower corners inside the card's rounded ones.
    if (m_body && !m_body->isHidden()) {
        // The body sits on a darker ground than the card.
        QPainterPath clip;
        clip.addRoundedRect(card, 8, 8);
        painter.setClipPath(clip);
        painter.fillRect(QRectF(m_body->geometry()), ThemeHelper::surface.toQColor());
    }
}
