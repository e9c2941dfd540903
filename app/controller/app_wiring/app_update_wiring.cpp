/*
 * Answers the update controller's questions from the application's current state and passes the
 * physical update to an AppAutoUpdateHelper. Version, link, digest and size come from the remote
 * configuration on demand, so a caller that hears of a change through listenToConfig reads the new
 * values simply by asking again. The one thing kept here is the helper, whose options are fixed
 * when the neighbours are made.
 */
#include "controller/app_wiring/app_update_wiring.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/app_update_controller/controller_app_update.h"
#include "controller/config_controller/controller_config.h"
#include "controller/network_controller/controller_network.h"
#include "infra/app_version/app_version.h"
#include "infra/locale/get_storage_helper.h"
#include "infra/settings/app_settings.h"

namespace {

class AppUpdateAppNeighbours final : public AppUpdateNeighbours {
public:
    explicit AppUpdateAppNeighbours(AppAutoUpdateHelper::Options options) : m_helper(std::move(options)) {}

    QString currentVersion() override { return AppVersion::instance().currentVersion(); }
    QString requiredVersion() override { return config().appVersionMacOS; }
    QString downloadUrl() override { return config().appDownloadUrlMacOS; }
    QString downloadSha256() override { return config().appDownloadSha256MacOS; }
    qint64 downloadSize() override { return config().appDownloadSizeMacOS; }
    // Asking isCreated first keeps a mere question from bringing the assistant into being.
    bool hasPendingChatTurnWork() override
    {
        // An assistant that was never made has no work.
        if (!appContainer().isCreated(aiAssistantController))
            return false;
        return appContainer().read(aiAssistantController).hasPendingChatTurnWork();
    }
    void markOnlineFromTraffic() override { appContainer().read(networkController).markOnlineFromTraffic(); }
    // The connection ends with `context` or when the caller disconnects the returned handle,
    // whichever comes first, so the listener may use what lives as long as `context`.
    QMetaObject::Connection listenToConfig(QObject* context, std::function<void()> listener) override
    {
        return QObject::connect(&appContainer().read(configController), &ControllerConfig::changed, context,
                                std::move(listener));
    }
    std::optional<QString> lastChangelogSeenVersion() override
    {
        // Reads the key that setLastChangelogSeenVersion writes; both must keep using the same
        // constant, or a version once seen would be forgotten. nullopt means that nothing is
        // stored yet.
        const QVariant stored = appContainer().read(localKeyValueStore).getByKey(
            QString::fromLatin1(ControllerAppUpdate::lastChangelogSeenKey));
        if (stored.isNull() || !stored.isValid())
            return std::nullopt;
        return stored.toString();
    }
    void setLastChangelogSeenVersion(const QString& version) override
    {
        appContainer().read(localKeyValueStore).setByKey(QString::fromLatin1(ControllerAppUpdate::lastChangelogSeenKey), version);
    }
    QCoro::Task<void> downloadAndInstall(QString link, QString sha256, qint64 size,
                                         AppUpdateProgressCallback onProgress) override
    {
        return m_helper.downloadAndInstall(std::move(link), std::move(sha256), size, std::move(onProgress));
    }
    void relaunchApp() override { m_helper.relaunchApp(); }

private:
    // Looked up anew for each getter instead of being kept as a reference, so this object holds no
    // link to a particular configuration.
    static const RemoteConfigModel& config() { return appContainer().read(configController).remoteConfig(); }

    // The download and the relaunch go through this one helper, so both run under the same
    // options.
    AppAutoUpdateHelper m_helper;
};

} // namespace

// `options` is taken by value, so the loopback flag is set on a private copy. It is only ever
// switched on: a caller that already allowed loopback keeps it on other backends too. The backend
// setting is read once, here; neighbours made earlier don't follow a later change.
std::shared_ptr<AppUpdateNeighbours> AppWiring::appUpdateNeighbours(AppAutoUpdateHelper::Options options)
{
    // The embedded backend publishes an installer at its own file route on
    // this machine's loopback address, in plain http; the published digest
    // still guards what is installed.
    if (AppSettings::instance().usesEmbeddedBackend())
        options.allowLoopbackHttp = true;
    return std::make_shared<AppUpdateAppNeighbours>(std::move(options));
}
