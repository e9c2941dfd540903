#pragma once
// Waits for a window's next frame: for work that may as well start once the
// window has drawn what it is about to show, so that it does not hold that
// frame back.

#include <QCoro/QCoroTask>

#include <chrono>

class QObject;

namespace NextFrame {

// Completes once the window that `inWindow` belongs to (its outermost parent)
// has handled its next update request, which is when a widget window draws
// its frame, and the timers that frame started have had their turn. A window
// that draws nothing (a hidden one, or one that goes away meanwhile) is
// waited for `patience` on the AppClock at most; without `inWindow` it
// completes at once.
QCoro::Task<void> after(QObject* inWindow, std::chrono::milliseconds patience = std::chrono::milliseconds(250));

} // namespace NextFrame
