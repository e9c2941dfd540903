#pragma once
// The remote configuration of the running application. initConfig() loads it
// (at start-up, after a reconnect, after a release is published); real-time
// updates and a refresh when the application comes back to the foreground (at
// most every 30 s) keep it current. When maintenance is switched on, the
// maintenance view is shown once; switching it off is the maintenance view's
// business.
//
// Nothing fails out of here: each failure is printed and the last good model
// (or the defaults) stays. Loads may overlap; the last one to complete wins.
// UI thread only.

#include "model/config/remote_config_model.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

namespace orvane::platform::firebase {
class RemoteConfig;
class RemoteConfigSubscription;
} // namespace orvane::platform::firebase

// The remote configuration's client and the application's life.
class ConfigPlatform {
public:
    virtual ~ConfigPlatform() = default;
    // The remote configuration client; throws when there is none.
    virtual std::shared_ptr<orvane::platform::firebase::RemoteConfig> remoteConfig() = 0;
    // Calls `listener` each time the application comes back to the foreground.
    virtual void addResumeListener(std::function<void()> listener) = 0;
    // Runs `callback` after the next frame is drawn.
    virtual void afterNextFrame(std::function<void()> callback) = 0;
};

// The screens, for the maintenance view.
class ConfigNavigation {
public:
    virtual ~ConfigNavigation() = default;
    // The top route of the navigation controller ("/FirstView" when empty).
    virtual QString currentRoute() = 0;
    // The navigator's context, none while there is no navigator.
    virtual QObject* navigatorContext() = 0;
    virtual void goToMaintenanceView(QObject* context) = 0;
};

class ControllerConfig : public QObject {
    Q_OBJECT
public:
    using RemoteConfig = orvane::platform::firebase::RemoteConfig;

    static constexpr std::chrono::seconds fetchTimeout{60};
    static constexpr std::chrono::seconds resumeRefreshInterval{30};

    // What the controller reads from and tells to other features.
    struct Neighbours {
        std::shared_ptr<ConfigPlatform> platform;
        // None: maintenance is never shown.
        std::shared_ptr<ConfigNavigation> navigation;
    };

    explicit ControllerConfig(Neighbours neighbours);
    ~ControllerConfig() override;

    const RemoteConfigModel& remoteConfig() const { return m_model; }

    QCoro::Task<void> initConfig();
    void cancelStreamConfig();

    // Stores `model` and notifies; maintenance turning on schedules the
    // maintenance navigation.
    void apply(const RemoteConfigModel& model);

    // The model of the client's active values (defaults without a client).
    static RemoteConfigModel parse(const RemoteConfig* client);
    // The in-app defaults registered with the client.
    static QVariantMap defaultValues();

Q_SIGNALS:
    void changed();

private:
    void initStreamConfig();
    void ensureResumeListener();
    void onResume();
    QCoro::Task<void> onConfigUpdated();
    QCoro::Task<void> refreshRemoteConfigFromNetwork();
    void applyFromClient();
    void scheduleMaintenanceNavigation();
    void runMaintenanceNavigation();

    Neighbours m_neighbours;
    std::shared_ptr<RemoteConfig> m_client;
    std::unique_ptr<orvane::platform::firebase::RemoteConfigSubscription> m_subscription;
    RemoteConfigModel m_model;
    bool m_lastMaintenance = false;
    bool m_resumeListenerRegistered = false;
    bool m_maintenanceNavigationScheduled = false;
    std::optional<qint64> m_lastResumeRefreshMs;
};
