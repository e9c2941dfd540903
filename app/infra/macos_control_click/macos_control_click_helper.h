#pragma once
// A primary-button press made while the control key is held is a secondary
// (context) click. Qt's portable mapping puts that key in Qt::MetaModifier
// (the Command key is Qt::ControlModifier), so "control held" here means Meta.

#include <QPointF>
#include <Qt>

class QMouseEvent;

enum class PointerKind { Mouse, Touch, Stylus, Unknown };

// What a secondary tap reports: where it happened and with what.
struct TapDetails {
    QPointF globalPosition;
    QPointF localPosition;
    PointerKind kind = PointerKind::Mouse;
    bool operator==(const TapDetails&) const = default;
};

namespace MacosControlClickHelper {

bool isControlPressed(Qt::KeyboardModifiers modifiers);

// Control held, the primary button among the event's buttons and the
// secondary one not (both buttons down is an ordinary press).
bool isControlClickEvent(const QMouseEvent& event);

TapDetails tapDownDetails(const QMouseEvent& event);
TapDetails tapUpDetails(const QMouseEvent& event);

} // namespace MacosControlClickHelper
