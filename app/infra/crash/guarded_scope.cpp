#include "infra/crash/guarded_scope.h"

#include "infra/crash/app_crash_report_helper.h"

#include <QCoreApplication>
#include <QPointer>

namespace GuardedScope {

namespace {

QCoro::Task<void> guard(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        AppCrashReportHelper::reportZoneError(std::current_exception());
    }
}

} // namespace

void start(QCoro::Task<void> task)
{
    // The guard runs on by itself once its task handle is dropped.
    (void)guard(std::move(task));
}

void post(QObject* context, std::function<void()> callback)
{
    QObject* target = context ? context : QCoreApplication::instance();
    if (!target)
        return;
    QMetaObject::invokeMethod(target, [callback = std::move(callback)] { run(callback); }, Qt::QueuedConnection);
}

void run(const std::function<void()>& callback)
{
    try {
        if (callback)
            callback();
    } catch (...) {
        AppCrashReportHelper::reportZoneError(std::current_exception());
    }
}

} // namespace GuardedScope
