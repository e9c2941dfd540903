/*
 * Turns the text and streaming state of a reasoning block into a one-line header and a foldable
 * panel of prose. setInputs() notes the moments when streaming starts and stops, stores the inputs
 * and ends in refresh(), which derives everything visible from the stored fields. tapHeader()
 * flips the fold and goes through refresh() too, so the label, chevron, header action and panel
 * stay in step. The hover background is painted by the block itself, behind the header, so the
 * event filter on the header asks the block to repaint.
 */
#include "widgets/project_editor_view/ai_assistant/cards/ai_thinking_block_widget.h"

#include "infra/clock/app_clock.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_text_size.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_click_row.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Two seconds or more read as a time; anything shorter as "briefly".
QString thoughtFor(qint64 seconds)
{
    return seconds >= 2 ? QStringLiteral("Thought for %1s").arg(seconds) : QStringLiteral("Thought briefly");
}

} // namespace

AiThinkingBlockWidget::AiThinkingBlockWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(0);

    m_header = new AiWorkLogClickRow(this);
    m_header->setAttribute(Qt::WA_Hover);
    m_header->installEventFilter(this);
    auto* headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(14, 0, 14, 0);
    headerLayout->setSpacing(4);
    m_label = new AiWorkLogText(1, m_header);
    // The direction is read through the lambda from m_expanded, so a changed fold needs a repaint
    // of the chevron; refresh() asks for it.
    m_chevron = new AiChevronWidget(
        14, [this] { return m_expanded ? AiChevronDirection::down : AiChevronDirection::right; }, m_header);
    m_chevron->setFixedSize(14, 14);
    headerLayout->addWidget(m_label, 1);
    headerLayout->addWidget(m_chevron);
    layout->addWidget(m_header);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("thinking-prose-panel"));
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(14, 6, 14, 0);
    m_proseLabel = new QLabel(m_panel);
    m_proseLabel->setWordWrap(true);
    // Reasoning text may contain markup characters; as plain text they are shown literally instead
    // of being interpreted as rich text.
    m_proseLabel->setTextFormat(Qt::PlainText);
    m_proseLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_proseLabel->setFont(aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size12)));
    QPalette palette = m_proseLabel->palette();
    palette.setColor(QPalette::WindowText, ThemeHelper::textMuted.toQColor());
    m_proseLabel->setPalette(palette);
    panelLayout->addWidget(m_proseLabel);
    layout->addWidget(m_panel);
    m_panel->hide();
}

void AiThinkingBlockWidget::setInputs(const QString& text, bool streaming, const std::optional<QDateTime>& startedAt,
                                      std::optional<qint64> durationMs)
{
    const QDateTime now = AppClock::instance().nowUtc();
    if (!m_hasInputs) {
        // A block that is already settled at its first input has no streaming time to measure; its
        // text is frozen at once.
        if (streaming)
            m_measuredStart = now;
        else
            m_frozenText = text;
    } else if (streaming && !m_streaming) {
        // Streaming again starts a new measurement. The old duration and frozen text must go, or
        // the next settled state would mix two runs.
        m_measuredStart = now;
        m_measuredDurationMs.reset();
        m_frozenText.reset();
    } else if (!streaming && m_streaming) {
        // The start seen by this widget wins over the given one. Streaming seen from 10:00:00.0 to
        // 10:00:07.4 measures 7400 ms, which the header shows as "Thought for 7s".
        const std::optional<QDateTime> start = m_measuredStart ? m_measuredStart : startedAt;
        m_measuredDurationMs = start ? std::optional<qint64>(start->msecsTo(now)) : std::nullopt;
        m_frozenText = text;
    }
    m_hasInputs = true;
    m_text = text;
    m_streaming = streaming;
    // The given start and duration are stored even for a settled block, so a duration that arrives
    // after the text was frozen still reaches the header.
    m_givenStart = startedAt;
    m_givenDurationMs = durationMs;
    refresh();
}

