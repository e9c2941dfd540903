/*
 * Keeps a mouse-transparent overlay on top of a scroll area's viewport and paints the ground
 * colour on it where content continues past an edge. attach() sets up the overlay, the event
 * filter and the scroll bar binding; detach() undoes all three, and a change of area or axis runs
 * between the two. Scroll bar changes reach sync(), which works out the edge flags, and the
 * overlay's paintEvent() turns them into a gradient through maskStops().
 */
#include "widgets/common/orvane_scroll_edge_fade.h"

#include "widgets/common/filled_ground.h"
#include "widgets/common/scroll_bar_metrics.h"

#include <QEvent>
#include <QPainter>

// The overlay is a child of the area, not of the fade, and holds a plain pointer to the fade. That
// pointer stays valid because the fade's destructor deletes the overlay through detach().
class OrvaneScrollEdgeFade::Overlay final : public QWidget {
public:
    Overlay(OrvaneScrollEdgeFade* fade, QWidget* parent) : QWidget(parent), m_fade(fade)
    {
        setObjectName(QStringLiteral("orvane.scrollEdgeFadeOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QList<FadeStop> stops = m_fade->maskStops();
        if (stops.isEmpty())
            return;
        // The ground over the content with the inverse of the mask's alpha.
        QList<FadeStop> cover = stops;
        // Where the mask is 0 the cover is 1 and the ground hides the content; where it is 1
        // nothing is laid over it.
        for (FadeStop& stop : cover)
            stop.alpha = 1.0 - stop.alpha;
        QLinearGradient gradient = edgeFadeGradient(QRectF(rect()), m_fade->axis(), cover);
        const QColor ground = m_fade->groundColor();
        QGradientStops colored = gradient.stops();
        // Only the alpha of each gradient stop is used; the colour comes from the ground. A cover
        // of 0.75 on a ground of alpha 0.8 gives 0.6.
        for (QGradientStop& stop : colored) {
            QColor color = ground;
            color.setAlphaF(ground.alphaF() * stop.second.alphaF());
            stop.second = color;
        }
        gradient.setStops(colored);
        QPainter painter(this);
        painter.fillRect(rect(), gradient);
    }

private:
    OrvaneScrollEdgeFade* m_fade;
};

OrvaneScrollEdgeFade::OrvaneScrollEdgeFade(QAbstractScrollArea* area, Qt::Orientation axis, double fadeExtent)
    : QObject(area), m_area(area), m_axis(axis), m_fadeExtent(fadeExtent)
{
    setObjectName(QStringLiteral("orvane.scrollEdgeFade"));
    attach();
}

OrvaneScrollEdgeFade::~OrvaneScrollEdgeFade()
{
    detach();
}

void OrvaneScrollEdgeFade::setScrollArea(QAbstractScrollArea* area)
{
    if (area == m_area)
        return;
    // Detaching has to come before m_area changes, as the filter, overlay and binding belong to
    // the old area.
    detach();
    m_area = area;
    // Ownership follows the area, so the fade is not destroyed along with the old one. With a null
    // area the parent stays as it was.
    if (area && parent() != area)
        setParent(area);
    m_flags = {};
    attach();
}

void OrvaneScrollEdgeFade::setAxis(Qt::Orientation axis)
{
    if (axis == m_axis)
        return;
    detach();
    m_axis = axis;
    m_flags = {};
    attach();
}

void OrvaneScrollEdgeFade::setContentKey(const QVariant& key)
{
    if (key == m_contentKey)
        return;
    m_contentKey = key;
    // Clearing the flags first removes the old content's fades even if sync() then gets no usable
    // metrics.
    m_flags = {};
    if (m_overlay)
        m_overlay->update();
    sync(true);
}

void OrvaneScrollEdgeFade::setGroundColor(const QColor& color)
{
    m_groundColor = color;
    if (m_overlay)
        m_overlay->update();
}

QColor OrvaneScrollEdgeFade::groundColor() const
{
    if (m_groundColor.isValid())
        return m_groundColor;
    // The search goes from the viewport outwards; the colour stays invalid when no widget on the
    // way has a ground.
    for (const QWidget* widget = m_viewport; widget; widget = widget->parentWidget())
        if (const std::optional<QColor> ground = filledGroundOf(*widget))
            return *ground;
    return QColor();
}

QList<FadeStop> OrvaneScrollEdgeFade::maskStops() const
{
    if (!m_viewport)
        return {};
    const QSize size = m_viewport->size();
    return edgeFadeStops(m_axis == Qt::Vertical ? size.height() : size.width(), m_fadeExtent, m_flags);
}

// Expects a detached state: m_overlay is overwritten without being deleted. A null area leaves the
// fade idle.
void OrvaneScrollEdgeFade::attach()
{
    if (!m_area)
        return;
    QWidget* viewport = m_area->viewport();
    m_viewport = viewport;
    viewport->installEventFilter(this);
    m_overlay = new Overlay(this, m_area);
    placeOverlay();
    m_overlay->show();

    ScrollAreaBinding::Hooks hooks;
    hooks.valueChanged = [this] { sync(false); };
    hooks.rangeChanged = [this] { sync(false); };
    // An area that gets a new scroll bar or viewport deletes the old one:
    // follow it (after the replacement has finished).
    hooks.replaced = [this] {
        detach();
        attach();
    };
    hooks.followViewport = true;
    m_bar = m_binding.bind(m_area, m_axis, hooks);
    sync(false);
}

// Can be called repeatedly, since the pointers are null after the first time. m_area and m_flags
// are kept, which lets the replaced hook attach again with the same edges.
void OrvaneScrollEdgeFade::detach()
{
    m_binding.unbind();
    // The viewport and the overlay may be gone already (the area is being
    // destroyed): touch them only through the guarded pointers.
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    delete m_overlay;
    m_overlay = nullptr;
    m_viewport = nullptr;
    m_bar = nullptr;
}

void OrvaneScrollEdgeFade::placeOverlay()
{
    if (!m_overlay || !m_viewport)
        return;
    // Viewport and overlay are both children of the area, so the geometry needs no conversion.
    m_overlay->setGeometry(m_viewport->geometry());
    // Above the content, below the scroll bars.
    m_overlay->raise();
    for (QScrollBar* bar : {m_area->verticalScrollBar(), m_area->horizontalScrollBar()}) {
        // Qt puts each scroll bar in a container widget on the area; raising the bar would only
        // reorder it inside that container, so the container is raised.
        QWidget* holder = bar ? bar->parentWidget() : nullptr;
        if (holder && holder != m_area && holder->parentWidget() == m_area)
            holder->raise();
    }
}

void OrvaneScrollEdgeFade::sync(bool clamp)
{
    if (!m_bar)
        return;
    if (clamp) {
        if (const std::optional<double> target = clampedScrollOffset(scrollBarMetrics(m_bar)))
            m_bar->setValue(m_bar->minimum() + qRound(*target));
    }
    const std::optional<EdgeFadeFlags> flags = edgeFadeFlagsFor(scrollBarMetrics(m_bar), m_axis);
    // Without flags the last known edges stay in place.
    if (!flags || *flags == m_flags)
        return;
    m_flags = *flags;
    if (m_overlay)
        m_overlay->update();
}

bool OrvaneScrollEdgeFade::eventFilter(QObject* watched, QEvent* event)
{
    // The overlay is the viewport's sibling and does not move or grow with it. The event is passed
    // on, so the viewport still handles it.
    if (watched == m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeOverlay();
        m_overlay->update();
    }
    return QObject::eventFilter(watched, event);
}
