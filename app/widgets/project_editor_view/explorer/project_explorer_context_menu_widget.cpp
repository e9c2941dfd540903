/*
 * Draws and drives a hand-painted popup menu and hands the picked entry's id to the awaiting
 * caller. A call to show goes through open, which sizes and places the panel, takes a blurred
 * picture of the window behind it and puts the widget on a modal route. Mouse events are mapped to
 * entry indexes, and a finished click emits chosen, which pops the route with the id and so
 * resumes show. Painting, hit testing and the size hint walk the entries with the same row and
 * divider heights, so a change to one walk has to be made in the others.
 */
#include "widgets/project_editor_view/explorer/project_explorer_context_menu_widget.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/project_editor_view/explorer/explorer_popup_fonts.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr double cornerRadius = 10.0;
constexpr double fillOpacity = 0.88;
constexpr double borderOpacity = 0.10;
constexpr double hoverOpacity = 0.06;

// Runs the picture through a throwaway graphics scene, since QGraphicsBlurEffect works on scene
// items and widgets, not on a QImage. The scene owns the item and the item owns the effect, so
// both go when the function returns. A null source gives a null image, which paintEvent then
// skips.
QImage blurredImage(const QImage& source, double radius)
{
    if (source.isNull())
        return {};
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(source));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(radius);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(ThemeHelper::transparent.toQColor());
    QPainter painter(&out);
    // The source rectangle is the picture's own size: the blur widens the item's bounds, and
    // rendering the whole scene would scale the widened area down to fit.
    scene.render(&painter, QRectF(), QRectF(QPointF(0, 0), QSizeF(source.size())));
    return out;
}

} // namespace

int ProjectExplorerContextMenuWidget::estimatedHeight(const QList<Item>& items)
{
    int height = 0;
    for (const Item& item : items)
        height += item.isSeparator ? dividerHeight : rowHeight;
    return height;
}

// In a 1000 x 700 window with an estimate of 169 (five entries and a divider), a pointer at (900,
// 650) gives x = 1000 - 280 - 8 = 712 and y = 650 - 177 = 473. The panel is 169 + 8 high, so its
// bottom then meets the pointer.
QPoint ProjectExplorerContextMenuWidget::placement(QPoint pointer, QSize window, int estimatedHeight)
{
    int x = pointer.x();
    int y = pointer.y();
    if (x + menuWidth > window.width() - windowMargin)
        x = window.width() - menuWidth - windowMargin;
    if (y + estimatedHeight + windowMargin > window.height() - windowMargin)
        y = y - (estimatedHeight + windowMargin);
    // Opening upwards can pass the top: pointer y 100 with an estimate of 169 in a window 200 high
    // gives -77, which becomes 8.
    if (y < windowMargin)
        y = windowMargin;
    return {x, y};
}

OrvaneModalRoute* ProjectExplorerContextMenuWidget::open(QWidget* context, QPoint globalPosition,
                                                         const QList<Item>& items)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    const int estimate = estimatedHeight(items);
    const QPoint topLeft = placement(window->mapFromGlobal(globalPosition), window->size(), estimate);
    const QRect frame(topLeft, QSize(menuWidth, estimate + 2 * verticalPadding));
    // What lies behind the panel, taken before the route covers it.
    const QImage backdrop =
        window->isVisible() ? blurredImage(window->grab(frame).toImage(), backdropBlur) : QImage();

    AppDialogOptions options;
    options.barrierColor = ThemeHelper::transparent;
    options.barrierDismissible = false;
    options.closeOnEscape = true;
    return openAppDialog(
        context,
        [items, backdrop](OrvaneModalRoute& route) -> QWidget* {
            auto* menu = new ProjectExplorerContextMenuWidget(items, backdrop);
            // The route is held weakly, because the connection lives as long as the menu and must
            // not reach a route that is already gone.
            const QPointer<OrvaneModalRoute> target(&route);
            QObject::connect(menu, &ProjectExplorerContextMenuWidget::chosen, menu, [target](const QString& id) {
                if (target)
                    target->pop(id);
            });
            return menu;
        },
        options, [frame](const QSize&, QWidget*) { return frame; });
}

