/*
 * Lays out one row per sub-agent task, with an optional waiting line under them.
 * AiCursorTaskGroupWidget::setInputs() throws away the previous rows and builds new ones, and each
 * row takes its texts and accent colour from AiExploreGroupDisplay once, in its constructor.
 * Nothing updates a row in place, so a changed task shows up through the next setInputs() call.
 */
#include "widgets/project_editor_view/ai_assistant/work_log/ai_cursor_task_group_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "services/ai/display/ai_explore_group_display.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int glyphSize = 12;
// The group's layout has zero spacing, so these two gaps are inserted by hand and can differ.
constexpr int rowGap = 8;
constexpr int waitingGap = 10;

} // namespace

// The attention case leaves the switch and shares the final return, which also gives any value
// outside the listed cases a colour.
QColor aiTaskAccentColor(const AiExploreActivity& task)
{
    switch (AiExploreGroupDisplay::taskAccent(task)) {
    case AiExploreGroupDisplay::TaskAccent::completed:
        return aiWorkLogDone;
    case AiExploreGroupDisplay::TaskAccent::cancelled:
        return ThemeHelper::textSecondary.at(0.6);
    case AiExploreGroupDisplay::TaskAccent::attention:
        break;
    }
    return ThemeHelper::primary;
}

AiSubagentGlyph::AiSubagentGlyph(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setFixedSize(glyphSize, glyphSize);
}

void AiSubagentGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor dot = m_color;
    // Scales the alpha instead of replacing it, so a translucent accent stays fainter than an
    // opaque one: 0.6 becomes 0.54, 1.0 becomes 0.9.
    dot.setAlphaF(dot.alphaF() * 0.9);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    // QRectF gives the true centre, 6 by 6 in the 12 pixel square, where the integer QRect would
    // round to 5 by 5. The dots reach 3.84 plus 1.56, or 5.4 pixels from it, and so fit inside the
    // widget.
    const QPointF c = QRectF(rect()).center();
    const double reach = glyphSize * 0.32;
    const double radius = glyphSize * 0.13;
    for (const QPointF offset : {QPointF(0, -reach), QPointF(reach, 0), QPointF(0, reach), QPointF(-reach, 0)})
        painter.drawEllipse(c + offset, radius, radius);
}

AiTaskRowWidget::AiTaskRowWidget(const AiExploreActivity& task, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_glyph = new AiSubagentGlyph(aiTaskAccentColor(task), this);
    auto* glyphColumn = new QVBoxLayout;
    // The top margin lowers the glyph towards the middle of the title's first line, and the
    // stretch below holds it there when the texts wrap.
    glyphColumn->setContentsMargins(0, 3, 0, 0);
    glyphColumn->addWidget(m_glyph);
    glyphColumn->addStretch();
    row->addLayout(glyphColumn);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(10);
    m_title = new AiWorkLogText(AiExploreGroupDisplay::taskTitle(task), ThemeHelper::text, aiWorkLogFont(12, 600), 2,
                                this);
    m_agent = new AiWorkLogText(AiExploreGroupDisplay::taskAgentLabel(task), ThemeHelper::textMuted, aiWorkLogFont(11),
                                1, this);
    // Keeps the agent label at its own size, so the title, which has the stretch, gives way when
    // the row gets narrow.
    m_agent->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    titleLine->addWidget(m_title, 1, Qt::AlignTop);
    titleLine->addWidget(m_agent, 0, Qt::AlignTop);
    column->addLayout(titleLine);
    m_detail = new AiWorkLogText(AiExploreGroupDisplay::taskDetail(task), ThemeHelper::textMuted, aiWorkLogFont(11), 2,
                                 this);
    column->addWidget(m_detail);
    row->addLayout(column, 1);
}

QString AiTaskRowWidget::title() const
{
    return m_title->text();
}

QString AiTaskRowWidget::agent() const
{
    return m_agent->text();
}

QString AiTaskRowWidget::detail() const
{
    return m_detail->text();
}

AiCursorTaskGroupWidget::AiCursorTaskGroupWidget(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 4, 0, 4);
    m_layout->setSpacing(0);
}

// Deletes the old rows at once, so pointers obtained earlier from rows() are invalid after this
// call.
void AiCursorTaskGroupWidget::setInputs(const QList<AiExploreActivity>& tasks, bool feedStreaming,
                                        bool groupStreaming)
{
    // Rows hold no state: they are made again from the inputs.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        // Null for the spacing items between rows, which delete accepts.
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    // The label was deleted in the loop above; without the reset showsWaiting() would go on
    // reporting it.
    m_waiting = nullptr;
    setVisible(!tasks.isEmpty());
    for (const AiExploreActivity& task : tasks) {
        // Puts the gap before every row but the first, so three rows get two gaps, 16 pixels in
        // all, and none trails the last.
        if (!m_rows.isEmpty())
            m_layout->addSpacing(rowGap);
        auto* row = new AiTaskRowWidget(task, this);
        m_layout->addWidget(row);
        m_rows.append(row);
    }
    if (AiExploreGroupDisplay::showsWaitingForSubagent(tasks, feedStreaming, groupStreaming)) {
        m_layout->addSpacing(waitingGap);
        m_waiting = new AiWorkLogText(QStringLiteral("Waiting for subagent"), ThemeHelper::textMuted,
                                      aiWorkLogFont(11), 1, this);
        m_layout->addWidget(m_waiting);
    }
}

bool AiCursorTaskGroupWidget::showsWaiting() const
{
    // The pointer doubles as the flag, since setInputs() creates the label just when it is to be
    // shown.
    return m_waiting != nullptr;
}
