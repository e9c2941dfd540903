#include "infra/clock/system_clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <utility>

namespace {

class QtTimer final : public AppTimer {
public:
    QtTimer() { QObject::connect(&m_timer, &QTimer::timeout, [this] { fire(); }); }

    void start(std::chrono::milliseconds interval, bool periodic, std::function<void()> callback) override
    {
        m_callback = std::move(callback);
        m_timer.setSingleShot(!periodic);
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    void setPrecise(bool precise) override { m_timer.setTimerType(precise ? Qt::PreciseTimer : Qt::CoarseTimer); }

private:
    void fire()
    {
        // Take the callback first: it may restart or destroy this timer. A
        // single-shot timer gives its callback up, so nothing it captured
        // outlives the shot.
        auto callback = m_timer.isSingleShot() ? std::exchange(m_callback, {}) : m_callback;
        if (callback)
            callback();
    }

    QTimer m_timer;
    std::function<void()> m_callback;
};

} // namespace

QDateTime SystemClock::nowUtc() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicMs() const
{
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

std::unique_ptr<AppTimer> SystemClock::createTimer()
{
    return std::make_unique<QtTimer>();
}
