/*
 * Shows items as rows with one highlighted, and emits itemChosen() for the row on which the left
 * button is released. setMenu() replaces the items and the selection, and the height follows the
 * number of items. No scroll position is stored: firstShownRow() derives it from the selection.
 * Painting and hit testing both go through it and rowRect(), so a click picks the row drawn at
 * that place.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_slash_menu_least.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_text_style.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

AiComposerSlashMenuWidget::AiComposerSlashMenuWidget(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void AiComposerSlashMenuWidget::setMenu(const QList<AiComposerSlashItem>& items, int selectedIndex)
{
    const bool sizeChanged = items.size() != m_items.size();
    m_items = items;
    // With 3 items, an index of 7 becomes 2 and -1 becomes 0. An empty menu uses 0, which keeps
    // firstShownRow() at 0 for the "No matches" row.
    m_selectedIndex = items.isEmpty() ? 0 : qBound(0, selectedIndex, int(items.size()) - 1);
    if (sizeChanged) {
        setFixedHeight(sizeHint().height());
        updateGeometry();
    }
    update();
}

QSize AiComposerSlashMenuWidget::sizeHint() const
{
    // An empty menu still gets one row, as paintEvent() writes its "No matches" there. The 8 px
    // added below are the 4 px above and below the rows that rowRect() leaves.
    const int rows = qBound(1, int(m_items.size()), maxVisibleRows);
    return {240, rows * rowHeight + 8};
}

int AiComposerSlashMenuWidget::firstShownRow() const
{
    // Keeps the selected row in view.
    return qMax(0, m_selectedIndex - maxVisibleRows + 1);
}

QRect AiComposerSlashMenuWidget::rowRect(int index) const
{
    // The index counts from the start of the list, not from the first row on screen; callers pass
    // only rows in the shown range.
    const int shown = index - firstShownRow();
    return QRect(4, 4 + shown * rowHeight, width() - 8, rowHeight);
}

void AiComposerSlashMenuWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1.0));
    painter.setBrush(ThemeHelper::panel.toQColor());
    painter.drawRoundedRect(box, ThemeHelper::radius, ThemeHelper::radius);
    if (m_items.isEmpty()) {
        painter.setFont(aiComposerFont(CustomTextSize::size12()));
        painter.setPen(ThemeHelper::textMuted.toQColor());
        painter.drawText(rowRect(0).adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("No matches"));
        return;
    }
    const int first = firstShownRow();
    // The second bound stops at the last row that fits, the first at the end of a shorter list.
    for (int i = first; i < m_items.size() && i < first + maxVisibleRows; ++i) {
        const QRect row = rowRect(i);
        if (i == m_selectedIndex) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ThemeHelper::primary.at(0.14).toQColor());
            painter.drawRoundedRect(row, 6, 6);
        }
        const AiComposerSlashItem& item = m_items[i];
        const QFont label = aiComposerFont(CustomTextSize::size12(), 600);
        painter.setFont(label);
        painter.setPen((i == m_selectedIndex ? ThemeHelper::primary : ThemeHelper::text).toQColor());
        const QRect text = row.adjusted(8, 0, -8, 0);
        // Measured in the bold label font, because the subtitle starts where the label ends: a
        // width of 41.3 is rounded up to 42, and the gap of 8 puts the subtitle 50 px into the
        // text area.
        const double labelWidth = QFontMetricsF(label).horizontalAdvance(item.label);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, item.label);
        if (item.subtitle && !item.subtitle->isEmpty()) {
            const QFont muted = aiComposerFont(CustomTextSize::size12());
            painter.setFont(muted);
            painter.setPen(ThemeHelper::textMuted.toQColor());
            const QRect rest = text.adjusted(qCeil(labelWidth) + 8, 0, 0, 0);
            // Eliding in the middle keeps both the start and the end of a long subtitle readable.
            painter.drawText(rest, Qt::AlignVCenter | Qt::AlignLeft,
                             QFontMetricsF(muted).elidedText(*item.subtitle, Qt::ElideMiddle, rest.width()));
        }
    }
}

void AiComposerSlashMenuWidget::mousePressEvent(QMouseEvent* event)
{
    // An ignored press would travel on to the parent widget.
    event->accept(); // the release picks the row
}

void AiComposerSlashMenuWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int first = firstShownRow();
    for (int i = first; i < m_items.size() && i < first + maxVisibleRows; ++i) {
        // Rows do not overlap, so at most one matches; a release on the padding around them
        // chooses nothing.
        if (rowRect(i).contains(event->position().toPoint())) {
            const AiComposerSlashItem item = m_items[i]; // the bar may rebuild the menu
            Q_EMIT itemChosen(item);
            // Leaving at once matters, since a handler of the signal may have replaced the list
            // this loop walks over.
            return;
        }
    }
}
