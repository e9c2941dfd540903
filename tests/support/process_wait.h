#pragma once
// Helpers for tests with real child processes: waiting (bounded, in real time)
// for what only the operating system decides, such as a child's exit, and
// running a coroutine alongside a manual clock.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Processes events until `done` holds; false after `limitMs` of real time.
inline bool waitUntil(const std::function<bool()>& done, int limitMs = 10000)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// True when the process has ended (gone, or a zombie nobody reaped yet).
inline bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) == 'Z' || text.at(close + 2) == 'X';
}

// A coroutine started from a test; its outcome is kept for inspection.
template <class T>
struct Launched {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    QCoro::Task<void> runner;
};

template <class T>
std::shared_ptr<Launched<T>> launch(QCoro::Task<T> task)
{
    auto state = std::make_shared<Launched<T>>();
    state->runner = [](QCoro::Task<T> task, std::shared_ptr<Launched<T>> state) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->value.emplace(true);
            } else {
                state->value.emplace(co_await std::move(task));
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }(std::move(task), state);
    return state;
}

// Runs a task that waits on real processes or threads to its end (at most
// `limitMs` of real time) and returns its value or throws its exception.
template <class T>
T awaitReal(QCoro::Task<T> task, int limitMs = 10000)
{
    auto running = launch(std::move(task));
    if (!waitUntil([&] { return running->done; }, limitMs))
        throw std::runtime_error("task did not finish in time");
    if (running->error)
        std::rethrow_exception(running->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*running->value);
}

// The path of a fixture program under tests/fixtures/process.
inline QString processFixture(const char* name)
{
    return QStringLiteral(ORVANE_TEST_FIXTURES "/process/") + QString::fromLatin1(name);
}

// Reads `child`'s output until `count` lines starting with `prefix` came (or
// it wrote nothing for 10 s), then kills it: the kill lands wherever the child
// is in its next piece of work. Answers how many such lines came.
inline int killAfterLines(QProcess& child, const QByteArray& prefix, int count)
{
    int seen = 0;
    while (seen < count && child.waitForReadyRead(10000))
        while (child.canReadLine())
            if (child.readLine().startsWith(prefix))
                ++seen;
    child.kill();
    child.waitForFinished();
    return seen;
}
