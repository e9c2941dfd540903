/*
 * Lays out a grid of equal tiles but builds only those near the visible area, next to a separate
 * hand-painted card for a new project. setTiles and setVisibleArea both end in layoutFor, which
 * turns the area into a range of indices, releases built tiles outside it, and builds and places
 * those inside. m_built maps each index to its live tile. Heights come from the tile count, not
 * from the built tiles, so the grid keeps its full height while most of it is empty.
 */
#include "widgets/dashboard_view/dashboard_grid_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/banded_painting.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSet>

#include <cmath>

namespace {

constexpr int outlineBandRows = 32;

struct Geometry {
    int columns;
    int tileWidth;
    int tileHeight;
};

// Finds the fewest columns that keep a tile within the maximum width. If the maximum were 300 and
// the spacing 20, a width of 700 would give 720 / 320 = 2.25, so 3 columns of (700 - 40) / 3 = 220
// px.
Geometry geometryFor(int width)
{
    // The floor keeps tile sizes above zero while the widget has little or no width, and layoutFor
    // divides by a pitch made from them.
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
    // The release can arrive after the pointer has left the card, so dragging off before letting
    // go cancels the tap. The callback must leave the card alive, because the base handler still
    // runs after it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QFrame::mouseReleaseEvent(event);
}

void DashboardCreateProjectCardWidget::paintEvent(QPaintEvent* event)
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
    // The card, a few hundred rows of antialiased fill and dashed outline, in
    // bands (BandedPainting).
    BandedPainting::drawInBands(painter, box.intersected(QRectF(event->rect())), outlineBandRows,
                                [&] { painter.drawRoundedRect(box, ThemeHelper::cardRadius, ThemeHelper::cardRadius); });
    // The square spans 44 px above the centre to 12 px below it, and the label ends 48 px below
    // it, so the two together sit near the middle.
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
    // Layouts ask for heightForWidth only when the size policy says so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DashboardGridWidget::setTiles(int count, TileBuilder build, TileRelease release)
{
    std::map<int, QWidget*> previous;
    // Emptying the map first makes layoutFor ask the new builder for every index in range. The
    // builder may hand back a tile from the old list, so the old ones are released only
    // afterwards, through the new release callback.
    previous.swap(m_built);
    m_count = std::max(0, count);
    m_build = std::move(build);
    m_release = std::move(release);
    layoutFor(width());
    // What the builder did not hand back for the new list leaves the grid.
    QSet<QWidget*> kept;
    for (const auto& [index, tile] : m_built)
        kept.insert(tile);
    for (const auto& [index, tile] : previous)
        if (!kept.contains(tile) && m_release)
            m_release(tile);
    updateGeometry();
}

void DashboardGridWidget::setVisibleArea(const QRect& area)
{
    if (area == m_visible)
        return;
    m_visible = area;
    layoutFor(width());
}

QList<QWidget*> DashboardGridWidget::builtTiles() const
{
    QList<QWidget*> tiles;
    tiles.reserve(qsizetype(m_built.size()));
    for (const auto& [index, tile] : m_built)
        tiles.append(tile);
    return tiles;
}

int DashboardGridWidget::indexOf(const QWidget* tile) const
{
    for (const auto& [index, built] : m_built)
        if (built == tile)
            return index;
    return -1;
}

int DashboardGridWidget::heightForWidth(int width) const
{
    const Geometry g = geometryFor(width);
    // Rounds up, so a part-filled last row counts: 7 tiles in 3 columns give 9 / 3 = 3 rows.
    const int rows = (m_count + g.columns - 1) / g.columns;
    return rows <= 0 ? 0 : rows * g.tileHeight + (rows - 1) * spacing;
}

void DashboardGridWidget::layoutFor(int width)
{
    const Geometry g = geometryFor(width);
    // Until a visible area is set, the first 1000 px stand in for it.
    const QRect visible = m_visible.isNull() ? QRect(0, 0, std::max(width, 1), 1000) : m_visible;
    const int rowPitch = g.tileHeight + spacing;
    const int top = std::max(0, visible.top() - buildReach);
    const int bottom = std::max(0, visible.bottom() + buildReach);
    const int firstRow = top / rowPitch;
    const int lastRow = bottom / rowPitch;
    // The range is half open and capped by the count: rows 2 to 5 of 3 columns give 6 to 18, or 6
    // to 10 when there are 10 tiles.
    const int first = std::min(m_count, firstRow * g.columns);
    const int end = std::min(m_count, (lastRow + 1) * g.columns);

    for (auto it = m_built.begin(); it != m_built.end();) {
        if (it->first >= first && it->first < end) {
            ++it;
            continue;
        }
        QWidget* tile = it->second;
        // erase returns the next entry, which keeps the loop valid, and the tile is out of the map
        // before the callback runs.
        it = m_built.erase(it);
        if (m_release)
            m_release(tile);
    }
    for (int i = first; i < end; ++i) {
        QWidget*& tile = m_built[i];
        if (!tile) {
            tile = m_build ? m_build(i) : nullptr;
            if (!tile) {
                // The lookup above has already added an entry, so it is removed again; the map
                // then holds no null tile, and the next layout asks the builder once more.
                m_built.erase(i);
                continue;
            }
            if (tile->parentWidget() != this)
                tile->setParent(this);
        }
        const int column = i % g.columns;
        const int row = i / g.columns;
        tile->setGeometry(column * (g.tileWidth + spacing), row * rowPitch, g.tileWidth, g.tileHeight);
        // setParent hides a widget, so a newly adopted tile needs this to appear.
        tile->show();
    }
    setMinimumHeight(heightForWidth(width));
}
