/*
 * Hands a crash report to the error log, with the place as the record's description, and finishes
 * when the log's task does.
 */
#include "remote/firebase/crud_firestore/firestore_crash_report_sink.h"

#include "remote/firebase/crud_firestore/firestore_error_log.h"

QCoro::Task<void> FirestoreCrashReportSink::writeCrashReport(QString code, QString place, QString errorText,
                                                             std::optional<QString> stackText)
{
    auto exceptionTask = m_errorLog.exception(code, place, errorText, stackText);
    co_await exceptionTask;
}
