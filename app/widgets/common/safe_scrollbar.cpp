/*
 * Keeps a scroll area's bar policy in step with whether the bar has a range to scroll. Attaching
 * binds to the current bar and applies the answer at once; later value changes queue a single
 * check, which touches the policy only when the answer flips. A replaced bar leads to a detach and
 * a fresh attach.
 */
#include "widgets/common/safe_scrollbar.h"

#include "infra/crash/guarded_scope.h"
#include "widgets/common/scroll_bar_metrics.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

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
    // Ownership follows the area, so the guard ends with the area it now decorates; given a null
    // area, it keeps its former parent.
    if (area && parent() != area)
        setParent(area);
    attach();
}

void SafeScrollbar::attach()
{
    ScrollAreaBinding::Hooks hooks;
    hooks.valueChanged = [this] { scheduleCheck(); };
    // A scroll area that gets a new scroll bar deletes the old one: follow it.
    hooks.replaced = [this] {
        detach();
        attach();
    };
    m_bar = m_binding.bind(m_area, m_axis, hooks);
    m_canPaint = canPaint(m_bar);
    applyPolicy();
}

void SafeScrollbar::detach()
{
    m_binding.unbind();
    m_bar = nullptr;
}

void SafeScrollbar::scheduleCheck()
{
    if (m_checkPending)
        return;
    m_checkPending = true;
    GuardedScope::post(this, [this] { check(); });
}

void SafeScrollbar::check()
{
    // Cleared before the policy is applied, so a value change caused by that can queue the next
    // check.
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
