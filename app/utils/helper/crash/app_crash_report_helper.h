#pragma once
// The process-wide error hooks and error reports. Stand-in until the crash
// reporting issue lands: installing does nothing and an error of the guarded
// entry is printed with its code.

#include <QString>

class AppCrashReportHelper {
public:
    static constexpr const char* zoneErrorCode = "44991";

    static void install();
    // The handler of the guarded entry.
    static void reportZoneError(const QString& error, const QString& stack);

    AppCrashReportHelper() = delete;
};
