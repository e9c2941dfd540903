/*
 * Prints a guarded-entry error as one warning: the code, the message, then the stack; the install
 * hook is empty.
 */
#include "utils/helper/crash/app_crash_report_helper.h"

#include <QDebug>

void AppCrashReportHelper::install() {}

void AppCrashReportHelper::reportZoneError(const QString& error, const QString& stack)
{
    qWarning().noquote() << QStringLiteral("AppCrashReportHelper.reportZoneError (%1): %2")
                                .arg(QLatin1String(zoneErrorCode), error)
                         << stack;
}
