#include "infra/window/next_frame.h"

#include "infra/async/shared_future.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {

// Settles `drawn` once the first update request of the window it watches has
// been handled. A child of that window: it goes with it.
class FrameWatch final : public QObject {
public:
    FrameWatch(QObject* window, SharedFuture<bool> drawn) : QObject(window), m_drawn(std::move(drawn))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::UpdateRequest) {
            parent()->removeEventFilter(this);
            // Queued, it runs once the request, and with it the frame, is
            // done; its timer then lets the timers the frame started (its
            // animations' next steps, its deferred reports) go first.
            QMetaObject::invokeMethod(
                this,
                [this] { QTimer::singleShot(0, this, [drawn = m_drawn]() mutable { drawn.settle(true); }); },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    SharedFuture<bool> m_drawn;
};

} // namespace

QCoro::Task<void> NextFrame::after(QObject* inWindow, std::chrono::milliseconds patience)
{
    QObject* window = inWindow;
    while (window && window->parent())
        window = window->parent();
    if (!window)
        co_return;
    SharedFuture<bool> drawn;
    QPointer<FrameWatch> watch = new FrameWatch(window, drawn);
    auto waiting = drawn.wait(patience);
    co_await waiting;
    if (watch)
        watch->deleteLater();
}
