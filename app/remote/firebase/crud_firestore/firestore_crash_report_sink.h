#pragma once
// The crash reports' sink: each report becomes one record of the remote error
// log (FirestoreErrorLog::exception), with its dedup and its console line. The
// program's start makes one over the application's error log and keeps it for
// the whole process.

#include "infra/crash/crash_report_sink.h"

class FirestoreErrorLog;

class FirestoreCrashReportSink final : public CrashReportSink {
public:
    explicit FirestoreCrashReportSink(FirestoreErrorLog& errorLog) : m_errorLog(errorLog) {}

    QCoro::Task<void> writeCrashReport(QString code, QString place, QString errorText,
                                       std::optional<QString> stackText) override;

private:
    FirestoreErrorLog& m_errorLog;
};
