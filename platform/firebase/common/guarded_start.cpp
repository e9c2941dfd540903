#include "firebase/common/guarded_start.h"

#include <QDebug>

#include <exception>

namespace orvane::platform::firebase {

namespace {

QCoro::Task<void> guard(QCoro::Task<void> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        qCritical().noquote() << what + QStringLiteral(" failed: ") + QString::fromUtf8(error.what());
    } catch (...) {
        qCritical().noquote() << what + QStringLiteral(" failed: unknown error");
    }
}

} // namespace

void startGuarded(QCoro::Task<void> task, QString what)
{
    // The guard runs on by itself once its task handle is dropped.
    (void)guard(std::move(task), std::move(what));
}

} // namespace orvane::platform::firebase
