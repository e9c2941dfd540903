#pragma once
// "End of frame" for code that needs a finished layout: callbacks queued now
// run together once the current frame is over, and a step that cannot run yet
// is retried once per frame up to a cap. The process uses an event-loop
// driven scheduler; tests install a ManualFrameScheduler and end frames
// themselves.

#include <QPointer>

#include <functional>
#include <vector>

class FrameScheduler {
public:
    virtual ~FrameScheduler() = default;

    static FrameScheduler& instance();
    // Replaces the process scheduler (tests); nullptr restores the default.
    static void setInstance(FrameScheduler* scheduler);

    // Runs the callback once, at the end of the next frame.
    void addPostFrameCallback(std::function<void()> callback);
    // The same, skipped when `context` is gone by then.
    void addPostFrameCallback(const QObject* context, std::function<void()> callback);
    // Calls attempt at the end of each frame until it answers true or has been
    // called maxAttempts times; onGiveUp then runs once.
    void retryEachFrame(int maxAttempts, std::function<bool()> attempt, std::function<void()> onGiveUp = {});
    // Runs every callback queued before this call; those they queue wait for
    // the next frame.
    void endFrame();
    int pendingCallbacks() const { return int(m_pending.size()); }

protected:
    // Asks for endFrame() to be called soon.
    virtual void requestFrame() = 0;

private:
    std::vector<std::function<void()>> m_pending;
    bool m_frameRequested = false;
};

// The test driver: frames end only when the test says so.
class ManualFrameScheduler final : public FrameScheduler {
public:
    ManualFrameScheduler() { setInstance(this); }
    ~ManualFrameScheduler() override { setInstance(nullptr); }
    ManualFrameScheduler(const ManualFrameScheduler&) = delete;
    ManualFrameScheduler& operator=(const ManualFrameScheduler&) = delete;

    void pumpFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            endFrame();
    }

protected:
    void requestFrame() override {}
};
