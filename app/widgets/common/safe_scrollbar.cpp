#include "widgets/common/safe_scrollbar.h"

#include "widgets/common/scroll_bar_metrics.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace {
QScrollBar* barOf(QAbstractScrollArea* area, Qt::Orientation axis)
{
    if (!area)
        return nullptr;
    return axis == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
}
} // namespace

SafeScrollbar::SafeScrollbar(QAbstractScrollArea* area, Qt::Orientation axis)
    : QObject(area), m_area(area), m_axis(axis)
{
    setObjectName(QStringLiteral("orvane.safeScrollbar"));
    attach();
}

SafeScrollbar::~SafeScrollbar()
{
    detach();
}

bool SafeScrollbar::canPaint(const QScrollBar* bar)
{
    return bar && canPaintScrollbar({scrollBarMetrics(bar)});
}

void SafeScrollbar::setScrollArea(QAbstractScrollArea* area)
{
    if (area == m_area)
        return;
    detach();
    m_area = area;
    if (area && parent() != area)
        setParent(area);
    attach();
}

void SafeScrollbar::attach()
{
    m_bar = barOf(m_area, m_axis);
    m_canPaint = canPaint(m_bar);
    if (m_bar) {
        m_valueConnection = connect(m_bar, &QScrollBar::valueChanged, this, &SafeScrollbar::scheduleCheck);
        // A scroll area that gets a new scroll bar deletes the old one: follow it.
        m_barGoneConnection = connect(m_bar, &QObject::destroyed, this, [this] {
            QMetaObject::invokeMethod(this, [this] {
                detach();
                attach();
            }, Qt::QueuedConnection);
        });
    }
    applyPolicy();
}

void SafeScrollbar::detach()
{
    disconnect(m_valueConnection);
    disconnect(m_barGoneConnection);
    m_bar = nullptr;
}

void SafeScrollbar::scheduleCheck()
{
    if (m_checkPending)
        return;
    m_checkPending = true;
    QMetaObject::invokeMethod(this, &SafeScrollbar::check, Qt::QueuedConnection);
}

void SafeScrollbar::check()
{
    m_checkPending = false;
    const bool canPaintNow = canPaint(m_bar);
    if (canPaintNow == m_canPaint)
        return;
    m_canPaint = canPaintNow;
    applyPolicy();
}

void SafeScrollbar::applyPolicy()
{
    if (!m_area)
        return;
    const Qt::ScrollBarPolicy policy = m_canPaint ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (m_axis == Qt::Vertical)
        m_area->setVerticalScrollBarPolicy(policy);
    else
        m_area->setHorizontalScrollBarPolicy(policy);
}