QString AiThinkingBlockWidget::headerLabel(bool streaming, std::optional<qint64> givenDurationMs,
                                           std::optional<qint64> measuredDurationMs,
                                           std::optional<qint64> sinceStartMs)
{
    if (streaming)
        return QStringLiteral("Thinking");
    // A given duration of zero or less counts as not given. This one is rounded, so 1500 ms reads
    // "Thought for 2s", while the elapsed time below is cut to whole seconds, so 1999 ms reads
    // "Thought briefly".
    if (givenDurationMs && *givenDurationMs > 0)
        return thoughtFor(std::llround(double(*givenDurationMs) / 1000.0));
    const std::optional<qint64> elapsed = measuredDurationMs ? measuredDurationMs : sinceStartMs;
    if (!elapsed)
        return thoughtFor(0);
    // A start later than the current clock gives a negative time; it is raised to 0 and reads
    // "Thought briefly".
    return thoughtFor(std::max<qint64>(0, *elapsed) / 1000);
}

QString AiThinkingBlockWidget::displayProse(const QString& text)
{
    QString shown = text.trimmed();
    // The limit applies after trimming. Spaces left at the cut are removed so that the ellipsis
    // follows a word, and the result has at most maxThinkingChars + 1 characters before it is
    // reflowed.
    if (shown.size() > maxThinkingChars) {
        shown.truncate(maxThinkingChars);
        while (!shown.isEmpty() && shown.back().isSpace())
            shown.chop(1);
        shown += QChar(0x2026);
    }
    const QString flowed = AiChatDisplayHelper::flowThinkingProseForDisplay(shown);
    if (flowed.isEmpty())
        return {};
    // Matches a whole run of blank lines, including lines of spaces, so "a\n \n\nb" becomes
    // "a\n\nb" with a single empty line between paragraphs.
    static const QRegularExpression paragraphBreak(QStringLiteral("\\n\\s*\\n"));
    return flowed.split(paragraphBreak).join(QStringLiteral("\n\n"));
}

QString AiThinkingBlockWidget::headerText() const
{
    return m_label->text();
}

bool AiThinkingBlockWidget::hasChevron() const
{
    // isHidden() tells the widget's own hidden state, whereas isVisible() would also be false
    // while a parent is not on screen.
    return !m_chevron->isHidden();
}

bool AiThinkingBlockWidget::isProseShown() const
{
    return !m_panel->isHidden();
}

void AiThinkingBlockWidget::tapHeader()
{
    if (!hasProse())
        return;
    m_expanded = !m_expanded;
    refresh();
}

bool AiThinkingBlockWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: it goes on to the base class, and the header still receives it.
    if (watched == m_header && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        update();
    return QWidget::eventFilter(watched, event);
}

void AiThinkingBlockWidget::paintEvent(QPaintEvent*)
{
    if (!hasProse() || !m_header->underMouse())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeHelper::globalHover.toQColor());
    painter.drawRoundedRect(QRectF(m_header->geometry()).adjusted(8, 0, -8, 0), 6, 6);
}

void AiThinkingBlockWidget::refresh()
{
    const QString& source = (!m_streaming && m_frozenText) ? *m_frozenText : m_text;
    m_prose = displayProse(source);
    std::optional<qint64> sinceStart;
    if (m_givenStart)
        sinceStart = m_givenStart->msecsTo(AppClock::instance().nowUtc());
    m_label->setRuns({{headerLabel(m_streaming, m_givenDurationMs, m_measuredDurationMs, sinceStart),
                       ThemeHelper::textMuted.toQColor(), aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size11))}});
    m_chevron->setVisible(hasProse());
    // Without prose the header gets an empty action, so there is nothing to unfold; m_expanded is
    // kept and applies again once prose arrives.
    m_header->setAction(hasProse() ? std::function<void()>([this] { tapHeader(); }) : std::function<void()>());
    const bool showProse = m_expanded && hasProse();
    // While folded, the label keeps its old text, which spares laying out long prose at each
    // streamed piece. Unfolding comes through here again and fills it before the panel is shown.
    if (showProse && m_proseLabel->text() != m_prose)
        m_proseLabel->setText(m_prose);
    m_panel->setVisible(showProse);
    m_chevron->update();
}
