#pragma once
// The crash reports' sink: each report becomes one record of the remote error
// log (CRUDFirestore::exception), with its dedup and its console line.

#include "infra/crash/crash_report_sink.h"

class FirestoreCrashReportSink final : public CrashReportSink {
public:
    // Lives for the whole process.
    static FirestoreCrashReportSink& instance();

    QCoro::Task<void> writeCrashReport(QString code, QString place, QString errorText,
                                       std::optional<QString> stackText) override;
};
