// Errors nobody caught: each becomes one report with a numeric code, and the application goes on where it can.
#include "infra/crash/app_crash_report_helper.h"

#include "infra/app_constant/app_constant.h"
#include "infra/crash/stack_trace_text.h"
#include "infra/disk_space/disk_space_exception_helper.h"
#include "infra/disk_space/disk_space_notice_helper.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// How long a hook that ends the process waits for its report to be written.
constexpr int finalReportWaitMs = 2000;

bool onApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Reports started and not yet done with (any thread).
std::atomic<int> g_pendingReports{0};

struct PendingReport {
    PendingReport() = default;
    PendingReport(const PendingReport&) = delete;
    PendingReport& operator=(const PendingReport&) = delete;
    ~PendingReport() { --g_pendingReports; }
};

// Lets the reports of a hook that ends the process reach the error log: on
// the application thread by running its events, elsewhere by waiting for the
// application thread, until no report is pending or a short time has passed.
void waitForPendingReports()
{
    QDeadlineTimer deadline(finalReportWaitMs);
    const bool ownThread = onApplicationThread();
    while (g_pendingReports.load() > 0 && !deadline.hasExpired()) {
        if (ownThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        else
            QThread::msleep(20);
    }
}

// Starts a report without waiting for it. Reports never throw.
void detach(QCoro::Task<void> task)
{
    (void)task;
}

struct HookState {
    QMutex mutex;
    bool installed = false;
    AppCrashReportHelper::FrameworkErrorHandler frameworkHandler = &AppCrashReportHelper::presentError;
    std::terminate_handler keptTerminate = nullptr;
    QtMessageHandler keptMessageHandler = nullptr;
    CrashReportSink* sink = nullptr;
};

HookState& hooks()
{
    static HookState* state = new HookState(); // used until the process ends
    return *state;
}

void printDirect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line = qFormatLogMessage(type, context, message);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void onFatalMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler kept = hooks().keptMessageHandler;
    if (type != QtFatalMsg) {
        if (kept)
            kept(type, context, message);
        else
            printDirect(type, context, message);
        return;
    }
    static std::atomic<bool> reporting{false};
    if (reporting.exchange(true)) {
        printDirect(type, context, message);
        return;
    }
    QString where;
    if (context.file)
        where = QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
    // The kept handler prints; the fatal message then reaches the framework
    // hook like any framework error. Qt ends the process when this returns.
    AppCrashReportHelper::onFrameworkError({message, where, QStringLiteral("Qt"), StackTraceText::current()});
    waitForPendingReports();
}

[[noreturn]] void onTerminate()
{
    static std::atomic<bool> entered{false};
    if (entered.exchange(true))
        std::abort(); // terminate while reporting a terminate
    const std::exception_ptr current = std::current_exception();
    const QString text = current ? ErrorText::of(current) : QStringLiteral("std::terminate called without an exception");
    detach(AppCrashReportHelper::report(QString::fromLatin1(AppCrashReportHelper::dispatcherErrorCode),
                                        QString::fromLatin1(AppCrashReportHelper::dispatcherErrorPlace), text,
                                        StackTraceText::current()));
    waitForPendingReports();
    if (std::terminate_handler kept = hooks().keptTerminate)
        kept();
    std::abort();
}

} // namespace

void AppCrashReportHelper::install()
{
    HookState& state = hooks();
    {
        QMutexLocker lock(&state.mutex);
        if (state.installed)
            return;
        state.installed = true;
        // The framework's handler: keep the current one (it prints) and
        // report after it.
        FrameworkErrorHandler kept = state.frameworkHandler;
        state.frameworkHandler = [kept](const FrameworkError& error) {
            if (kept)
                kept(error);
            detach(report(QString::fromLatin1(frameworkErrorCode), QString::fromLatin1(frameworkErrorPlace),
                          describe(error), error.stack));
        };
    }
    state.keptMessageHandler = qInstallMessageHandler(&onFatalMessage);
    std::terminate_handler previous = std::set_terminate(&onTerminate);
    state.keptTerminate = previous == &onTerminate ? nullptr : previous;
}

bool AppCrashReportHelper::isInstalled()
{
    QMutexLocker lock(&hooks().mutex);
    return hooks().installed;
}

CrashReportSink* AppCrashReportHelper::setSink(CrashReportSink* sink)
{
    QMutexLocker lock(&hooks().mutex);
    return std::exchange(hooks().sink, sink);
}

