#include "platform_plugins.h"

#include "firebase/files/local_file_backend.h"
#include "firebase/firestore/cloud_document_store.h"
#include "firebase/functions/callable_functions_client.h"
#include "firebase/common/guarded_start.h"
#include "firebase/local_backend.h"
#include "firebase/common/private_files.h"
#include "firebase_rest/cloud_file_store.h"
#include "firebase_rest/cloud_firebase_auth.h"
#include "firebase_rest/desktop_google_sign_in.h"
#include "orvane/platform/backend_problem.h"
#include "orvane/platform/plugin_registry.h"
#include "orvane/platform/secure_storage.h"
#include "secure_storage/file_secure_storage.h"
#include "secure_storage/keychain_secure_storage.h"
#include "firebase/remote_config/local_remote_config.h"
#include "infra/app_constant/app_constant.h"
#include "infra/app_lifecycle/after_first_screen.h"
#include "model/config/remote_config_model.h"
#include "services/ai/models/ai_model_catalog.h"
#include "services/ai/models/ai_model_pricing.h"
#include "services/ai/context/orvane_skill_pack_seeder.h"
#include "infra/clock/app_store_clock.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/network/in_process_server.h"
#include "infra/settings/app_paths.h"
#include "infra/settings/app_settings.h"
#include "infra/logging/start_trace.h"
#include "widgets/popup/local_account_chooser_dialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

#include <atomic>
#include <stdexcept>

