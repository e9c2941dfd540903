#pragma once
// The embedded backend's analytics: every event is appended as one line of
// JSON to a file in the backend's folder:
//   {"at":"2026-01-01T12:00:00.000Z","event":"app_start","parameters":{...},"userId":"u1"}
// ("userId" only while one is set). Each line is written with one write call,
// so a reader never sees half an event from this process.

#include "orvane/platform/firebase/analytics.h"

#include <QDateTime>

#include <memory>

namespace orvane::platform::firebase {

class StoreClock;

class LocalAnalytics final : public Analytics {
public:
    static inline const QString defaultFileName = QStringLiteral("analytics_events.jsonl");

    // `clock` stamps the events (the system clock when empty).
    explicit LocalAnalytics(QString filePath, std::shared_ptr<StoreClock> clock = {});

    const QString& filePath() const { return m_filePath; }

    QCoro::Task<void> setAnalyticsCollectionEnabled(bool enabled) override;
    QCoro::Task<void> setDefaultEventParameters(QVariantMap parameters) override;
    QCoro::Task<void> logEvent(QString name, std::optional<QVariantMap> parameters) override;
    QCoro::Task<void> logScreenView(QString screenName) override;
    QCoro::Task<void> setUserId(std::optional<QString> userId) override;

private:
    void append(const QString& name, const QVariantMap& parameters);

    QString m_filePath;
    std::shared_ptr<StoreClock> m_clock;
    bool m_enabled = true;
    QVariantMap m_defaults;
    std::optional<QString> m_userId;
};

} // namespace orvane::platform::firebase
