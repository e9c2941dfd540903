#pragma once
// Where the crash reports go: the remote error log. The layer that owns the
// log implements this and hands it to AppCrashReportHelper::setSink at
// start-up.

#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

class CrashReportSink {
public:
    virtual ~CrashReportSink() = default;

    // Writes one report; the task completes when the log is done with it.
    // Called on the application thread.
    virtual QCoro::Task<void> writeCrashReport(QString code, QString place, QString errorText,
                                               std::optional<QString> stackText) = 0;
};
