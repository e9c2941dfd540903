#pragma once
// A scroll area's guarded scrollbar: the area shows its scroll bar on `axis`
// only while the bar can carry one (a measured range above zero). The answer
// is checked again only after the area scrolls, once per turn of the event
// loop however many scroll events arrive, and the bar is switched on or off
// only when the answer flips. So an area that has never been scrolled keeps
// the answer it had when the guard was attached; the first scroll turns the
// bar on.
//
// The guard belongs to the area it decorates (a child object); moving it to
// another area moves the listening with it.

#include "widgets/common/scroll_area_binding.h"

#include <QAbstractScrollArea>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QScrollBar>

class SafeScrollbar : public QObject {
    Q_OBJECT
public:
    explicit SafeScrollbar(QAbstractScrollArea* area, Qt::Orientation axis = Qt::Vertical);
    ~SafeScrollbar() override;

    // Moves the guard to another area: the old one is no longer listened to.
    void setScrollArea(QAbstractScrollArea* area);
    QAbstractScrollArea* scrollArea() const { return m_area; }

    bool canPaint() const { return m_canPaint; }
    bool checkPending() const { return m_checkPending; }

    static bool canPaint(const QScrollBar* bar);

private:
    void attach();
    void detach();
    void scheduleCheck();
    void check();
    void applyPolicy();

    QPointer<QAbstractScrollArea> m_area;
    QPointer<QScrollBar> m_bar;
    Qt::Orientation m_axis;
    bool m_canPaint = false;
    bool m_checkPending = false;
    ScrollAreaBinding m_binding{this};
};
