#pragma once
// Fades a scroll area's content out towards an edge while more content lies
// beyond that edge.
//
// The fade has the shape of a mask along `axis` (opaque in the middle,
// transparent at each edge with more content, see edgeFadeStops). Qt widgets
// cannot be composited through an alpha mask reliably (a widget with an
// effect still hides its opaque descendants' ground from the painting of its
// ancestors), so the fade paints the ground instead: a thin overlay above the
// viewport lays the ground colour over the content with the inverse of the
// mask's alpha. On the kit's solid grounds this looks the same as masking the
// content. The ground is the viewport's own fill, else the nearest ancestor's
// fill or window colour, unless set explicitly. The scroll bars stay above the
// overlay and are never faded.
//
// The flags follow the area's scroll bar on `axis`: every value and range
// change applies the new metrics at once (Qt reports both, so no polling over
// the first frames is needed), and the overlay repaints only when a flag flips
// or the viewport's size changes. The fade belongs to the area (a child
// object).

#include "infra/orvane_scroll_behavior/scroll_edge_fade_logic.h"
#include "widgets/common/scroll_area_binding.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QScrollBar>
#include <QVariant>

class OrvaneScrollEdgeFade : public QObject {
    Q_OBJECT
public:
    static constexpr double defaultFadeExtent = 36.0;

    OrvaneScrollEdgeFade(QAbstractScrollArea* area, Qt::Orientation axis, double fadeExtent = defaultFadeExtent);
    ~OrvaneScrollEdgeFade() override;

    // Moves the fade to another area.
    void setScrollArea(QAbstractScrollArea* area);
    QAbstractScrollArea* scrollArea() const { return m_area; }
    void setAxis(Qt::Orientation axis);
    Qt::Orientation axis() const { return m_axis; }
    double fadeExtent() const { return m_fadeExtent; }

    // A value that changes when the content is replaced. A new value clears
    // both edges and pulls an offset left over from longer content back into
    // the new range, without animation.
    void setContentKey(const QVariant& key);

    // The colour the content fades into; an invalid colour finds it.
    void setGroundColor(const QColor& color);
    QColor groundColor() const;

    EdgeFadeFlags flags() const { return m_flags; }
    // The mask's stops for the viewport's current size (empty: no fade).
    QList<FadeStop> maskStops() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Overlay;

    void attach();
    void detach();
    void sync(bool clamp);
    void placeOverlay();

    QPointer<QAbstractScrollArea> m_area;
    QPointer<QWidget> m_viewport;
    QPointer<QScrollBar> m_bar;
    QPointer<Overlay> m_overlay;
    Qt::Orientation m_axis;
    double m_fadeExtent;
    QVariant m_contentKey;
    QColor m_groundColor;
    EdgeFadeFlags m_flags;
    ScrollAreaBinding m_binding{this};
};
