/*
 * Shows a list of steps as a foldable to-do card that stays hidden while the list is empty. New
 * inputs and taps on the header both change the stored state and then call refresh, which derives
 * the header text, the current step and the rows from it. Rows exist only while the card is
 * expanded and are rebuilt on each refresh, so pointers to them must not be kept. The card
 * background and the header's hover band are painted by the card itself.
 */
#include "widgets/project_editor_view/ai_assistant/cards/ai_status_steps_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_glyph.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_text_size.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_status_step_icon.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_click_row.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Skipped steps count as finished, so the header can reach its full count without every step being
// done.
bool finished(const AiStatusStep& step)
{
    return step.done || step.skipped;
}

} // namespace

AiStatusStepsWidget::AiStatusStepsWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new AiWorkLogClickRow(this);
    m_header->setAttribute(Qt::WA_Hover);
    m_header->setAction([this] { tapHeader(); });
    // The header's hover band is painted by this widget, which therefore has to learn when the
    // pointer enters or leaves the header.
    m_header->installEventFilter(this);
    auto* headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(10, 8, 10, 8);
    headerLayout->setSpacing(6);
    headerLayout->addWidget(new AiMessageGlyph(QStringLiteral("checklist"), 14, ThemeHelper::textMuted, m_header), 0,
                            Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_headerText = new AiWorkLogText(1, m_header);
    m_current = new AiWorkLogText(1, m_header);
    texts->addWidget(m_headerText);
    texts->addWidget(m_current);
    headerLayout->addLayout(texts, 1);
    // The direction is read through a callback, so after m_expanded changes the arrow needs just a
    // repaint, which refresh requests.
    m_arrow = new AiChevronWidget(
        16, [this] { return m_expanded ? AiChevronDirection::up : AiChevronDirection::down; }, m_header);
    m_arrow->setFixedSize(16, 16);
    headerLayout->addWidget(m_arrow, 0, Qt::AlignTop);
    layout->addWidget(m_header);

    m_rowsBox = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(10, 0, 10, 10);
    m_rowsLayout->setSpacing(6);
    layout->addWidget(m_rowsBox);
    hide();
}

// Five steps with none finished give "To-do · 5"; with two done and one skipped it is "To-do ·
// 3/5".
QString AiStatusStepsWidget::headerTextFor(const QList<AiStatusStep>& steps)
{
    const qsizetype done = std::count_if(steps.begin(), steps.end(), finished);
    if (done == 0)
        return QStringLiteral("To-do \u00B7 %1").arg(steps.size());
    return QStringLiteral("To-do \u00B7 %1/%2").arg(done).arg(steps.size());
}

void AiStatusStepsWidget::setInputs(const QList<AiStatusStep>& steps, bool streaming)
{
    // Skipping equal inputs keeps the existing rows, and any running spinner in them, instead of
    // recreating them. While folded the rows layout is empty, so the call goes through to refresh.
    if (steps == m_steps && streaming == m_streaming && !m_rowsLayout->isEmpty())
        return;
    m_steps = steps;
    m_streaming = streaming;
    refresh();
}

QString AiStatusStepsWidget::headerText() const
{
    return m_headerText->text();
}

QString AiStatusStepsWidget::currentStepText() const
{
    // isHidden() reflects the label's own flag, so the answer is right even when a parent is not
    // on screen yet.
    return m_current->isHidden() ? QString() : m_current->text();
}

QList<AiStatusStepRow*> AiStatusStepsWidget::rows() const
{
    if (!m_expanded)
        return {};
    return m_rowsBox->findChildren<AiStatusStepRow*>(Qt::FindDirectChildrenOnly);
}

void AiStatusStepsWidget::tapHeader()
{
    m_expanded = !m_expanded;
    refresh();
}

void AiStatusStepsWidget::refresh()
{
    setVisible(!m_steps.isEmpty());
    m_headerText->setRuns({{headerTextFor(m_steps), ThemeHelper::textMuted.toQColor(),
                            [] {
                                QFont font = aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size10), 600);
                                font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
                                return font;
                            }()}});
    QString current;
    // Searched from the end, so with several active steps the last one is named.
    for (auto it = m_steps.crbegin(); it != m_steps.crend(); ++it)
        if (it->active) {
            current = it->label;
            break;
        }
    QFont italic = aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size11));
    italic.setItalic(true);
    m_current->setRuns({{current, ThemeHelper::textSecondary.toQColor(), italic}});
    // Expanded, the rows already show the active step, so this line serves the folded card alone.
    m_current->setVisible(!m_expanded && !current.isEmpty());

    // takeAt hands over the layout item, which does not own its widget, so both are deleted.
    // Deleting at once, not later, keeps rows() from finding old rows beside the new ones.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_expanded)
        for (const AiStatusStep& step : m_steps)
            m_rowsLayout->addWidget(new AiStatusStepRow(step, m_streaming, m_rowsBox));
    m_rowsBox->setVisible(m_expanded && !m_steps.isEmpty());
    m_arrow->update();
    update();
}

bool AiStatusStepsWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Only a repaint is requested; the event itself is passed on, so the header still handles it.
    if (watched == m_header && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        update();
    return QWidget::eventFilter(watched, event);
}

void AiStatusStepsWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.setClipPath(card);
    painter.fillPath(card, ThemeHelper::globalHover.toQColor());
    if (m_header->underMouse()) {
        // The hover keeps the top corners round, and the bottom ones too while folded.
        QPainterPath hover;
        const QRectF band(0, 0, width(), m_header->height());
        hover.addRect(band);
        painter.fillPath(hover.intersected(card), ThemeHelper::globalHover.toQColor());
    }
    // The clip has to end before the outline is drawn, or the outer half of the stroke would be
    // cut away.
    painter.setClipping(false);
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1));
    painter.drawPath(card);
}

AiStatusStepRow::AiStatusStepRow(const AiStatusStep& step, bool streaming, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_mark = new AiStatusMarkWidget(14, this);
    m_mark->setMark(AiStatusMarkWidget::stepMark(step, streaming), ThemeHelper::primary.at(0.85).toQColor());
    layout->addWidget(m_mark, 0, Qt::AlignTop);
    QFont font = aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size11));
    QColor colour = ThemeHelper::textMuted.at(0.45).toQColor(); // pending: a lighter muted tone
    QString label = step.label;
    // Same priority as stepMark, so text and mark agree on skipped before done before active.
    // Streaming affects the mark alone: an active step keeps its bright text after the stream
    // ends.
    if (step.skipped) {
        label += QStringLiteral(" (skipped)");
        font.setStrikeOut(true);
        colour = ThemeHelper::textMuted.toQColor();
        // Scales the colour's own alpha, so an opaque tone ends at 0.8 and a translucent one gets
        // fainter still.
        colour.setAlphaF(colour.alphaF() * 0.8);
    } else if (step.done) {
        colour = ThemeHelper::textMuted.toQColor();
    } else if (step.active) {
        colour = ThemeHelper::text.toQColor();
    }
    m_label = new AiWorkLogText(label, colour, font, 3, this);
    layout->addWidget(m_label, 1);
}

QString AiStatusStepRow::labelText() const
{
    return m_label->text();
}

bool AiStatusStepRow::isStruckThrough() const
{
    // The emptiness test must come first, since first() on an empty list is not allowed.
    return !m_label->runs().isEmpty() && m_label->runs().first().font.strikeOut();
}