namespace host {

namespace {

// The embedded local backend lives as long as the program; it is started by the
// first plugin that needs it and serves documents, accounts and endpoints.
std::shared_ptr<orvane::platform::firebase::LocalBackend>& localBackend()
{
    static std::shared_ptr<orvane::platform::firebase::LocalBackend> backend;
    return backend;
}

// The backend's price of an AI turn: the model the turn names, looked up by its
// agent model id in the program's model catalogue, priced with the billing
// configuration the backend serves, as the composer prices it (the blended
// rate, else the input rate). A turn may be as large as the model's context
// window plus as much assumed output. A run's usage is priced by kind of
// token, at the rates the client binds to its turn.
std::optional<orvane::platform::firebase::AiTurnModelPrice> aiTurnModelPrice(const QString& modelId)
{
    const std::optional<AiModelOption> model = AiModelCatalog::findByFirebaseModelId(modelId);
    if (!model || model->maxContextTokens <= 0)
        return std::nullopt;
    const std::shared_ptr<orvane::platform::firebase::LocalBackend> backend = localBackend();
    const RemoteConfigModel config = RemoteConfigModel::parse([&backend](const QString& key) -> std::optional<QString> {
        if (!backend)
            return std::nullopt;
        const orvane::platform::firebase::RemoteConfigValue value = backend->remoteConfig()->getValue(key);
        return value.hasValue() ? std::optional<QString>(value.text) : std::nullopt;
    });
    const AiBillingSettings settings = AiBillingSettings::fromRemoteConfig(config);
    int rate = AiModelCatalog::effectiveTokenPerCentForModel(settings, *model);
    if (rate < 1)
        rate = AiModelCatalog::effectiveInputTokenPerCentForModel(settings, *model);
    if (rate < 1)
        return std::nullopt;
    return orvane::platform::firebase::AiTurnModelPrice{
        rate, 2 * qint64(model->maxContextTokens), AiModelCatalog::effectiveInputTokenPerCentForModel(settings, *model),
        AiModelCatalog::effectiveOutputTokenPerCentForModel(settings, *model),
        AiModelCatalog::effectiveCacheReadTokenPerCentForModel(settings, *model)};
}

// Set when the application goes: the data folder's walks end early.
std::atomic<bool> leaving{false};

// The backend's files an earlier version left readable by others are made
// owner-only (projects and tools below the same folder keep their modes), and
// what writes killed half-way left behind goes; asked for once, before the
// backend opens. The folder itself is made at once; the walks below it go to a
// worker once the first screen has drawn its first frame (AfterFirstScreen),
// and nothing waits for them: the folder also holds every project with its
// packages and the installed tools, tens of thousands of files, whose walk
// would otherwise take the start's processor time. The embedded backend's
// default folder is tightened by that walk too, not by the backend's opening.
void prepareDataFolder()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    const QString data = AppPaths::dataDir();
    orvane::platform::firebase::ensurePrivateFolder(data);
    qAddPostRoutine([] { leaving = true; });
    AfterFirstScreen::leave([data] {
        (void)QtConcurrent::run([data] {
            orvane::platform::firebase::LocalBackend::secureDataFolder(data, &leaving);
            AtomicFileWriter::sweepLeftovers(data, &leaving);
        });
    });
}

QString localBackendFolder()
{
    const QString sharedFolder =
        AppSettings::instance().value(QString::fromLatin1(SettingKey::localBackendFolder)).trimmed();
    return sharedFolder.isEmpty()
               ? QDir(AppPaths::dataDir()).filePath(orvane::platform::firebase::LocalBackend::defaultFolderName)
               : QDir::cleanPath(sharedFolder);
}

std::shared_ptr<orvane::platform::firebase::StoreClock> localBackendClock()
{
    static const std::shared_ptr<orvane::platform::firebase::StoreClock> clock = appStoreClock();
    return clock;
}

// The stores beginLocalBackend() began opening, until the backend takes them.
std::shared_ptr<orvane::platform::firebase::LocalBackendOpening>& earlyOpening()
{
    static std::shared_ptr<orvane::platform::firebase::LocalBackendOpening> opening;
    return opening;
}

void registerLocalBackend(orvane::platform::PluginRegistry& registry)
{
    prepareDataFolder();
    AppSettings& settings = AppSettings::instance();
    if (!settings.usesEmbeddedBackend()) {
        if (!settings.usesFirebaseProject())
            qWarning().noquote() << "Orvane Rezidez: the cloud backend mode needs firebaseProjectId; "
                                    "documents, files and endpoints are unavailable";
        return;
    }
    if (localBackend())
        return;
    orvane::platform::firebase::LocalBackendOptions options;
    options.folder = localBackendFolder();
    options.clock = localBackendClock();
    options.opening = std::exchange(earlyOpening(), nullptr);
    options.modelApiKey = [] { return AppSettings::instance().value(QString::fromLatin1(SettingKey::modelApiKey)); };
    options.aiModelPrices = &aiTurnModelPrice;
    options.devGrantTokens = settings.value(QString::fromLatin1(SettingKey::devGrantTokens)).toLongLong();
    options.devGrantAiAccessDays = settings.value(QString::fromLatin1(SettingKey::devGrantAiAccessDays)).toInt();
    options.sampleOrganisation = settings.value(QString::fromLatin1(SettingKey::devSampleOrganisation)) == QLatin1String("true");
    // The sweeps and the development grants wait for the first screen's frame.
    options.upkeep = [](std::function<void()> work) { AfterFirstScreen::leave(std::move(work)); };
    StartTrace::mark("backend-options");
    auto started = orvane::platform::firebase::LocalBackend::start(options);
    options.opening.reset();
    StartTrace::mark("backend-started");
    if (!started.ok()) {
        qWarning().noquote() << "Orvane Rezidez: the local backend did not start:" << started.error();
        registry.registerService<orvane::platform::BackendProblem>(std::make_shared<orvane::platform::BackendProblem>(
            orvane::platform::BackendProblem{
                orvane::platform::firebase::LocalBackend::startFailureMessage(options.folder, started.error())}));
        return;
    }
    localBackend() = started.value();
    localBackend()->registerPlugins();
    // The built-in skill packs live in the file store like the cloud's; the
    // first start writes them once its first screen is drawn (later starts find
    // them and write nothing).
    OrvaneSkillPackSeeder::seedLater(
        localBackend()->files()->storeActingAs(orvane::platform::firebase::ActingUser::service()));
    settings.set(QString::fromLatin1(SettingKey::endpointTemplate), localBackend()->endpointTemplate());
    // The network clock reads the Date header of a web site; unless one is
    // configured, the embedded backend's endpoint server states its clock.
    if (settings.value(QString::fromLatin1(SettingKey::networkTimeUrl)).trimmed().isEmpty())
        settings.set(QString::fromLatin1(SettingKey::networkTimeUrl), localBackend()->serverRootUrl());
    // That server is this process's own: the connectivity probe of its
    // endpoints asks it whether it is serving, and the network clock reads its
    // time, neither through a connection to it.
    const std::weak_ptr<orvane::platform::firebase::LocalBackend> backend = localBackend();
    InProcessServer::set({QUrl(localBackend()->serverRootUrl()), [backend] { return backend.lock() != nullptr; },
                          [backend] {
                              const std::shared_ptr<orvane::platform::firebase::LocalBackend> serving = backend.lock();
                              if (!serving)
                                  throw std::runtime_error("the embedded backend has stopped");
                              return serving->statedNowUtc();
                          }});
}

// The keychain where a secret service runs, else an owner-only file in the
// application-config folder; one for the program (the Firebase sign-in keeps
// its refresh token there before the plugin itself is registered).
std::shared_ptr<orvane::platform::SecureStorage> secureStorage()
{
    static const std::shared_ptr<orvane::platform::SecureStorage> storage = [] {
        const QString fallback =
            QDir(AppPaths::configDir()).filePath(orvane::secure_storage::FileSecureStorage::defaultFileName);
        return std::shared_ptr<orvane::platform::SecureStorage>(
            orvane::secure_storage::createSecureStorage(AppConstant::appName, fallback));
    }();
    return storage;
}

void registerSecureStorage(orvane::platform::PluginRegistry& registry)
{
    registry.registerService<orvane::platform::SecureStorage>(secureStorage());
}

// This installation's signed-in user of the configured Firebase project (no
// token in it), beside the embedded backend's session file.
const QString firebaseSessionFileName = QStringLiteral("firebase_session.json");

// A configured Firebase project (backendMode "cloud" and a project id): the
// authentication, the desktop Google sign-in, the document store, the file
// store and the callable client talk to it.
void registerFirebaseProject(orvane::platform::PluginRegistry& registry)
{
    AppSettings& settings = AppSettings::instance();
    const auto setting = [&settings](const char* key) { return settings.value(QString::fromLatin1(key)).trimmed(); };
    orvane::platform::firebase::rest::FirebaseProjectOptions options;
    options.projectId = setting(SettingKey::firebaseProjectId);
    options.apiKey = setting(SettingKey::firebaseApiKey);
    options.storageBucket = setting(SettingKey::firebaseStorageBucket);
    options.authEmulatorHost = setting(SettingKey::firebaseAuthEmulatorHost);
    options.storageEmulatorHost = setting(SettingKey::firebaseStorageEmulatorHost);
    auto auth = std::make_shared<orvane::platform::firebase::rest::CloudFirebaseAuth>(
        options, secureStorage(), appStoreClock(), QDir(AppPaths::dataDir()).filePath(firebaseSessionFileName));
    registry.registerService<orvane::platform::firebase::FirebaseAuth>(auth);
    registry.registerService<orvane::platform::firebase::FirebaseIdTokenSource>(auth);
    registry.registerService<orvane::platform::GoogleSignInPlatform>(
        std::make_shared<orvane::platform::firebase::rest::DesktopGoogleSignIn>(
            [](const QUrl& url) { return QDesktopServices::openUrl(url); }, setting(SettingKey::googleOAuthClientSecret),
            orvane::platform::firebase::rest::GoogleOAuthEndpoints{}, appStoreClock()));
    orvane::platform::firebase::CloudDocumentStoreConfig documents;
    documents.projectId = options.projectId;
    documents.emulatorHost = setting(SettingKey::firestoreEmulatorHost);
    documents.idTokens = auth;
    documents.clock = appStoreClock();
    registry.registerService<orvane::platform::firebase::DocumentStore>(
        orvane::platform::firebase::createCloudDocumentStore(std::move(documents)), QStringLiteral("document store"));
    registry.registerService<orvane::platform::firebase::FileStore>(
        std::make_shared<orvane::platform::firebase::rest::CloudFileStore>(options, auth, auth, appStoreClock()),
        QStringLiteral("file store"));
    registry.registerService<orvane::platform::firebase::FirebaseFunctions>(
        std::make_shared<orvane::platform::firebase::CallableFunctionsClient>(auth, appStoreClock()));
    orvane::platform::firebase::startGuarded(auth->restoreSession(), QStringLiteral("restoring the Firebase sign-in"));
}

// Authentication and Google sign-in over the local accounts. This
// installation's signed-in user is kept in the application-data folder. With
// a configured Firebase project, its own are registered instead.
void registerLocalAuthentication(orvane::platform::PluginRegistry& registry)
{
    if (AppSettings::instance().usesFirebaseProject()) {
        registerFirebaseProject(registry);
        return;
    }
    if (!localBackend())
        return;
    localBackend()->registerAuthPlugins(
        QDir(AppPaths::dataDir()).filePath(orvane::platform::firebase::LocalBackend::sessionFileName),
        &LocalAccountChooserDialog::choose);
}

struct PlatformPlugin {
    const char* kind;
    // Registers the plugin's services and channels; null while the plugin has
    // not been built, and such an entry is skipped.
    void (*registerWith)(orvane::platform::PluginRegistry& registry);
};

// The one ordered list of platform plugins. Each plugin folder under platform/
// provides its registration function and takes its place here.
constexpr PlatformPlugin platformPlugins[] = {
    {"document store", registerLocalBackend},
    {"callable functions", nullptr}, // served by the local backend with the documents
    {"file drop", nullptr},
    {"analytics", nullptr},
    {"authentication", registerLocalAuthentication},
    {"cloud core", nullptr},
    {"push messaging", nullptr},
    {"remote configuration", nullptr},
    {"file storage", nullptr}, // served by the local backend with the documents
    {"secure storage", registerSecureStorage},
    {"device identifier", nullptr},
    {"Google sign-in", nullptr}, // registered with the authentication
    {"package information", nullptr},
    {"printing", nullptr},
    {"screen geometry", nullptr},
    {"URL launching", nullptr},
    {"video playback", nullptr},
    {"web view", nullptr},
    {"window management", nullptr},
};

} // namespace

void beginLocalBackend()
{
    if (localBackend() || earlyOpening() || !AppSettings::instance().usesEmbeddedBackend())
        return;
    using orvane::platform::firebase::LocalBackend;
    const QString folder = localBackendFolder();
    prepareDataFolder();
    // The data folder's walk (prepareDataFolder) tightens the default folder.
    const bool isDefault = folder == QDir(AppPaths::dataDir()).filePath(LocalBackend::defaultFolderName);
    earlyOpening() = LocalBackend::beginOpening(folder, localBackendClock(),
                                                isDefault ? LocalBackend::TreeTightening::left
                                                          : LocalBackend::TreeTightening::withOpening);
}

void registerGeneratedPlugins(orvane::platform::PluginRegistry& registry)
{
    for (const PlatformPlugin& plugin : platformPlugins)
        if (plugin.registerWith)
            plugin.registerWith(registry);
}

} // namespace host
