#pragma once
// What both sides of bench_scrivel_peer share: the steps' sizes and the way
// figures are taken and printed. Included by the bench (Qt 6) and by the
// peer's harness (Qt 5), so it uses only what both Qt versions have.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace harness_steps {

using Clock = std::chrono::steady_clock;

constexpr int frameWidth = 1600;
constexpr int frameHeight = 1000;
constexpr int keyLine = 500'000;
constexpr int keyColumn = 6;
constexpr int keyCount = 200;
constexpr int scrollSteps = 100;
constexpr int scrollLines = 3;
constexpr int spreadEdits = 10'000;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

inline void figure(const char* name, double value)
{
    std::printf("figure %s %.4f\n", name, value);
    std::fflush(stdout);
}

// Mean, 99th percentile (nearest rank) and largest; the first is the warm-up.
inline void figures(const char* name, std::vector<double> ms)
{
    ms.erase(ms.begin());
    std::sort(ms.begin(), ms.end());
    const std::size_t rank = std::max<std::size_t>(1, std::size_t(std::ceil(0.99 * double(ms.size()))));
    const QByteArray base(name);
    figure((base + "_mean").constData(), std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size()));
    figure((base + "_p99").constData(), ms[rank - 1]);
    figure((base + "_max").constData(), ms.back());
}

[[noreturn]] inline void failAs(const char* program, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", program, what);
    std::exit(1);
}

// Deferred work (the fold pass, highlighting, timers) gets `ms` to run.
inline void settleFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace harness_steps
