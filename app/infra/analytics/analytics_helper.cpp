// The single gateway to the analytics service.
#include "infra/analytics/analytics_helper.h"

#include "orvane/platform/firebase/analytics.h"
#include "orvane/platform/plugin_registry.h"
#include "infra/analytics/ga4_analytics_helper.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"

#include <QDebug>

using orvane::platform::firebase::Analytics;
using orvane::platform::firebase::AnalyticsError;

namespace {

// Sent with the default parameters and again with each event.
const QString platformKey = QStringLiteral("platform");

// The last stop for failures here: they become a warning with the place in front, so analytics
// trouble doesn't reach the caller.
void printAnalyticsFailure(const QString& place, const std::exception_ptr& error)
{
    qWarning().noquote() << place + ErrorText::of(error);
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

// Chosen when the program is built; any system other than macOS and Windows reports "linux".
QString AnalyticsHelper::platformName()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

// Looks the service up on each call and throws when there is none, so callers get a usable
// pointer. They call it inside their try block, where a missing service is logged like any other
// failure.
std::shared_ptr<Analytics> AnalyticsHelper::client()
{
    auto service = orvane::platform::PluginRegistry::instance().service<Analytics>();
    if (!service)
        throw AnalyticsError("no analytics service is registered");
    return service;
}

// The order matters: collection is switched on and the defaults are set before the first event
// goes out. If either step fails, the rest is skipped, app_start included.
QCoro::Task<void> AnalyticsHelper::initGoogleAnalytics()
{
    try {
        // Named locals: g++ 12 mishandles brace-built temporaries inside co_await.
        const std::shared_ptr<Analytics> analytics = client();
        auto setAnalyticsCollectionEnabledTask = analytics->setAnalyticsCollectionEnabled(true);
        co_await setAnalyticsCollectionEnabledTask;
        QVariantMap defaults;
        defaults.insert(platformKey, platformName());
        auto setDefaultEventParametersTask = analytics->setDefaultEventParameters(defaults);
        co_await setDefaultEventParametersTask;
        const QString appStart = QStringLiteral("app_start");
        auto logEventTask = logEvent(appStart);
        co_await logEventTask;
    } catch (...) {
        printAnalyticsFailure(QStringLiteral("AnalyticsHelper.initGoogleAnalytics: "), std::current_exception());
    }
}

// The name and parameters are taken by value, so they outlive the caller while the coroutine
// waits.
QCoro::Task<void> AnalyticsHelper::logEvent(QString name, QVariantMap parameters)
{
    const QString eventName = Ga4AnalyticsHelper::sanitizeEventName(name);
    // A name with nothing left after cleaning sends no event and logs no warning.
    if (eventName.isEmpty())
        co_return;
    // Inserted before cleaning, so it passes the same rules as the others, and it replaces a
    // "platform" value given by the caller.
    parameters.insert(platformKey, platformName());
    const QVariantMap sanitized = Ga4AnalyticsHelper::sanitizeEventParams(parameters);
    try {
        const std::shared_ptr<Analytics> analytics = client();
        // An empty map is sent as no parameters at all.
        std::optional<QVariantMap> sent;
        if (!sanitized.isEmpty())
            sent = sanitized;
        auto logEventTask2 = analytics->logEvent(eventName, sent);
        co_await logEventTask2;
    } catch (...) {
        // The warning shows the name as the caller gave it, not the cleaned one, so that it can be
        // found in the code.
        printAnalyticsFailure(QStringLiteral("AnalyticsHelper.logEvent(") + quoted(name) + QStringLiteral("): "),
                     std::current_exception());
    }
}

// For callers that can't await: the task is handed to GuardedScope, and this returns without a
// result.
void AnalyticsHelper::logProductEvent(const QString& name, const QVariantMap& parameters)
{
    GuardedScope::start(logEvent(name, parameters));
}

// The name is trimmed, and a blank one sends nothing.
QCoro::Task<void> AnalyticsHelper::sendAnalyticsScreen(QString screenName)
{
    const QString name = screenName.trimmed();
    if (name.isEmpty())
        co_return;
    try {
        const std::shared_ptr<Analytics> analytics = client();
        auto logScreenViewTask = analytics->logScreenView(name);
        co_await logScreenViewTask;
    } catch (...) {
        printAnalyticsFailure(QStringLiteral("AnalyticsHelper.sendAnalyticsScreen(") + quoted(name) + QStringLiteral("): "),
                     std::current_exception());
    }
}

// None is passed on to the service as it is, not turned into an empty id.
QCoro::Task<void> AnalyticsHelper::setUserId(std::optional<QString> userId)
{
    try {
        const std::shared_ptr<Analytics> analytics = client();
        auto setUserIdTask = analytics->setUserId(userId);
        co_await setUserIdTask;
    } catch (...) {
        printAnalyticsFailure(QStringLiteral("AnalyticsHelper.setUserId: "), std::current_exception());
    }
}
