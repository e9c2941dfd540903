/*
 * Loads the remote configuration into one model and keeps it current from three sources: the
 * initial load, real-time updates and refreshes on resume. Each path ends in applyFromClient(),
 * which parses all the client's active values again and passes the model to apply(). There a
 * change of maintenance from off to on queues a navigation for after the next frame. The
 * coroutines hold a QPointer to the controller, because it may be destroyed while they are
 * suspended.
 */
#include "controller/config_controller/controller_config.h"

#include "orvane/platform/firebase/remote_config.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QPointer>

using orvane::platform::firebase::RemoteConfigSettings;
using orvane::platform::firebase::RemoteConfigValue;

namespace {

void printFailure(const QString& place, const std::exception_ptr& error)
{
    qWarning().noquote() << place + ErrorText::of(error);
}

void printModel(const RemoteConfigModel& model)
{
    qCDebug(lcApp).noquote() << model.toText();
}

} // namespace

ControllerConfig::ControllerConfig(Neighbours neighbours) : m_neighbours(std::move(neighbours)) {}

ControllerConfig::~ControllerConfig() = default;

// Built from a default-constructed model, the same one parse() returns without a client, so both
// sources of defaults stay in step.
QVariantMap ControllerConfig::defaultValues()
{
    QVariantMap values;
    for (const auto& [key, value] : RemoteConfigModel().fields())
        values.insert(key, value);
    return values;
}

RemoteConfigModel ControllerConfig::parse(const RemoteConfig* client)
{
    if (!client)
        return RemoteConfigModel();
    return RemoteConfigModel::parse([client](const QString& key) -> std::optional<QString> {
        const RemoteConfigValue value = client->getValue(key);
        // A key without a value is passed on as none, not as an empty text, so the model's parser
        // can tell the two apart.
        return value.hasValue() ? std::optional<QString>(value.text) : std::nullopt;
    });
}

QCoro::Task<void> ControllerConfig::initConfig()
{
    QPointer<ControllerConfig> self = this;
    // Goes back to the defaults without a signal. m_lastMaintenance is left alone, so a reload
    // that finds maintenance still on doesn't count as turning it on again.
    m_model = RemoteConfigModel();
    try {
        std::shared_ptr<RemoteConfig> client = m_neighbours.platform->remoteConfig();
        m_client = client;
        // Named locals: g++ 12 mishandles brace-built temporaries inside co_await.
        RemoteConfigSettings settings;
        settings.fetchTimeout = fetchTimeout;
        // Zero switches off the client's fetch throttling, so each fetch may go to the network
        // instead of being answered from recently cached values.
        settings.minimumFetchInterval = std::chrono::milliseconds(0);
        auto setConfigSettingsTask = client->setConfigSettings(settings);
        co_await setConfigSettingsTask;
        const QVariantMap defaults = defaultValues();
        auto setDefaultsTask = client->setDefaults(defaults);
        co_await setDefaultsTask;
        auto fetchAndActivateTask = client->fetchAndActivate();
        co_await fetchAndActivateTask;
        // This is the first use of the controller after a suspension. Between the earlier awaits
        // only locals and a static method are used, so they need no check.
        if (!self)
            co_return;
        applyFromClient();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self)
            co_return;
        printFailure(QStringLiteral("ControllerConfig.initConfig: "), error);
        qWarning().noquote() << QStringLiteral("ControllerConfig: using local defaults (") + m_model.toText()
                                    + QStringLiteral("). The remote configuration plugin is missing from this build: "
                                                     "do a full rebuild of the application.");
    }
    // Runs after a failed load too: if the client was obtained before the failure, updates and
    // resumes can still bring in values later.
    initStreamConfig();
    ensureResumeListener();
    Q_EMIT changed();
}

void ControllerConfig::cancelStreamConfig()
{
    m_subscription.reset();
}

