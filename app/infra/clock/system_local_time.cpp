#include "infra/clock/system_local_time.h"

#include "infra/clock/app_clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>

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
};

const QTimeZone& systemZone()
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
    }
    return cache.zone;
}

} // namespace

QDateTime systemLocalTime(const QDateTime& time)
{
    if (!time.isValid())
        return time;
    const QTimeZone& zone = systemZone();
    if (!zone.isValid())
        return time.toLocalTime();
    return time.toTimeZone(zone);
}
