#pragma once
// A manual clock for tests: time moves only when advance() is called, and the
// timers that fall due fire in order of their due time (then of creation).
// Install with FakeClockScope so every AppClock user sees it.

#include "infra/clock/app_clock.h"

#include <QCoreApplication>

#include <map>
#include <memory>

class FakeClock final : public AppClock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~FakeClock() override;

    QDateTime nowUtc() const override;
    qint64 monotonicMs() const override { return m_nowMs; }
    std::unique_ptr<AppTimer> createTimer() override;

    // Moves time forward, firing every timer that falls due on the way. Queued
    // Qt events are processed after each firing so coroutines and queued
    // callbacks settle.
    void advance(std::chrono::milliseconds by);
    void advanceTo(qint64 monotonicMs);
    int activeTimers() const;

private:
    friend class FakeTimer;
    struct Slot;
    qint64 m_startMs;
    qint64 m_nowMs = 0;
    quint64 m_sequence = 0;
    std::map<quint64, Slot*> m_slots; // by id

    void schedule(Slot* slot, qint64 dueMs);
    void unschedule(Slot* slot);
};

class FakeClockScope {
public:
    explicit FakeClockScope(FakeClock& clock) { AppClock::setInstance(&clock); }
    ~FakeClockScope() { AppClock::setInstance(nullptr); }
    FakeClockScope(const FakeClockScope&) = delete;
    FakeClockScope& operator=(const FakeClockScope&) = delete;
};

// Processes queued events until none is left (bounded).
void drainEvents(int rounds = 20);
