#pragma once
// Usage analytics: named events with small parameter maps, screen views and
// the user id events are attributed to. The caller makes names and values
// acceptable; the service records what it is given.
//
// Operations complete on the UI thread and throw AnalyticsError on failure.

#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>

namespace orvane::platform::firebase {

class AnalyticsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Analytics {
public:
    virtual ~Analytics() = default;

    // While disabled, events are dropped.
    virtual QCoro::Task<void> setAnalyticsCollectionEnabled(bool enabled) = 0;
    // Added to every later event; an event's own parameter of the same name wins.
    virtual QCoro::Task<void> setDefaultEventParameters(QVariantMap parameters) = 0;
    // Parameter values are text, numbers or booleans.
    virtual QCoro::Task<void> logEvent(QString name, std::optional<QVariantMap> parameters) = 0;
    virtual QCoro::Task<void> logScreenView(QString screenName) = 0;
    // None: later events belong to nobody.
    virtual QCoro::Task<void> setUserId(std::optional<QString> userId) = 0;
};

} // namespace orvane::platform::firebase
