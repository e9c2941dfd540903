/*
 * Paints a menu card by hand, without child widgets for the rows. The size hint, the painting and
 * the hit test share entryHeight(), so the row drawn under the pointer is the row a press picks.
 * setEntries() replaces the content and forgets the hover, mouse moves update the highlighted row,
 * and a left press hands that entry's action to onChosen. Closing the menu is left to its user.
 */
#include "widgets/scrivel/scrivel_context_menu.h"

#include "infra/theme_helper/theme_roles.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

ScrivelContextMenu::ScrivelContextMenu(QWidget* parent) : QWidget(parent)
{
    // Keyboard focus stays where it was when the menu is clicked.
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends move events only while a button is held, and the hover would not
    // follow the pointer.
    setMouseTracking(true);
}

void ScrivelContextMenu::setEntries(const QList<ScrivelPopupContent::ContextMenuEntry>& entries, QColor background,
                                    const SuggestionStyle& style)
{
    m_entries = entries;
    m_background = background;
    m_style = style;
    // The old index may lie beyond the new entries.
    m_hovered.reset();
    updateGeometry();
    update();
}

QFont ScrivelContextMenu::labelFont() const
{
    const EditorTextStyle& text = m_style.textStyle;
    QFont font(text.fontFamily.isEmpty() ? QStringLiteral("JetBrains Mono") : text.fontFamily);
    font.setPixelSize(int(std::lround(text.fontSize.value_or(13))));
    return font;
}

QFont ScrivelContextMenu::shortcutFont() const
{
    QFont font = labelFont();
    font.setPixelSize(int(shortcutFontSize));
    return font;
}

double ScrivelContextMenu::entryHeight() const
{
    // A font 17 px high gives a row of 33.
    return QFontMetricsF(labelFont()).height() + 2 * entryPaddingY;
}

QSize ScrivelContextMenu::sizeHint() const
{
    const QFontMetricsF label(labelFont());
    const QFontMetricsF shortcut(shortcutFont());
    double width = 0;
    // A label of 100 px with a shortcut of 40 needs 100 + 24 + 40 + 32 = 196 px.
    for (const auto& entry : m_entries)
        width = std::max(width, label.horizontalAdvance(entry.label) + labelGap
                                    + shortcut.horizontalAdvance(entry.shortcutLabel) + 2 * entryPaddingX);
    return QSize(int(std::ceil(width)), int(std::ceil(entryHeight() * m_entries.size())));
}

std::optional<int> ScrivelContextMenu::entryAt(QPointF point) const
{
    // Negative heights are ruled out first, since the cast below truncates towards zero and would
    // turn -5 into row 0. With rows of 33, a height of 70 is row 2.
    if (point.x() < 0 || point.x() >= width() || point.y() < 0)
        return std::nullopt;
    const int index = int(point.y() / entryHeight());
    if (index >= m_entries.size())
        return std::nullopt;
    return index;
}

void ScrivelContextMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const double radius = m_style.shapeBorderRadius;
    // The half-pixel inset keeps the 1-px border inside the widget and on whole pixels.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, m_background);
    painter.setPen(QPen(QColor::fromRgba(m_style.shapeBorderColor), 1));
    painter.drawPath(shape);
    // Clipped so the hover fill of the first and last rows follows the rounded corners.
    painter.setClipPath(shape);
    const double h = entryHeight();
    const QColor textColor
        = QColor::fromRgba(m_style.textStyle.color.value_or(ThemeRole::editorPopupTextFallback.argb()));
    QColor shortcutColor = textColor;
    shortcutColor.setAlpha(150);
    for (int i = 0; i < m_entries.size(); ++i) {
        const QRectF row(0, i * h, width(), h);
        if (m_hovered && *m_hovered == i)
            painter.fillRect(row, QColor::fromRgba(m_style.hoverColor));
        const QRectF content = row.adjusted(entryPaddingX, entryPaddingY, -entryPaddingX, -entryPaddingY);
        painter.setFont(labelFont());
        painter.setPen(textColor);
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, m_entries.at(i).label);
        painter.setFont(shortcutFont());
        painter.setPen(shortcutColor);
        painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter, m_entries.at(i).shortcutLabel);
    }
}

void ScrivelContextMenu::mouseMoveEvent(QMouseEvent* event)
{
    const auto entry = entryAt(event->position());
    if (entry != m_hovered) {
        m_hovered = entry;
        update();
    }
}

void ScrivelContextMenu::mousePressEvent(QMouseEvent* event)
{
    // Accepted for other buttons too, so a press on the card does not travel on to the parent.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    if (const auto entry = entryAt(event->position()); entry && onChosen)
        onChosen(m_entries.at(*entry).action);
}

void ScrivelContextMenu::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered.reset();
    update();
}
