#pragma once
// Sets TZ for a test's lifetime (and lets the C library read it), restoring the
// old value, or its absence, after.

#include <QByteArray>

#include <ctime>
#include <optional>

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz)
        : m_saved(qEnvironmentVariableIsSet("TZ") ? std::optional<QByteArray>(qgetenv("TZ")) : std::nullopt)
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_saved)
            qputenv("TZ", *m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<QByteArray> m_saved;
};
