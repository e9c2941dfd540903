#pragma once
// Which scroll behaviour a scroll area gets, and putting it on the area.
//
// A behaviour is set on a subtree (a dialog, a screen) and holds for every
// scroll area below it, the nearest setting winning; areas outside any such
// subtree get the application's OrvaneScrollBehavior. The theme's style
// applies it to each scroll area when the area is polished; apply() does it
// for an area explicitly (again after a change of its subtree's behaviour).
//
// On an area the behaviour's decoration becomes: a guarded scrollbar
// (SafeScrollbar) where it says Guarded, the scroll bar switched off where it
// says Hidden, and an OrvaneScrollEdgeFade where it asks for a fade.

#include "infra/orvane_scroll_behavior/orvane_scroll_behavior.h"

class QAbstractScrollArea;
class QWidget;
class OrvaneScrollEdgeFade;
class SafeScrollbar;

namespace OrvaneScrollConfiguration {

void setBehavior(QWidget* subtree, const ScrollBehavior& behavior);
ScrollBehavior behaviorFor(const QWidget* widget);

void apply(QAbstractScrollArea* area);
// Applies `behavior` to `area` alone (and remembers it there).
void apply(QAbstractScrollArea* area, const ScrollBehavior& behavior);

// The decorations an area currently carries (null when none).
OrvaneScrollEdgeFade* edgeFadeOf(const QAbstractScrollArea* area, Qt::Orientation axis);
SafeScrollbar* safeScrollbarOf(const QAbstractScrollArea* area, Qt::Orientation axis);

} // namespace OrvaneScrollConfiguration
