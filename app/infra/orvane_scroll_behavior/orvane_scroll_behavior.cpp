/*
 * Turns a behaviour's kind and flags into the decoration for one axis. The general flags are
 * applied first, then the kind's own rules may override them.
 */
#include "infra/orvane_scroll_behavior/orvane_scroll_behavior.h"

ScrollDecoration ScrollBehavior::decorationFor(Qt::Orientation axis) const
{
    ScrollDecoration decoration;
    decoration.overscrollIndicator = m_overscroll;
    if (!m_scrollbars)
        decoration.scrollbar = ScrollbarPolicy::Hidden;
    switch (m_kind) {
    case Kind::Application:
        // This kind fades vertical areas whatever m_edgeFade says.
        if (axis == Qt::Vertical) {
            decoration.scrollbar = m_scrollbars ? ScrollbarPolicy::Guarded : ScrollbarPolicy::Hidden;
            decoration.edgeFade = true;
            decoration.fadeExtent = fadeExtent;
        } else {
            decoration.scrollbar = ScrollbarPolicy::Hidden;
        }
        break;
    case Kind::LocalScrollbar:
        if (axis == Qt::Vertical && m_edgeFade) {
            decoration.edgeFade = true;
            decoration.fadeExtent = fadeExtent;
        }
        break;
    case Kind::Plain:
        break;
    }
    return decoration;
}

ScrollBehavior OrvanePlainScrollBehavior::forDialogs()
{
    // Returning the base type by value loses nothing, as the derived class adds no fields.
    return OrvanePlainScrollBehavior(false, false);
}