void ControllerConfig::initStreamConfig()
{
    // Drops the earlier subscription first, so repeated initConfig() calls don't leave several
    // listeners applying the same update.
    cancelStreamConfig();
    try {
        // Caught just below, so a missing client is printed like any other failure and doesn't
        // reach initConfig().
        if (!m_client)
            throw orvane::platform::firebase::RemoteConfigError("no remote configuration client");
        QPointer<ControllerConfig> self = this;
        // The set of changed keys is ignored, because the whole model is parsed again after
        // activation.
        m_subscription = m_client->onConfigUpdated(
            [self](const QSet<QString>&) {
                if (self)
                    GuardedScope::start(self->onConfigUpdated());
            },
            [](const QString& error) { qWarning().noquote() << QStringLiteral("ControllerConfig.onConfigUpdated: ") + error; });
    } catch (...) {
        printFailure(QStringLiteral("ControllerConfig._initStreamConfig: "), std::current_exception());
    }
}

QCoro::Task<void> ControllerConfig::onConfigUpdated()
{
    QPointer<ControllerConfig> self = this;
    try {
        // The local shared pointer keeps the client alive across the await even if the controller
        // is destroyed meanwhile.
        const std::shared_ptr<RemoteConfig> client = m_client;
        auto activateTask = client->activate();
        co_await activateTask;
        if (self)
            applyFromClient();
    } catch (...) {
        printFailure(QStringLiteral("ControllerConfig.onConfigUpdated: "), std::current_exception());
    }
}

void ControllerConfig::ensureResumeListener()
{
    // The platform interface has no way to remove a listener, so one registration has to serve all
    // later initConfig() calls.
    if (m_resumeListenerRegistered)
        return;
    m_resumeListenerRegistered = true;
    QPointer<ControllerConfig> self = this;
    m_neighbours.platform->addResumeListener([self] {
        if (self)
            self->onResume();
    });
}

void ControllerConfig::onResume()
{
    if (!m_client)
        return;
    const qint64 now = AppClock::instance().monotonicMs();
    const qint64 interval = std::chrono::milliseconds(resumeRefreshInterval).count();
    // With a refresh started at 10000 ms, a resume at 25000 is skipped (15000 < 30000) and one at
    // 40000 goes ahead. The time is noted at the start, so a refresh that fails uses up the
    // interval as well.
    if (m_lastResumeRefreshMs && now - *m_lastResumeRefreshMs < interval)
        return;
    m_lastResumeRefreshMs = now;
    GuardedScope::start(refreshRemoteConfigFromNetwork());
}

QCoro::Task<void> ControllerConfig::refreshRemoteConfigFromNetwork()
{
    QPointer<ControllerConfig> self = this;
    try {
        const std::shared_ptr<RemoteConfig> client = m_client;
        auto fetchAndActivateTask2 = client->fetchAndActivate();
        co_await fetchAndActivateTask2;
        if (self)
            applyFromClient();
    } catch (...) {
        printFailure(QStringLiteral("ControllerConfig._refreshRemoteConfigFromNetwork: "), std::current_exception());
    }
}

void ControllerConfig::applyFromClient()
{
    apply(parse(m_client.get()));
    printModel(m_model);
}

void ControllerConfig::apply(const RemoteConfigModel& model)
{
    // True only on the step from off to on; repeated updates with maintenance on give false, so
    // the user isn't sent to the view again by each of them.
    const bool turnedOn = model.isMaintenance && !m_lastMaintenance;
    m_lastMaintenance = model.isMaintenance;
    m_model = model;
    // The model is stored before the signal, so slots that call remoteConfig() see the new values.
    Q_EMIT changed();
    if (turnedOn)
        scheduleMaintenanceNavigation();
}

void ControllerConfig::scheduleMaintenanceNavigation()
{
    if (m_maintenanceNavigationScheduled)
        return;
    m_maintenanceNavigationScheduled = true;
    QPointer<ControllerConfig> self = this;
    m_neighbours.platform->afterNextFrame([self] {
        if (self)
            self->runMaintenanceNavigation();
    });
}

void ControllerConfig::runMaintenanceNavigation()
{
    // Cleared before the early returns below, otherwise a skipped navigation would block all later
    // ones.
    m_maintenanceNavigationScheduled = false;
    // Maintenance may have been switched off again between scheduling and this frame.
    if (!m_model.isMaintenance)
        return;
    ConfigNavigation* navigation = m_neighbours.navigation.get();
    if (!navigation || navigation->currentRoute() == AppRoutes::maintenanceView)
        return;
    // Without a navigator the request is dropped; the next attempt comes when maintenance goes
    // from off to on again.
    if (QObject* context = navigation->navigatorContext())
        navigation->goToMaintenanceView(context);
}