QCoro::Task<void> AppCrashReportHelper::report(QString code, QString place, QString errorText,
                                               std::optional<QString> stackText)
{
    if (isIgnorable(errorText, stackText.value_or(QString())))
        co_return;
    ++g_pendingReports;
    if (onApplicationThread()) {
        auto writeReportTask = writeReport(code, place, errorText, stackText);
        co_await writeReportTask;
        co_return;
    }
    // The error log lives on the application thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        --g_pendingReports;
        co_return;
    }
    QMetaObject::invokeMethod(
        app, [=] { detach(writeReport(code, place, errorText, stackText)); }, Qt::QueuedConnection);
}

QCoro::Task<void> AppCrashReportHelper::writeReport(QString code, QString place, QString errorText,
                                                    std::optional<QString> stackText)
{
    PendingReport pending;
    CrashReportSink* sink = nullptr;
    {
        QMutexLocker lock(&hooks().mutex);
        sink = hooks().sink;
    }
    if (!sink) {
        qCWarning(lcApp).noquote() << QLatin1Char('[') + code + QStringLiteral("] ") + place + QStringLiteral(": ") + errorText;
        co_return;
    }
    try {
        auto writeTask = sink->writeCrashReport(code, place, errorText, stackText);
        co_await writeTask;
    } catch (...) {
        qWarning().noquote() << QStringLiteral("AppCrashReportHelper.report: ")
                                    + ErrorText::of(std::current_exception());
    }
}

void AppCrashReportHelper::reportZoneError(const QString& error, const QString& stack)
{
    if (isIgnorable(error, stack))
        return;
    if (DiskSpaceExceptionHelper::isDiskFullText(error))
        DiskSpaceNoticeHelper::maybeNotifyUser();
    detach(report(QString::fromLatin1(zoneErrorCode), QString::fromLatin1(zoneErrorPlace), error,
                  stack.isEmpty() ? std::nullopt : std::optional<QString>(stack)));
}

void AppCrashReportHelper::reportZoneError(const std::exception_ptr& error)
{
    const QString text = ErrorText::of(error);
    if (isIgnorable(text))
        return;
    if (DiskSpaceExceptionHelper::isDiskFull(error))
        DiskSpaceNoticeHelper::maybeNotifyUser();
    detach(report(QString::fromLatin1(zoneErrorCode), QString::fromLatin1(zoneErrorPlace), text, std::nullopt));
}

void AppCrashReportHelper::onFrameworkError(const FrameworkError& error)
{
    FrameworkErrorHandler handler = frameworkErrorHandler();
    if (handler)
        handler(error);
}

AppCrashReportHelper::FrameworkErrorHandler AppCrashReportHelper::frameworkErrorHandler()
{
    QMutexLocker lock(&hooks().mutex);
    return hooks().frameworkHandler;
}

void AppCrashReportHelper::setFrameworkErrorHandler(FrameworkErrorHandler handler)
{
    QMutexLocker lock(&hooks().mutex);
    hooks().frameworkHandler = std::move(handler);
}

void AppCrashReportHelper::presentError(const FrameworkError& error)
{
    qCritical().noquote() << describe(error);
}

void AppCrashReportHelper::reportFailedPart(const FrameworkError& error)
{
    if (!isInstalled())
        return;
    detach(report(QString::fromLatin1(frameworkErrorCode), QString::fromLatin1(failedPartPlace), describe(error),
                  error.stack));
}

QString AppCrashReportHelper::describe(const FrameworkError& error)
{
    QString text = error.exception;
    if (!error.context.isEmpty())
        text += QLatin1Char('\n') + error.context;
    if (!error.library.isEmpty())
        text += QStringLiteral("\nlibrary: ") + error.library;
    return text.left(AppConstant::maxErrorLogTextChars);
}

bool AppCrashReportHelper::isIgnorable(const QString& error, const QString& stack)
{
    if (error.isEmpty())
        return false;
    static const char* const harmless[] = {
        "LSP connection closed",
        // Qt's text for a failed socket write, and the system's for a closed peer.
        "Unable to write",
        "Broken pipe",
        "The pipe is being closed",
        "UndoRedoController was used after being disposed",
        "HTTP/2 error: Connection error",
    };
    for (const char* text : harmless)
        if (error.contains(QLatin1String(text)))
            return true;
    // A selection that measures a box during its own layout pass: the box is
    // laid out right after, and nothing is lost.
    return error.contains(QLatin1String("was not laid out"))
           && (stack.contains(QLatin1String("SelectionContainer")) || stack.contains(QLatin1String("SelectableRegion")));
}
