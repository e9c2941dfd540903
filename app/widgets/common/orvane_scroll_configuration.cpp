/*
 * Stores scroll behaviours as a dynamic property on widgets and turns the one that holds for an
 * area into decorations on each axis. setBehavior() and apply() write or look up the property, and
 * decorateAxis() then brings the area in line with it. No list of decorated areas is kept:
 * decorations are found again by object name among the area's children, which makes repeated calls
 * harmless to those already there.
 */
#include "widgets/common/orvane_scroll_configuration.h"

#include "widgets/common/orvane_scroll_edge_fade.h"
#include "widgets/common/safe_scrollbar.h"

#include <QAbstractScrollArea>
#include <QVariant>

namespace {
constexpr const char* behaviorProperty = "orvane.scrollBehavior";

// The name carries the axis (".v" or ".h"), so one area can hold a decoration of the same type for
// both. Only direct children are searched; otherwise a scroll area nested in the content could
// lend its own decoration to the outer one.
template <class T>
T* decorationOf(const QAbstractScrollArea* area, Qt::Orientation axis, const QString& name)
{
    if (!area)
        return nullptr;
    const QString tagged = name + (axis == Qt::Vertical ? QStringLiteral(".v") : QStringLiteral(".h"));
    return area->findChild<T*>(tagged, Qt::FindDirectChildrenOnly);
}

void decorateAxis(QAbstractScrollArea* area, Qt::Orientation axis, const ScrollDecoration& decoration)
{
    const QString suffix = axis == Qt::Vertical ? QStringLiteral(".v") : QStringLiteral(".h");
    SafeScrollbar* guard = decorationOf<SafeScrollbar>(area, axis, QStringLiteral("orvane.safeScrollbar"));
    switch (decoration.scrollbar) {
    case ScrollbarPolicy::Guarded:
        if (!guard) {
            guard = new SafeScrollbar(area, axis);
            guard->setObjectName(QStringLiteral("orvane.safeScrollbar") + suffix);
        }
        break;
    // The guard goes first, so the policy written here is the last one set. Deleting a null guard
    // does nothing.
    case ScrollbarPolicy::Hidden:
        delete guard;
        if (axis == Qt::Vertical)
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        else
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        break;
    case ScrollbarPolicy::Untouched:
        if (guard) {
            // The guard switched the bar; hand it back in the toolkit's default.
            delete guard;
            if (axis == Qt::Vertical)
                area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            else
                area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        }
        break;
    }

    OrvaneScrollEdgeFade* fade = decorationOf<OrvaneScrollEdgeFade>(area, axis, QStringLiteral("orvane.scrollEdgeFade"));
    if (decoration.edgeFade && !fade) {
        fade = new OrvaneScrollEdgeFade(area, axis, decoration.fadeExtent);
        // This replaces the plain name the fade's constructor gives itself; without the suffix
        // decorationOf() would not find it and the next call would add a second fade.
        fade->setObjectName(QStringLiteral("orvane.scrollEdgeFade") + suffix);
    } else if (!decoration.edgeFade) {
        delete fade;
    }
}
} // namespace

namespace OrvaneScrollConfiguration {

void setBehavior(QWidget* subtree, const ScrollBehavior& behavior)
{
    // The property must be in place before the loop, since apply() looks the behaviour up through
    // the parents. An area below with a setting of its own therefore keeps it.
    subtree->setProperty(behaviorProperty, QVariant::fromValue(behavior));
    const QList<QAbstractScrollArea*> areas = subtree->findChildren<QAbstractScrollArea*>();
    for (QAbstractScrollArea* area : areas)
        apply(area);
    // findChildren() does not include the subtree's root, which may itself be a scroll area.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(subtree))
        apply(area);
}

ScrollBehavior behaviorFor(const QWidget* widget)
{
    // The walk begins at the widget itself and also crosses window borders, so a dialog with a
    // parent widget inherits that parent's setting. Widgets without the property return an invalid
    // variant, whose type does not match, and are passed over.
    for (const QWidget* current = widget; current; current = current->parentWidget()) {
        const QVariant value = current->property(behaviorProperty);
        if (value.metaType() == QMetaType::fromType<ScrollBehavior>())
            return value.value<ScrollBehavior>();
    }
    return OrvaneScrollBehavior();
}

void apply(QAbstractScrollArea* area)
{
    const ScrollBehavior behavior = behaviorFor(area);
    decorateAxis(area, Qt::Vertical, behavior.decorationFor(Qt::Vertical));
    decorateAxis(area, Qt::Horizontal, behavior.decorationFor(Qt::Horizontal));
}

void apply(QAbstractScrollArea* area, const ScrollBehavior& behavior)
{
    // Areas nested inside are not redecorated here, though behaviorFor() finds this property for
    // them at their next apply().
    area->setProperty(behaviorProperty, QVariant::fromValue(behavior));
    apply(area);
}

OrvaneScrollEdgeFade* edgeFadeOf(const QAbstractScrollArea* area, Qt::Orientation axis)
{
    return decorationOf<OrvaneScrollEdgeFade>(area, axis, QStringLiteral("orvane.scrollEdgeFade"));
}

SafeScrollbar* safeScrollbarOf(const QAbstractScrollArea* area, Qt::Orientation axis)
{
    return decorationOf<SafeScrollbar>(area, axis, QStringLiteral("orvane.safeScrollbar"));
}

} // namespace OrvaneScrollConfiguration
