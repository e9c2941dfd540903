#include "infra/clock/system_local_time.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>
#include <string>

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

struct ZoneCache {
    bool filled = false;
    bool tzSet = false;
    std::string tz;
    QTimeZone zone;
};

const QTimeZone& systemZone()
{
    // Per thread, so readers on several threads need no lock.
    thread_local ZoneCache cache;
    const char* tz = std::getenv("TZ");
    if (!cache.filled || cache.tzSet != (tz != nullptr) || (tz && cache.tz != tz)) {
        cache.filled = true;
        cache.tzSet = tz != nullptr;
        cache.tz = tz ? tz : "";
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
