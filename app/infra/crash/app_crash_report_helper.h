#pragma once
// Errors nobody caught: each becomes one report with a numeric code in the
// remote error log, unless it is a known harmless one, and the application
// goes on where it can.
//
// The hooks install() puts in place:
//   44990  errors of the UI framework: an exception escaping event delivery
//          (OrvaneApplication::notify) and fatal Qt messages, passed through
//          onFrameworkError(); also a screen part whose construction failed
//          (FailedPartView, where the replacement is built);
//   44991  errors of the guarded scope: an exception escaping a task or a
//          queued callback started through GuardedScope (reportZoneError);
//   44992  errors of the process: std::terminate (an exception that nothing
//          catches, for example one leaving a noexcept function or a thread).
//          The process cannot go on from there: the report is given a short
//          time to be written, then the kept handler ends the process.
// Other parts of the program report their own failures through report() with
// codes of their own. The reports go to the sink given at start-up
// (setSink); without one they are only printed.

#include "infra/crash/crash_report_sink.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class AppCrashReportHelper {
public:
    static constexpr const char* frameworkErrorCode = "44990";
    static constexpr const char* zoneErrorCode = "44991";
    static constexpr const char* dispatcherErrorCode = "44992";

    // Where each hook caught its error (the report's place).
    static constexpr const char* frameworkErrorPlace = "AppCrashReportHelper.frameworkErrorHandler";
    static constexpr const char* failedPartPlace = "AppCrashReportHelper.failedPartBuilder";
    static constexpr const char* zoneErrorPlace = "AppCrashReportHelper.guardedScope";
    static constexpr const char* dispatcherErrorPlace = "AppCrashReportHelper.terminateHandler";

    // One error as the UI framework reports it.
    struct FrameworkError {
        QString exception;          // the error's text
        QString context;            // what was going on, may be empty
        QString library;            // the part of the framework, may be empty
        std::optional<QString> stack;
    };
    using FrameworkErrorHandler = std::function<void(const FrameworkError& error)>;

    // Installs the hooks; later calls do nothing.
    static void install();
    static bool isInstalled();

    // The remote error log every report is written to; it must outlive the
    // reports. Null leaves the reports printed only. Gives the sink it replaces.
    static CrashReportSink* setSink(CrashReportSink* sink);

    // Reports one error unless its text is ignorable; the returned task
    // completes when the error log is done with it. Any thread.
    static QCoro::Task<void> report(QString code, QString place, QString errorText,
                                    std::optional<QString> stackText = std::nullopt);

    // The guarded scope's handler: drops ignorable errors, shows the
    // disk-space notice for a full disk, then reports with code 44991.
    static void reportZoneError(const QString& error, const QString& stack);
    static void reportZoneError(const std::exception_ptr& error);

    // The UI framework's error hook: every framework error goes here and on to
    // the current handler (printing, until install() adds reporting).
    static void onFrameworkError(const FrameworkError& error);
    static FrameworkErrorHandler frameworkErrorHandler();
    static void setFrameworkErrorHandler(FrameworkErrorHandler handler);
    // The framework's own handler: prints the error's description.
    static void presentError(const FrameworkError& error);

    // A screen part failed to build: reports it (with the failed-part place)
    // when the hooks are installed. The UI layer shows the replacement.
    static void reportFailedPart(const FrameworkError& error);

    // The exception text, the context and the library, one per line, cut to
    // the error log's text limit.
    static QString describe(const FrameworkError& error);

    // Known harmless errors: a closed language-server connection, failed
    // socket writes, closed pipes, a disposed undo controller, a dropped
    // HTTP/2 connection, and the layout race of text selection (a layout
    // error whose stack passes through the selection container). Empty text
    // is never ignorable.
    static bool isIgnorable(const QString& error, const QString& stack = {});

    AppCrashReportHelper() = delete;

private:
    static QCoro::Task<void> writeReport(QString code, QString place, QString errorText,
                                         std::optional<QString> stackText);
};
