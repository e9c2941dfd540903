#include "infra/clock/system_local_time.h"

#include "infra/clock/app_clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>
#include <limits>

namespace {

// The system zone as QTimeZone reads it, kept only when it agrees with the C
// library's local time (TZ can hold forms the two read differently); invalid
// otherwise.
QTimeZone checkedSystemZone()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid())
        return {};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QDateTime& probe : {now, now.addMonths(6)}) {
        if (zone.offsetFromUtc(probe) != probe.toLocalTime().offsetFromUtc())
            return {};
    }
    return zone;
}

// How long a looked-up zone is used before it is looked up again, so that a
// change of the system's zone (TZ unset) shows within about this time.
constexpr qint64 zoneRecheckMs = 1000;

struct ZoneCache {
    bool filled = false;
    qint64 checkedAtMs = 0;
    QByteArray tz; // null when TZ is unset
    QTimeZone zone;
    // The zone's offset over [spanFromMs, spanToMs) of instants: asking the
    // zone for each instant costs far more than the conversion itself.
    qint64 spanFromMs = 0;
    qint64 spanToMs = 0; // an empty span until the first conversion
    QTimeZone spanZone; // the span's offset as a zone of its own
};

ZoneCache& systemZone()
{
    // Per thread, so readers on several threads need no lock.
    thread_local ZoneCache cache;
    // Read as Qt reads the environment, under its lock.
    const QByteArray tz = qgetenv("TZ");
    const qint64 nowMs = AppClock::instance().monotonicMs();
    if (!cache.filled || tz.isNull() != cache.tz.isNull() || tz != cache.tz
        || std::abs(nowMs - cache.checkedAtMs) >= zoneRecheckMs) {
        cache.filled = true;
        cache.checkedAtMs = nowMs;
        cache.tz = tz;
        cache.zone = checkedSystemZone();
        cache.spanFromMs = cache.spanToMs = 0;
    }
    return cache;
}

// Takes the zone's offset at `ms` and the span of instants around it that
// share it: from the transition before (when the offset there is the same)
// up to the next one.
void fillSpan(ZoneCache& cache, qint64 ms)
{
    constexpr qint64 earliest = std::numeric_limits<qint64>::min();
    constexpr qint64 latest = std::numeric_limits<qint64>::max();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    const int offsetSeconds = cache.zone.offsetFromUtc(at);
    cache.spanZone = QTimeZone(offsetSeconds);
    const QTimeZone::OffsetData next = cache.zone.nextTransition(at);
    cache.spanToMs = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : latest;
    const QTimeZone::OffsetData previous = cache.zone.previousTransition(at);
    if (!previous.atUtc.isValid())
        cache.spanFromMs = earliest;
    else if (previous.offsetFromUtc == offsetSeconds)
        cache.spanFromMs = previous.atUtc.toMSecsSinceEpoch();
    else
        cache.spanFromMs = ms; // `ms` is itself the instant of a change
    if (cache.spanToMs <= ms) // a transition at `ms` itself: no span to keep
        cache.spanFromMs = cache.spanToMs = 0;
}

} // namespace

QDateTime systemLocalTime(const QDateTime& time)
{
    if (!time.isValid())
        return time;
    ZoneCache& cache = systemZone();
    if (!cache.zone.isValid())
        return time.toLocalTime();
    const qint64 ms = time.toMSecsSinceEpoch();
    if (ms < cache.spanFromMs || ms >= cache.spanToMs) {
        fillSpan(cache, ms);
        if (ms < cache.spanFromMs || ms >= cache.spanToMs)
            return time.toTimeZone(cache.zone);
    }
    // A zone of a fixed offset, not Qt::OffsetFromUTC, which turns a zero
    // offset into Qt::UTC: a local time stays one.
    return QDateTime::fromMSecsSinceEpoch(ms, cache.spanZone);
}
