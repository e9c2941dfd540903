#pragma once
// A manual clock for tests: time moves only when advance() is called, and the
// timers that fall due fire in order of their due time (then of creation).
// Install with FakeClockScope so every AppClock user sees it. The AppClock it
// stands for lives in fake_clock.cpp, so a test that only moves time does not
// depend on the clock's header.

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <chrono>
#include <functional>

#include <map>
#include <memory>
#include <optional>

class AppClock;
class QObject;

class FakeClock final {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    QDateTime nowUtc() const;
    qint64 monotonicMs() const { return m_nowMs; }
    // Runs `callback` once after `delay` on this clock, unless `context` is destroyed first.
    void singleShot(std::chrono::milliseconds delay, QObject* context, std::function<void()> callback);
    // This clock as the library sees it.
    AppClock& appClock();

    // Moves time forward, firing every timer that falls due on the way. Queued
    // Qt events are processed after each firing so coroutines and queued
    // callbacks settle.
    void advance(std::chrono::milliseconds by);
    void advanceTo(qint64 monotonicMs);
    int activeTimers() const;
    // The due time of the timer that fires next; none when no timer runs.
    std::optional<qint64> nextDueMs() const;

private:
    friend class FakeTimer;
    class Installed;
    struct Slot;
    qint64 m_startMs;
    qint64 m_nowMs = 0;
    quint64 m_sequence = 0;
    std::map<quint64, Slot*> m_slots; // by id

    std::unique_ptr<Installed> m_installed;

    void schedule(Slot* slot, qint64 dueMs);
    void unschedule(Slot* slot);
};

class FakeClockScope {
public:
    explicit FakeClockScope(FakeClock& clock);
    ~FakeClockScope();
    FakeClockScope(const FakeClockScope&) = delete;
    FakeClockScope& operator=(const FakeClockScope&) = delete;
};

// Runs events in real time and moves `clock` on to each timer due within
// `horizon` (pauses, polls), never to a farther one (the time limits of
// running children): for work that waits on real processes and on short
// timers by turns. False when `done` does not hold within `limitMs` real time.
bool driveUntil(FakeClock& clock, const std::function<bool()>& done,
                std::chrono::milliseconds horizon = std::chrono::seconds(2), int limitMs = 20000);

// Processes queued events until none is left (bounded).
void drainEvents(int rounds = 20);
