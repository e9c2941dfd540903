#include "support/fake_clock.h"

#include "infra/clock/app_clock.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <limits>

struct FakeClock::Slot {
    FakeClock* clock = nullptr;
    quint64 id = 0;
    qint64 dueMs = 0;
    qint64 intervalMs = 0;
    bool periodic = false;
    bool active = false;
    std::function<void()> callback;
};

class FakeTimer final : public AppTimer {
public:
    explicit FakeTimer(FakeClock* clock)
    {
        m_slot.clock = clock;
    }
    ~FakeTimer() override { stop(); }

    void start(std::chrono::milliseconds interval, bool periodic, std::function<void()> callback) override
    {
        stop();
        m_slot.intervalMs = std::max<qint64>(0, interval.count());
        m_slot.periodic = periodic;
        m_slot.callback = std::move(callback);
        m_slot.clock->schedule(&m_slot, m_slot.clock->m_nowMs + m_slot.intervalMs);
    }
    void stop() override
    {
        if (m_slot.active)
            m_slot.clock->unschedule(&m_slot);
    }
    bool isActive() const override { return m_slot.active; }

private:
    FakeClock::Slot m_slot;
};

// What the library reads while the clock is installed.
class FakeClock::Installed final : public AppClock {
public:
    explicit Installed(FakeClock& clock) : m_clock(clock) {}
    QDateTime nowUtc() const override { return m_clock.nowUtc(); }
    qint64 monotonicMs() const override { return m_clock.monotonicMs(); }
    std::unique_ptr<AppTimer> createTimer() override { return std::make_unique<FakeTimer>(&m_clock); }

private:
    FakeClock& m_clock;
};

FakeClock::FakeClock(QDateTime start)
    : m_startMs(start.toMSecsSinceEpoch()), m_installed(std::make_unique<Installed>(*this))
{
}

FakeClock::~FakeClock()
{
    for (auto& [id, slot] : m_slots)
        slot->active = false;
}

AppClock& FakeClock::appClock()
{
    return *m_installed;
}

void FakeClock::singleShot(std::chrono::milliseconds delay, QObject* context, std::function<void()> callback)
{
    m_installed->singleShot(delay, context, std::move(callback));
}

FakeClockScope::FakeClockScope(FakeClock& clock)
{
    AppClock::setInstance(&clock.appClock());
}

FakeClockScope::~FakeClockScope()
{
    AppClock::setInstance(nullptr);
}

QDateTime FakeClock::nowUtc() const
{
    return QDateTime::fromMSecsSinceEpoch(m_startMs + m_nowMs, Qt::UTC);
}

void FakeClock::schedule(Slot* slot, qint64 dueMs)
{
    slot->id = ++m_sequence;
    slot->dueMs = dueMs;
    slot->active = true;
    m_slots[slot->id] = slot;
}

void FakeClock::unschedule(Slot* slot)
{
    m_slots.erase(slot->id);
    slot->active = false;
}

int FakeClock::activeTimers() const
{
    return int(m_slots.size());
}

std::optional<qint64> FakeClock::nextDueMs() const
{
    std::optional<qint64> next;
    for (const auto& [id, slot] : m_slots)
        if (!next || slot->dueMs < *next)
            next = slot->dueMs;
    return next;
}

bool driveUntil(FakeClock& clock, const std::function<bool()>& done, std::chrono::milliseconds horizon, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    int quietRounds = 0;
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        const std::optional<qint64> next = clock.nextDueMs();
        // A few quiet rounds first, so what real processes send is in.
        if (next && *next - clock.monotonicMs() <= horizon.count() && ++quietRounds >= 3) {
            quietRounds = 0;
            clock.advanceTo(*next);
        } else {
            QThread::msleep(1);
        }
    }
    return true;
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    advanceTo(m_nowMs + by.count());
}

void FakeClock::advanceTo(qint64 target)
{
    drainEvents();
    for (;;) {
        Slot* next = nullptr;
        for (auto& [id, slot] : m_slots)
            if (slot->dueMs <= target && (!next || slot->dueMs < next->dueMs))
                next = slot; // ids ascend, so ties keep creation order
        if (!next)
            break;
        m_nowMs = std::max(m_nowMs, next->dueMs);
        std::function<void()> callback;
        if (next->periodic) {
            callback = next->callback;
            m_slots.erase(next->id);
            schedule(next, m_nowMs + std::max<qint64>(1, next->intervalMs));
        } else {
            callback = std::exchange(next->callback, {});
            unschedule(next);
        }
        if (callback)
            callback(); // may destroy the timer
        drainEvents();
    }
    m_nowMs = std::max(m_nowMs, target);
    drainEvents();
}

void drainEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}
