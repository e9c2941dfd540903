#pragma once
// The click rule the kit's custom-painted controls share: a tap is a left-button
// press and release that both land on the control.

#include <QMouseEvent>
#include <QWidget>

#include <functional>

namespace OrvaneTap {

inline bool pressed(QMouseEvent* event)
{
    event->accept();
    return event->button() == Qt::LeftButton;
}

inline bool released(const QWidget* widget, QMouseEvent* event, bool wasPressed)
{
    event->accept();
    return wasPressed && event->button() == Qt::LeftButton && widget->rect().contains(event->position().toPoint());
}

// Runs a copy: the callback may replace or destroy its owner's copy.
inline void run(const std::function<void()>& onTap)
{
    if (onTap) {
        const std::function<void()> callback = onTap;
        callback();
    }
}

} // namespace OrvaneTap
