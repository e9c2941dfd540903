/*
 * Connects a scroll bar's signals to the owner's hooks and keeps each connection, so that
 * unbinding drops exactly these and no others.
 */
#include "widgets/common/scroll_area_binding.h"
#include "infra/crash/guarded_scope.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

QScrollBar* ScrollAreaBinding::bind(QAbstractScrollArea* area, Qt::Orientation axis, const Hooks& hooks)
{
    // Starting clean keeps a second bind from delivering every signal twice.
    unbind();
    if (!area)
        return nullptr;
    m_bar = axis == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    if (hooks.valueChanged)
        m_connections.append(QObject::connect(m_bar, &QScrollBar::valueChanged, m_owner, hooks.valueChanged));
    if (hooks.rangeChanged)
        m_connections.append(QObject::connect(m_bar, &QScrollBar::rangeChanged, m_owner, hooks.rangeChanged));
    if (hooks.replaced) {
        QObject* owner = m_owner;
        // The closure copies the owner and the hook, so it depends neither on the caller's Hooks
        // object nor on this binding when the posted call runs.
        const auto rebind = [owner, replaced = hooks.replaced] {
            GuardedScope::post(owner, replaced);
        };
        m_connections.append(QObject::connect(m_bar, &QObject::destroyed, m_owner, rebind));
        if (hooks.followViewport)
            m_connections.append(QObject::connect(area->viewport(), &QObject::destroyed, m_owner, rebind));
    }
    return m_bar;
}

void ScrollAreaBinding::unbind()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
    m_bar = nullptr;
}
