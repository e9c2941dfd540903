#pragma once
// The solid colour a widget paints under its children, when it paints one:
// its palette's background brush when it fills its background with an opaque
// one (autoFillBackground), or a window's colour. Overlays that lay a colour
// over content to fade or dim it walk up from the content to the first widget
// that answers.

#include <QColor>
#include <optional>

class QWidget;

std::optional<QColor> filledGroundOf(const QWidget& widget);
