#include "widgets/dashboard_view/dashboard_grid_widget.h"

#include "utils/helper/theme_helper/theme_helper.h"
#include "utils/ui/material_icons/material_icons.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

struct Geometry {
    int columns;
    int tileWidth;
    int tileHeight;
};

Geometry geometryFor(int width)
{
    const int usable = std::max(width, DashboardGridWidget::maxTileWidth / 2);
    const int columns = std::max(1, int(std::ceil(double(usable + DashboardGridWidget::spacing) /
                                                  (DashboardGridWidget::maxTileWidth + DashboardGridWidget::spacing))));
    const int tileWidth = (usable - DashboardGridWidget::spacing * (columns - 1)) / columns;
    return {columns, tileWidth, int(std::lround(tileWidth / DashboardGridWidget::widthToHeight))};
}

} // namespace

DashboardCreateProjectCardWidget::DashboardCreateProjectCardWidget(std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("DashboardCreateProjectCard"));
    setCursor(Qt::PointingHandCursor);
}

void DashboardCreateProjectCardWidget::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QFrame::enterEvent(event);
}

void DashboardCreateProjectCardWidget::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QFrame::leaveEvent(event);
}

void DashboardCreateProjectCardWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QFrame::mouseReleaseEvent(event);
}

void DashboardCreateProjectCardWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = ThemeHelper::panel.toQColor();
    if (m_hovered)
        fill = ThemeHelper::primary.toQColor().darker(380);
    painter.setBrush(fill);
    painter.setPen(QPen(m_hovered ? ThemeHelper::primary.toQColor() : ThemeHelper::outline.toQColor(), 1.0,
                        Qt::DashLine));
    painter.drawRoundedRect(box, ThemeHelper::cardRadius, ThemeHelper::cardRadius);
    const QRectF square(box.center().x() - 28, box.center().y() - 44, 56, 56);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeHelper::primary.toQColor());
    painter.drawRoundedRect(square, 14, 14);
    MaterialIcons::paint(&painter, square, QStringLiteral("add"), 30, ThemeHelper::white);
    painter.setPen(ThemeHelper::text.toQColor());
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const QRectF label(box.left() + 10, square.bottom() + 14, box.width() - 20, 22);
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(QStringLiteral("New project"), Qt::ElideRight, int(label.width())));
}

DashboardGridWidget::DashboardGridWidget(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DashboardGridWidget::setTiles(const QList<QWidget*>& tiles)
{
    m_tiles = tiles;
    for (QWidget* tile : m_tiles) {
        tile->setParent(this);
        tile->show();
    }
    layoutFor(width());
    updateGeometry();
}

int DashboardGridWidget::heightForWidth(int width) const
{
    const Geometry g = geometryFor(width);
    const int rows = int((m_tiles.size() + g.columns - 1) / g.columns);
    return rows <= 0 ? 0 : rows * g.tileHeight + (rows - 1) * spacing;
}

void DashboardGridWidget::layoutFor(int width)
{
    const Geometry g = geometryFor(width);
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        const int column = int(i % g.columns);
        const int row = int(i / g.columns);
        m_tiles.at(i)->setGeometry(column * (g.tileWidth + spacing), row * (g.tileHeight + spacing), g.tileWidth,
                                   g.tileHeight);
    }
    setMinimumHeight(heightForWidth(width));
}
