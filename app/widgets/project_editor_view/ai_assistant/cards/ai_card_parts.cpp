/*
 * Paints and lays out the pieces that result cards are assembled from. The wrapping row uses one
 * placement routine both to measure its height and to move its children, so the height it reports
 * and the layout it applies agree. The link funnels mouse releases and direct calls through
 * click(), and restyles itself when it is enabled or disabled.
 */
#include "widgets/project_editor_view/ai_assistant/cards/ai_card_parts.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_chat_prose_style.h"

#include <QMouseEvent>
#include <QPainter>

AiCardFrame::AiCardFrame(double radius, PaletteColor border, std::optional<PaletteColor> fill, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_border(border), m_fill(fill)
{
}

void AiCardFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_border.toQColor(), ThemeHelper::thinOutlineWidth));
    painter.setBrush(m_fill ? QBrush(m_fill->toQColor()) : QBrush(Qt::NoBrush));
    // The half-pixel inset keeps the antialiased outline inside the widget instead of being
    // clipped at its edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

AiWrapRow::AiWrapRow(int spacing, int runSpacing, QWidget* parent)
    : QWidget(parent), m_spacing(spacing), m_runSpacing(runSpacing)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The two-argument size policy carries no height-for-width flag, so the policy is read back,
    // flagged and set again.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AiWrapRow::addItem(QWidget* item)
{
    item->setParent(this);
    m_items.append(item);
    // Giving a widget a new parent hides it, so it must be shown again.
    item->show();
    updateGeometry();
}

// Walks the items left to right and returns the total height; it moves them only when apply is
// set. With width 100, spacing 8, run spacing 4 and items 40, 40 and 30 wide and 20 high, the
// third would end at 126, so it starts a new row at y 24 and the result is 44.
int AiWrapRow::place(int width, bool apply) const
{
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QWidget* item : m_items) {
        const QSize size = item->sizeHint();
        // The x > 0 test keeps an item wider than the row from leaving an empty row above it; such
        // an item is narrowed to the row's width when applied.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight + m_runSpacing;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(x, y, qMin(size.width(), qMax(width, 1)), size.height());
        x += size.width() + m_spacing;
        rowHeight = qMax(rowHeight, size.height());
    }
    return m_items.isEmpty() ? 0 : y + rowHeight;
}

int AiWrapRow::heightForWidth(int width) const
{
    return place(width, false);
}

QSize AiWrapRow::sizeHint() const
{
    int width = 0;
    for (QWidget* item : m_items)
        width += item->sizeHint().width() + m_spacing;
    // Takes off the spacing counted after the last item; an empty row would otherwise go negative.
    // Two items of 40 with spacing 8 give 88, which place() fits in one row.
    width = qMax(0, width - m_spacing);
    return {width, place(width, false)};
}

QSize AiWrapRow::minimumSizeHint() const
{
    return {0, 0};
}

void AiWrapRow::resizeEvent(QResizeEvent*)
{
    place(width(), true);
}

AiTextLink::AiTextLink(const QString& text, double (*size)(), std::function<void()> onTap, QWidget* parent)
    : QLabel(text, parent), m_onTap(std::move(onTap))
{
    setFont(aiProseFont(size(), 600));
    followWindowHeight(this, TextStyleSpec{0, 600, std::nullopt, 0}, size);
    applyLook();
}

void AiTextLink::click()
{
    // The enabled test matters for direct calls, which don't pass through Qt's own blocking of
    // mouse input to disabled widgets.
    if (isEnabled() && m_onTap)
        m_onTap();
}

void AiTextLink::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
    QLabel::mouseReleaseEvent(event);
}

void AiTextLink::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // applyLook() sets the palette, which sends another change event here; reacting to
    // EnabledChange alone keeps that from looping.
    if (event->type() == QEvent::EnabledChange)
        applyLook();
}

void AiTextLink::applyLook()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, isEnabled() ? ThemeHelper::primary : ThemeHelper::primary.at(0.4));
    setPalette(palette);
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QLabel* aiCardLabel(const QString& text, double (*size)(), int weight, PaletteColor color, bool wrap)
{
    auto* label = new QLabel(text);
    // Plain text keeps markup-like characters in the text from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(aiProseFont(size(), weight));
    followWindowHeight(label, TextStyleSpec{0, weight, std::nullopt, 0}, size);
    label->setWordWrap(wrap);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
