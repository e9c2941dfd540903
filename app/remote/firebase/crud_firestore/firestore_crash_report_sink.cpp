#include "remote/firebase/crud_firestore/firestore_crash_report_sink.h"

#include "remote/firebase/crud_firestore/crud_firestore.h"

FirestoreCrashReportSink& FirestoreCrashReportSink::instance()
{
    static FirestoreCrashReportSink* const sink = new FirestoreCrashReportSink;
    return *sink;
}

QCoro::Task<void> FirestoreCrashReportSink::writeCrashReport(QString code, QString place, QString errorText,
                                                             std::optional<QString> stackText)
{
    auto exceptionTask = CRUDFirestore::instance().exception(code, place, errorText, stackText);
    co_await exceptionTask;
}