QCoro::Task<std::optional<QString>> ProjectExplorerContextMenuWidget::show(QWidget* context, QPoint globalPosition,
                                                                           QList<Item> items)
{
    OrvaneModalRoute* route = open(context, globalPosition, items);
    QCoro::Task<QVariant> waiting = OrvaneModalRoute::popResult(route);
    const QVariant result = co_await std::move(waiting);
    // An invalid variant means closed without a choice; a valid one counts as a choice even when
    // its text is empty.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

ProjectExplorerContextMenuWidget::ProjectExplorerContextMenuWidget(QList<Item> items, QImage backdrop,
                                                                   QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_backdrop(std::move(backdrop))
{
    setObjectName(QStringLiteral("projectExplorerContextMenu"));
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(ThemeHelper::black.at(0.35).toQColor());
    setGraphicsEffect(shadow);
}

QSize ProjectExplorerContextMenuWidget::sizeHint() const
{
    return {menuWidth, estimatedHeight(m_items) + 2 * verticalPadding};
}

// With an entry, a divider and an entry, rowRect(2) starts at y = 4 + 32 + 9 = 45.
QRect ProjectExplorerContextMenuWidget::rowRect(int index) const
{
    if (index < 0 || index >= m_items.size() || m_items.at(index).isSeparator)
        return {};
    int y = verticalPadding;
    for (int i = 0; i < index; ++i)
        y += m_items.at(i).isSeparator ? dividerHeight : rowHeight;
    return {0, y, menuWidth, rowHeight};
}

int ProjectExplorerContextMenuWidget::indexAt(QPoint position) const
{
    int y = verticalPadding;
    for (int i = 0; i < m_items.size(); ++i) {
        const int height = m_items.at(i).isSeparator ? dividerHeight : rowHeight;
        // Ranges are half open, so neighbours share no pixel: with two entries, y = 35 is entry 0
        // and y = 36 is entry 1. The padding above and below matches nothing.
        if (position.y() >= y && position.y() < y + height && position.x() >= 0 && position.x() < width())
            return m_items.at(i).isSeparator ? -1 : i;
        y += height;
    }
    return -1;
}

void ProjectExplorerContextMenuWidget::setHovered(int index)
{
    // A disabled entry counts as no hover, so it gets neither highlight nor hand cursor. The index
    // must come from indexAt or be -1, as only the lower bound is checked.
    const int hovered = index >= 0 && m_items.at(index).enabled ? index : -1;
    setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

void ProjectExplorerContextMenuWidget::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(indexAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void ProjectExplorerContextMenuWidget::leaveEvent(QEvent* event)
{
    setHovered(-1);
    QWidget::leaveEvent(event);
}

void ProjectExplorerContextMenuWidget::mousePressEvent(QMouseEvent* event)
{
    // Remembers the entry under the left button for the release to compare with; another button
    // clears it, which also cancels a click in progress.
    m_pressed = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : -1;
    event->accept();
}

void ProjectExplorerContextMenuWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = indexAt(event->position().toPoint());
    // Both ends of the click must lie on the same entry, so dragging off it cancels the choice.
    const bool click = event->button() == Qt::LeftButton && index >= 0 && index == m_pressed;
    m_pressed = -1;
    event->accept();
    // Emitted last: the listener pops the route this menu sits on, so no member is touched
    // afterwards.
    if (click && m_items.at(index).enabled)
        Q_EMIT chosen(m_items.at(index).id);
}

void ProjectExplorerContextMenuWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // m_fade also records that the fade has been started, so a later show does not fade in again.
    if (m_fade)
        return;
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(openingMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
    m_opacity = 0.0;
    m_fade->start();
}

void ProjectExplorerContextMenuWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    // Half a pixel in, the 1-px border is centred on pixels and stays sharp and inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, cornerRadius, cornerRadius);
    painter.save();
    painter.setClipPath(shape);
    if (!m_backdrop.isNull())
        painter.drawImage(QPointF(0, 0), m_backdrop);
    painter.fillPath(shape, ThemeHelper::panel.at(fillOpacity).toQColor());
    // Drops the clip before the border is drawn; the clip follows the border's centre line and
    // would cut away its outer half.
    painter.restore();
    painter.setPen(QPen(ThemeHelper::white.at(borderOpacity).toQColor(), 1.0));
    painter.drawPath(shape);

    const QFont labelFont = explorerPopupFont(CustomTextSize::size12());
    const QFont shortcutFont = explorerPopupFont(CustomTextSize::size10());
    int y = verticalPadding;
    for (int i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items.at(i);
        if (item.isSeparator) {
            painter.fillRect(QRectF(rowPadding, y + (dividerHeight - 1) / 2, menuWidth - 2 * rowPadding, 1),
                             ThemeHelper::outline.toQColor());
            y += dividerHeight;
            continue;
        }
        const QRect row(0, y, menuWidth, rowHeight);
        if (i == m_hovered) {
            QPainterPath highlight;
            highlight.addRoundedRect(QRectF(row).adjusted(4, 1, -4, -1), 6, 6);
            painter.fillPath(highlight, ThemeHelper::white.at(hoverOpacity).toQColor());
        }
        QRect textArea = row.adjusted(rowPadding, 0, -rowPadding, 0);
        const QString hint = item.enabled || item.disabledReason.isEmpty() ? item.shortcutHint : item.disabledReason;
        if (!hint.isEmpty()) {
            painter.setFont(shortcutFont);
            const int hintWidth = painter.fontMetrics().horizontalAdvance(hint);
            // right() is the last pixel inside, hence the + 1: the text area spans 12 to 267, so a
            // 40-px hint covers 228 to 267 and the label ends at 228 - 16 = 212.
            const QRect hintArea(textArea.right() - hintWidth + 1, row.top(), hintWidth, rowHeight);
            const bool reason = hint == item.disabledReason;
            painter.setPen(item.enabled || reason ? ThemeHelper::textMuted.toQColor()
                                                  : ThemeHelper::textMuted.at(0.3).toQColor());
            painter.drawText(hintArea, Qt::AlignVCenter | Qt::AlignRight, hint);
            textArea.setRight(hintArea.left() - shortcutGap);
        }
        painter.setFont(labelFont);
        const QColor labelColor = !item.enabled       ? ThemeHelper::textMuted.at(0.45).toQColor()
                                  : item.isDestructive ? ThemeHelper::danger.toQColor()
                                                       : ThemeHelper::text.toQColor();
        painter.setPen(labelColor);
        painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(item.label, Qt::ElideRight, textArea.width()));
        y += rowHeight;
    }
}
