#pragma once
// The single gateway to the analytics service. Every event carries the
// parameter "platform" naming the platform the program runs on ("linux",
// "macos", "windows"); names and parameters are sanitised first
// (Ga4AnalyticsHelper). Analytics never changes what the program does: every
// failure is printed and swallowed, and no caller needs to wait.
// UI thread only.

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

namespace orvane::platform::firebase {
class Analytics;
}

class AnalyticsHelper {
public:
    // The value of the "platform" parameter.
    static QString platformName();

    // Enables collection, registers {"platform": platformName()} as default
    // parameters and logs "app_start".
    static QCoro::Task<void> initGoogleAnalytics();
    // A name that sanitises to nothing logs nothing.
    static QCoro::Task<void> logEvent(QString name, QVariantMap parameters = {});
    // logEvent, not waited for.
    static void logProductEvent(const QString& name, const QVariantMap& parameters);
    // The trimmed name; a blank one logs nothing.
    static QCoro::Task<void> sendAnalyticsScreen(QString screenName);
    static QCoro::Task<void> setUserId(std::optional<QString> userId);

    AnalyticsHelper() = delete;

private:
    // The service registered for the default app; throws when there is none.
    static std::shared_ptr<orvane::platform::firebase::Analytics> client();
};
