/*
 * Collects callbacks and runs them together at the end of a frame. The first one queued asks for a
 * frame through requestFrame(), later ones join the same batch, and endFrame() empties it. The
 * default scheduler ends the frame from a call posted to the application object. Retries use the
 * same queue: a failed step puts itself back for the next frame until it succeeds or reaches its
 * cap.
 */
#include "services/scrivel/frame_scheduler.h"

#include "infra/crash/guarded_scope.h"

#include <QCoreApplication>

#include <memory>

namespace {

// A frame ends when the event loop has handled what is queued now, which is
// after the paint events that were posted with it.
class EventLoopFrameScheduler final : public FrameScheduler {
protected:
    void requestFrame() override
    {
        GuardedScope::post(QCoreApplication::instance(), [this] { endFrame(); });
    }
};

FrameScheduler* g_override = nullptr;

} // namespace

FrameScheduler& FrameScheduler::instance()
{
    if (g_override)
        return *g_override;
    static EventLoopFrameScheduler scheduler;
    return scheduler;
}

void FrameScheduler::setInstance(FrameScheduler* scheduler)
{
    g_override = scheduler;
}

void FrameScheduler::addPostFrameCallback(const QObject* context, std::function<void()> callback)
{
    addPostFrameCallback([guard = QPointer<const QObject>(context), callback = std::move(callback)] {
        if (guard)
            callback();
    });
}

void FrameScheduler::addPostFrameCallback(std::function<void()> callback)
{
    m_pending.push_back(std::move(callback));
    if (!m_frameRequested) {
        m_frameRequested = true;
        requestFrame();
    }
}

void FrameScheduler::retryEachFrame(int maxAttempts, std::function<bool()> attempt, std::function<void()> onGiveUp)
{
    if (maxAttempts <= 0) {
        if (onGiveUp)
            onGiveUp();
        return;
    }
    auto step = std::make_shared<std::function<void(int)>>();
    *step = [this, attempt = std::move(attempt), onGiveUp = std::move(onGiveUp), maxAttempts,
                weak = std::weak_ptr<std::function<void(int)>>(step)](int made) {
        if (attempt())
            return;
        // made counts from 0: with maxAttempts 3 the calls see 0, 1 and 2, and a failure at 2
        // gives up in that same frame.
        if (made + 1 >= maxAttempts) {
            if (onGiveUp)
                onGiveUp();
            return;
        }
        // The queued lambda keeps the step alive between frames.
        if (auto self = weak.lock())
            addPostFrameCallback([self, made] { (*self)(made + 1); });
    };
    addPostFrameCallback([step] { (*step)(0); });
}

void FrameScheduler::endFrame()
{
    // Flag and queue are cleared before the loop, so a callback that queues another asks for a new
    // frame and appends to m_pending, not to the vector being walked.
    m_frameRequested = false;
    std::vector<std::function<void()>> due;
    due.swap(m_pending);
    for (auto& callback : due)
        callback();
}
