// Links a user's project to a Firebase project of the user's own Google account and keeps the record of it.
#include "services/project/firebase_project_setup_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"
#include "infra/crash/guarded_scope.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/firebase/firebase_region_options_helper.h"
#include "services/project/firebase_app_configuration_of_flutterfire.h"
#include "services/firebase/firebase_rest_helper.h"
#include "services/runtime/firebase_cli_projects.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <nlohmann/json.hpp>

namespace {

// The tools used when none were set: each override hands its arguments to a static helper and adds
// no check of its own. The class has no fields, so one shared instance can serve all callers.
class CommandLineTools final : public FirebaseProjectSetupTools {
public:
    QCoro::Task<bool> isLoggedIn() override { return FirebaseCliHelper::isLoggedIn(); }
    QCoro::Task<FirebaseCliAuthState> authState() override { return FirebaseCliHelper::authState(); }
    QCoro::Task<bool> projectExists(QString id) override { return FirebaseCliProjects::projectExists(std::move(id)); }
    QCoro::Task<void> waitForProject(QString id) override { return FirebaseCliProjects::waitForProject(std::move(id)); }
    QCoro::Task<FirebaseCliResult> createFirebaseProject(QString name, QString id) override
    {
        return FirebaseCliProjects::createFirebaseProject(std::move(name), std::move(id));
    }
    QCoro::Task<std::optional<QString>> loggedInAccountEmail() override
    {
        return FirebaseCliHelper::loggedInAccountEmail();
    }
    void pinActiveProjectForDirectory(QString id, QString folder) override
    {
        FirebaseCliHelper::pinActiveProjectForDirectory(id, folder);
    }
    QCoro::Task<FirebaseCliResult> deleteGoogleCloudProject(QString id) override
    {
        auto deleting = FirebaseRestHelper::deleteGoogleCloudProject(std::move(id));
        co_return co_await deleting;
    }
    QCoro::Task<bool> enableAppleSignIn(QString id, QString bundleId) override
    {
        return FirebaseAuthProvidersHelper::enableAppleSignIn(std::move(id), std::move(bundleId));
    }
};

// The slot is returned by reference so that setTools can replace its content and tools() can fill
// it. An empty pointer means that the default has yet to be made.
std::shared_ptr<FirebaseProjectSetupTools>& toolsSlot()
{
    static std::shared_ptr<FirebaseProjectSetupTools> slot;
    return slot;
}

std::shared_ptr<FirebaseAppConfiguration>& configurationSlot()
{
    static std::shared_ptr<FirebaseAppConfiguration> slot;
    return slot;
}

// This slot has no default, unlike the other two: empty means that no follow-up work runs. Callers
// therefore copy the pointer and test it before use.
std::shared_ptr<FirebaseProjectSetupHooks>& hooksSlot()
{
    static std::shared_ptr<FirebaseProjectSetupHooks> slot;
    return slot;
}

// The default is made on the first call that finds the slot empty, so passing null to setTools
// brings the command line tools back at the next call.
std::shared_ptr<FirebaseProjectSetupTools> tools()
{
    if (!toolsSlot())
        toolsSlot() = std::make_shared<CommandLineTools>();
    return toolsSlot();
}

std::shared_ptr<FirebaseAppConfiguration> configuration()
{
    if (!configurationSlot())
        configurationSlot() = std::make_shared<FirebaseAppConfigurationOfFlutterfire>();
    return configurationSlot();
}

// Ids of the projects whose setup is running. It is a set and not a counter: a second begin for an
// id changes nothing, and one end clears it. There is no lock, so the gate's calls belong on one
// thread.
QSet<QString>& activeProjectIds()
{
    static QSet<QString> ids;
    return ids;
}

using Report = std::function<void(const QString&, double)>;

// Only builds the exception. The callers throw it themselves, after they have sorted out the
// failures they treat differently.
FirebaseProjectSetupException failureOf(const FirebaseCliResult& result)
{
    return FirebaseProjectSetupException(FirebaseCliHelper::friendlyCliError(result.combinedOutput()));
}

// Stores the link as connected, under a fixed document id in the project's own collection, so a
// repeated save goes to the same document. Both the full setup and the reconnect end here.
QCoro::Task<void> saveFirebaseConfig(QString firebaseProjectId, QString firebaseProjectName, QString projectId,
                                     bool remoteConfigSeeded)
{
    FirebaseConfigModel config;
    config.uid = FirebaseConfigModel::documentId;
    config.projectId = projectId;
    config.firebaseProjectId = firebaseProjectId;
    config.firebaseProjectName = firebaseProjectName;
    config.isConnected = true;
    config.remoteConfigSeeded = remoteConfigSeeded;
    config.updatedAt = AppClock::instance().nowUtc();
    auto writing = CRUDFirestore::setDocument(FirebaseConfigModel::collectionFor(projectId), config.toMap(),
                                              FirebaseConfigModel::documentId);
    // The hook starts only after this write; if the write throws, no binding is synced to a record
    // that was not saved.
    co_await writing;
    if (const std::shared_ptr<FirebaseProjectSetupHooks> hooks = hooksSlot()) {
        // The lambda captures nothing and takes everything as parameters by value. Parameters are
        // copied into the coroutine's frame, while captures would live in the lambda object, which
        // is gone once this statement ends and the coroutine may still be suspended.
        GuardedScope::start([](std::shared_ptr<FirebaseProjectSetupHooks> owner, FirebaseConfigModel written,
                               QString id) -> QCoro::Task<void> {
            // The record is already saved, so a failing sync is logged and does not turn the
            // finished connection into an error.
            try {
                auto syncBindingAfterSaveTask = owner->syncBindingAfterSave(std::move(written), std::move(id));
                co_await syncBindingAfterSaveTask;
            } catch (const std::exception& error) {
                qWarning().noquote() << QStringLiteral("FirebaseProjectSetupHelper: binding sync failed — ")
                                            + ErrorText::of(error);
            }
        }(hooks, config, projectId));
    }
}

// The short path for a project that is already linked: it pins the folder and saves the record
// again, without a sign-in check, FlutterFire or any deploy. The remoteConfigSeeded flag is
// carried over from the stored record because nothing is seeded here.
QCoro::Task<FirebaseProjectSetupResult> reconnectProjectBody(QString displayName, FirebaseConfigModel stored,
                                                             QString projectId, QString folder, Report report,
                                                             QString firebaseProjectId)
{
    report(QStringLiteral("Refreshing Firebase connection…"), 0.12);
    // A failed pin is only logged; the reconnect goes on and the record is still saved.
    try {
        tools()->pinActiveProjectForDirectory(firebaseProjectId, folder);
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("FirebaseProjectSetupHelper: pin on reconnect failed — ")
                                    + ErrorText::of(error);
    }
    // The first name that is not blank wins: given name, stored name, then the id. With "  "
    // given, nothing stored and the id "shop-1", the record is named "shop-1".
    QString name = displayName.trimmed();
    if (name.isEmpty())
        name = stored.firebaseProjectName.trimmed();
    if (name.isEmpty())
        name = firebaseProjectId.trimmed();
    report(QStringLiteral("Saving connection…"), 0.72);
    auto saveFirebaseConfigTask = saveFirebaseConfig(firebaseProjectId, name, projectId, stored.remoteConfigSeeded);
    co_await saveFirebaseConfigTask;
    report(QStringLiteral("Firebase connected"), 1.0);
    co_return FirebaseProjectSetupResult{};
}

// The phrases are matched in lower case, so the caller has to lower the text first; "Already
// exists" as it stands would not match.
bool isIdTaken(const QString& lowered)
{
    return lowered.contains(QStringLiteral("already exists")) || lowered.contains(QStringLiteral("already in use"))
           || lowered.contains(QStringLiteral("project id is already taken"));
}

// Returns the id that was really used. It can differ from the requested one after a retry, so the
// caller must go on with the returned id.
QCoro::Task<QString> createFirebaseProject(QString displayName, QString firebaseProjectId, QString projectId)
{
    QString id = firebaseProjectId;
    for (int attempt = 0; attempt < FirebaseProjectSetupHelper::createAttempts; ++attempt) {
        auto createFirebaseProjectTask = tools()->createFirebaseProject(displayName, id);
        const FirebaseCliResult result = co_await createFirebaseProjectTask;
        if (result.exitCode == 0)
            co_return id;
        const QString lowered = result.combinedOutput().toLower();
        // Only a taken id is worth another attempt. Any other failure ends the loop at once, with
        // a missing login given its own text.
        if (!isIdTaken(lowered)) {
            if (FirebaseCliHelper::isLoginRequiredError(lowered))
                throw FirebaseProjectSetupException(FirebaseProjectSetupHelper::signInFirstText);
            throw failureOf(result);
        }
        // A taken id may belong to this very account, for instance from an earlier run that
        // stopped after creating the project. In that case it is used as it is instead of creating
        // another.
        auto projectExistsTask = tools()->projectExists(id);
        if (co_await projectExistsTask)
            co_return id;
        // The attempt number changes the seed, and with it the id: project "p1" uses the seed
        // "p1-0" after the first clash and "p1-1" after the second. The new id is built from the
        // display name, not from the id that was taken.
        id = FirebaseProjectSetupHelper::deriveFirebaseProjectId(displayName,
                                                                 projectId + QLatin1Char('-') + QString::number(attempt));
    }
    throw FirebaseProjectSetupException(FirebaseProjectSetupHelper::uniqueIdText);
}

// Runs the setup step by step and saves the record last, so an exception on the way leaves no new
// record of a connection. Steps already done are not undone. The fractions passed to report rise
// along each path and reach 1.0 only after the save.
QCoro::Task<FirebaseProjectSetupResult> connectProjectBody(bool createNew, QString displayName,
                                                           QString firebaseProjectId, QString projectId, Report report,
                                                           QString packageName, QString folder)
{
    report(QStringLiteral("Starting Firebase setup…"), 0.05);
    QString id = firebaseProjectId.trimmed();
    auto loadConfigTask = FirebaseProjectSetupHelper::loadConfig(projectId);
    const std::optional<FirebaseConfigModel> stored = co_await loadConfigTask;
    // This comes before the sign-in check, so a reconnect does not need a logged-in command line.
    // A true result also guarantees that `stored` has a value, which makes the dereference below
    // valid.
    if (FirebaseProjectSetupHelper::isReconnectToLinkedProject(createNew, stored, id)) {
        auto reconnectProjectBodyTask = reconnectProjectBody(displayName, *stored, projectId, folder, report, id);
        co_return co_await reconnectProjectBodyTask;
    }
    auto isLoggedInTask = tools()->isLoggedIn();
    if (!co_await isLoggedInTask)
        throw FirebaseProjectSetupException(FirebaseProjectSetupHelper::signInFirstText);
    // The local pointer keeps one configuration alive and in use for the whole setup, even if
    // setAppConfiguration replaces it while this coroutine is suspended.
    const std::shared_ptr<FirebaseAppConfiguration> app = configuration();
    // The identity is read before anything is created, so a failure here leaves no new Firebase
    // project behind.
    auto appIdentityTask = app->appIdentity(packageName, folder);
    const FirebaseAppIdentity identity = co_await appIdentityTask;
    if (createNew) {
        report(QStringLiteral("Creating Firebase project…"), 0.12);
        auto createFirebaseProjectTask = createFirebaseProject(displayName, id, projectId);
        // From here on `id` is the created project's id; the steps below must not use the
        // requested one.
        id = co_await createFirebaseProjectTask;
        report(QStringLiteral("Waiting for project provisioning…"), 0.28);
        // The failure is thrown again as a FirebaseProjectSetupException with its text, so that a
        // failed wait has the same type as the other setup errors raised here.
        try {
            auto waitForProjectTask = tools()->waitForProject(id);
            co_await waitForProjectTask;
        } catch (const std::exception& error) {
            throw FirebaseProjectSetupException(ErrorText::of(error));
        }
    } else {
        report(QStringLiteral("Verifying Firebase project…"), 0.15);
        auto projectExistsTask = tools()->projectExists(id);
        if (!co_await projectExistsTask)
            throw FirebaseProjectSetupException(
                QStringLiteral("Firebase project \"%1\" was not found on your account.").arg(id));
    }
    report(QStringLiteral("Linking FlutterFire…"), 0.42);
    FlutterFireConfigureRequest request;
    request.folder = folder;
    request.firebaseProjectId = id;
    request.androidApplicationId = identity.androidApplicationId;
    request.iosBundleId = identity.iosBundleId;
    request.platforms = identity.platforms;
    request.appLabels = {displayName, packageName};
    request.createNew = createNew;
    auto configureFlutterFireTask = app->configureFlutterFire(request);
    const FirebaseCliResult configured = co_await configureFlutterFireTask;
    if (configured.exitCode != 0)
        throw failureOf(configured);

    report(QStringLiteral("Enabling sign-in providers…"), 0.52);
    auto loggedInAccountEmailTask = tools()->loggedInAccountEmail();
    const std::optional<QString> email = co_await loggedInAccountEmailTask;
    // The provider deploy needs the account's address, so a missing or blank one stops the setup
    // before that deploy.
    if (!email || email->trimmed().isEmpty())
        throw FirebaseProjectSetupException(FirebaseProjectSetupHelper::noAccountEmailText);
    auto deployAuthProvidersTask = app->deployAuthProviders(folder, id, displayName, *email);
    const FirebaseCliResult providers = co_await deployAuthProvidersTask;
    // A duplicate OAuth redirect is accepted and the setup goes on, even though the exit code is
    // not zero. Other failures of this deploy end the setup.
    if (providers.exitCode != 0 && !FirebaseCliHelper::isDuplicateOAuthRedirectError(providers.combinedOutput()))
        throw failureOf(providers);
    // Either Apple platform is enough, and both use the iOS bundle id. A false result is only
    // logged, so the setup finishes without Apple sign-in; an exception would still end it.
    if (identity.platforms.contains(QStringLiteral("ios")) || identity.platforms.contains(QStringLiteral("macos"))) {
        auto enableAppleSignInTask = tools()->enableAppleSignIn(id, identity.iosBundleId);
        if (!co_await enableAppleSignInTask)
            qInfo().noquote() << QStringLiteral("FirebaseProjectSetupHelper: Apple Sign-In was not auto-enabled.");
    }

    // The template and its section are written as the deploy starts.
    report(QStringLiteral("Preparing Remote Config…"), 0.62);
    report(QStringLiteral("Deploying Remote Config…"), 0.78);
    auto deployRemoteConfigTask = app->deployRemoteConfig(folder, id);
    const FirebaseCliResult remote = co_await deployRemoteConfigTask;
    if (remote.exitCode != 0)
        throw failureOf(remote);

    report(QStringLiteral("Saving connection prefs…"), 0.86);
    // The preferences are written before the record, so if this throws, the project is not saved
    // as connected.
    app->writeDefaultServicePrefs(folder);
    report(QStringLiteral("Saving connection…"), 0.92);
    // The flag is true because the Remote Config deploy above has just succeeded.
    auto saveFirebaseConfigTask = saveFirebaseConfig(id, displayName, projectId, true);
    co_await saveFirebaseConfigTask;
    report(QStringLiteral("Firebase connected"), 1.0);
    co_return FirebaseProjectSetupResult{};
}

// Gives the trimmed text, or none when the value is no object, the key is missing, or its value is
// blank or not a string: {"default": " shop-1 "} gives "shop-1", {"default": 7} gives none.
std::optional<QString> nonBlankText(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(found->get<std::string>()).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A missing file is normal and gives none without a word. A file that cannot be opened or parsed
// gives none as well, but with a warning, so the caller can move on to its next source.
std::optional<nlohmann::json> readJson(const QString& path, const QString& warning)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    try {
        // The open error is thrown only to reach the catch below, which logs it with the same
        // prefix as a parse error.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        return nlohmann::json::parse(file.readAll().toStdString());
    } catch (const std::exception& error) {
        qWarning().noquote() << warning + ErrorText::of(error);
    }
    return std::nullopt;
}

} // namespace

void FirebaseProjectSetupProgressGate::begin(const QString& projectId)
{
    activeProjectIds().insert(projectId);
}

void FirebaseProjectSetupProgressGate::end(const QString& projectId)
{
    activeProjectIds().remove(projectId);
}

bool FirebaseProjectSetupProgressGate::isActive(const QString& projectId)
{
    return activeProjectIds().contains(projectId);
}

void FirebaseProjectSetupHelper::setTools(std::shared_ptr<FirebaseProjectSetupTools> value)
{
    toolsSlot() = std::move(value);
}

// Null brings back the FlutterFire configuration at the next setup; a setup already past its
// lookup keeps the one it holds.
void FirebaseProjectSetupHelper::setAppConfiguration(std::shared_ptr<FirebaseAppConfiguration> value)
{
    configurationSlot() = std::move(value);
}

// Null switches the hooks off. A binding sync already started keeps its own pointer to the old
// ones.
void FirebaseProjectSetupHelper::setHooks(std::shared_ptr<FirebaseProjectSetupHooks> value)
{
    hooksSlot() = std::move(value);
}

// Wraps the real work so that the project counts as active from here until success or failure.
// Each way out after begin has to call end, otherwise isActive would stay true for this project.
QCoro::Task<FirebaseProjectSetupResult> FirebaseProjectSetupHelper::connectProject(
    bool createNew, QString displayName, QString firebaseProjectId, QString projectId, Progress progress,
    QString packageName, QString folder)
{
    FirebaseProjectSetupProgressGate::begin(projectId);
    // Callers may pass no progress function. Calling an empty std::function throws, so the wrapper
    // checks for it once and the steps can report freely.
    const Report report = [progress](const QString& message, double fraction) {
        if (progress)
            progress(message, fraction);
    };
    try {
        auto body = connectProjectBody(createNew, displayName, firebaseProjectId, projectId, report, packageName, folder);
        FirebaseProjectSetupResult result = co_await body;
        // The follow-up save is started only after a successful setup, reconnects included, and is
        // not awaited here.
        if (const std::shared_ptr<FirebaseProjectSetupHooks> hooks = hooksSlot())
            GuardedScope::start(hooks->saveAfterFirebaseSetup(projectId));
        FirebaseProjectSetupProgressGate::end(projectId);
        co_return result;
    } catch (...) {
        FirebaseProjectSetupProgressGate::end(projectId);
        throw;
    }
}

// Uses the same test as the setup itself, so the answer matches the path connectProject takes as
// long as the stored record does not change in between.
QCoro::Task<bool> FirebaseProjectSetupHelper::willReconnectOnly(bool createNew, QString firebaseProjectId,
                                                                QString projectId)
{
    auto loadConfigTask = loadConfig(projectId);
    const std::optional<FirebaseConfigModel> config = co_await loadConfigTask;
    co_return isReconnectToLinkedProject(createNew, config, firebaseProjectId);
}

// True only for an existing project whose stored link is connected and has the same id, apart from
// outer spaces. The connected check must stay in front: it is false for an empty config, which
// keeps the dereference after it from running.
bool FirebaseProjectSetupHelper::isReconnectToLinkedProject(bool createNew,
                                                            const std::optional<FirebaseConfigModel>& config,
                                                            const QString& firebaseProjectId)
{
    return !createNew && isConfigConnected(config)
           && config->firebaseProjectId.trimmed() == firebaseProjectId.trimmed();
}

// Marks the link as not connected but keeps its id, name, seeded flag and app ids.
// isFirebaseConnected then says false, while resolveLinkedFirebaseProject still finds the project.
// A record is written even if none was stored, and the Firebase project itself is not touched.
QCoro::Task<void> FirebaseProjectSetupHelper::disconnectFromApp(QString projectId, std::optional<QString> projectRoot)
{
    auto loadConfigTask = loadConfig(projectId);
    const std::optional<FirebaseConfigModel> stored = co_await loadConfigTask;
    FirebaseConfigModel config;
    config.uid = stored && !stored->uid.trimmed().isEmpty() ? stored->uid : FirebaseConfigModel::documentId;
    config.projectId = projectId;
    if (stored) {
        config.firebaseProjectId = stored->firebaseProjectId;
        config.firebaseProjectName = stored->firebaseProjectName;
        config.remoteConfigSeeded = stored->remoteConfigSeeded;
        config.appIds = stored->appIds;
    }
    config.isConnected = false;
    config.updatedAt = AppClock::instance().nowUtc();
    auto writing = CRUDFirestore::setDocument(FirebaseConfigModel::collectionFor(projectId), config.toMap(),
                                              FirebaseConfigModel::documentId);
    co_await writing;
    // The local binding is removed only after the record was written, so a write that throws
    // leaves the binding in place.
    if (projectRoot && !projectRoot->trimmed().isEmpty())
        if (const std::shared_ptr<FirebaseProjectSetupHooks> hooks = hooksSlot())
            hooks->removeGoogleBinding(*projectRoot);
}

// Deletes the Google Cloud project itself and leaves the stored record as it is. A blank id ends
// quietly, before any sign-in check.
QCoro::Task<void> FirebaseProjectSetupHelper::deleteLinkedFirebaseProject(QString firebaseProjectId)
{
    const QString id = firebaseProjectId.trimmed();
    if (id.isEmpty())
        co_return;
    auto authStateTask = tools()->authState();
    // Only the authenticated state may go on; any other state counts as not signed in.
    if (co_await authStateTask != FirebaseCliAuthState::authenticated)
        throw FirebaseProjectSetupException(deleteSignInText);
    auto deleteGoogleCloudProjectTask = tools()->deleteGoogleCloudProject(id);
    const FirebaseCliResult result = co_await deleteGoogleCloudProjectTask;
    if (result.exitCode != 0)
        throw failureOf(result);
}

// The stored record wins, connected or not. The folder's files are read only when the record is
// missing or has no project id.
QCoro::Task<std::optional<FirebaseLinkedProjectInfo>> FirebaseProjectSetupHelper::resolveLinkedFirebaseProject(
    std::optional<QString> folder, QString projectId)
{
    auto loadConfigTask = loadConfig(projectId);
    if (std::optional<FirebaseLinkedProjectInfo> linked = linkedProjectFromConfig(co_await loadConfigTask))
        co_return linked;
    if (folder && !folder->trimmed().isEmpty())
        if (const std::optional<QString> local = readLocalFirebaseProjectId(*folder))
            co_return FirebaseLinkedProjectInfo::of(*local);
    co_return std::nullopt;
}

// Tries three files in turn and returns the first id that is not blank: the default project of
// .firebaserc, the Android services file, then the generated Dart options. A broken JSON file only
// moves the search on to the next one.
std::optional<QString> FirebaseProjectSetupHelper::readLocalFirebaseProjectId(const QString& folder)
{
    const QDir root(folder);
    if (folder.trimmed().isEmpty() || !root.exists())
        return std::nullopt;
    if (const auto rc = readJson(root.filePath(QStringLiteral(".firebaserc")),
                                 QStringLiteral("FirebaseProjectSetupHelper: invalid .firebaserc — ")))
        if (rc->is_object() && rc->contains("projects"))
            if (const auto id = nonBlankText((*rc)["projects"], "default"))
                return id;
    if (const auto services = readJson(root.filePath(QStringLiteral("android/app/google-services.json")),
                                       QStringLiteral("FirebaseProjectSetupHelper: invalid google-services.json — ")))
        if (services->is_object() && services->contains("project_info"))
            if (const auto id = nonBlankText((*services)["project_info"], "project_id"))
                return id;
    QFile options(root.filePath(QStringLiteral("lib/firebase_options.dart")));
    if (options.exists()) {
        if (!options.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << QStringLiteral("FirebaseProjectSetupHelper: could not read firebase_options.dart — ")
                                        + options.errorString();
            return std::nullopt;
        }
        // Accepts single or double quotes, and the first match in the file decides: projectId:
        // 'shop-1' gives "shop-1". The pattern is static, so it is built once.
        static const QRegularExpression pattern(QStringLiteral(R"(projectId:\s*['"]([^'"]+)['"])"));
        const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(options.readAll()));
        if (match.hasMatch() && !match.captured(1).trimmed().isEmpty())
            return match.captured(1).trimmed();
    }
    return std::nullopt;
}

// Looks at the id alone and not at isConnected, which is why a disconnected project can still be
// named.
std::optional<FirebaseLinkedProjectInfo> FirebaseProjectSetupHelper::linkedProjectFromConfig(
    const std::optional<FirebaseConfigModel>& config)
{
    if (!config || config->firebaseProjectId.trimmed().isEmpty())
        return std::nullopt;
    return FirebaseLinkedProjectInfo::of(config->firebaseProjectId, config->firebaseProjectName);
}

QCoro::Task<bool> FirebaseProjectSetupHelper::isFirebaseConnected(QString projectId)
{
    auto loadConfigTask = loadConfig(projectId);
    co_return isConfigConnected(co_await loadConfigTask);
}

// The flag alone is not enough: a record marked as connected but with a blank Firebase project id
// counts as not connected.
bool FirebaseProjectSetupHelper::isConfigConnected(const std::optional<FirebaseConfigModel>& config)
{
    return config && config->isConnected && !config->firebaseProjectId.trimmed().isEmpty();
}

// A blank project id gives none before any collection name is built from it; a missing document
// gives none too.
QCoro::Task<std::optional<FirebaseConfigModel>> FirebaseProjectSetupHelper::loadConfig(QString projectId)
{
    if (projectId.trimmed().isEmpty())
        co_return std::nullopt;
    auto reading = CRUDFirestore::getDocument(FirebaseConfigModel::collectionFor(projectId),
                                              FirebaseConfigModel::documentId);
    const std::optional<QVariantMap> map = co_await reading;
    if (!map)
        co_return std::nullopt;
    co_return FirebaseConfigModel::fromMap(*map, AppClock::instance().nowUtc());
}

// Builds prefix, slug, dash, six seed characters and four digits. The name "My Shop!" with the
// seed "ab12" gives the slug "my-shop" and a tail that starts with "-ab1200". The same name and
// seed always give the same id, so another id needs another seed.
QString FirebaseProjectSetupHelper::deriveFirebaseProjectId(const QString& name, const QString& seed)
{
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression dashes(QStringLiteral("-+"));
    // A run of other characters becomes one dash, so "My Shop!" turns into "my-shop-"; the loops
    // below then strip the dashes at both ends.
    QString slug = name.toLower().replace(outside, QStringLiteral("-")).replace(dashes, QStringLiteral("-"));
    while (slug.startsWith(QLatin1Char('-')))
        slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    // A name without any a-z or 0-9, such as "!!!", leaves nothing after the dashes are stripped.
    if (slug.isEmpty())
        slug = QStringLiteral("app");
    QString seedPart;
    // Only lower-case letters and digits are kept; capitals are dropped, not lowered. The seed
    // "aB3-x9" gives "a3x9", which is then padded to "a3x900"; longer results are cut to six.
    for (const QChar c : seed)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            seedPart += c;
    seedPart = seedPart.leftJustified(6, QLatin1Char('0'), true);
    // FNV-1a of the seed's UTF-8 bytes: one seed always gives one number.
    quint32 hash = 2166136261u;
    for (const char byte : seed.toUtf8()) {
        // The cast matters where char is signed: a byte above 127 would otherwise be widened as a
        // negative number and change the upper bits of the hash. The multiplication wraps at 32
        // bits, which is well defined for an unsigned type.
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    // The number lies between 1000 and 9999, so it always has four digits and the tail always has
    // eleven characters. The hash covers the whole seed, so seeds with the same first six
    // characters, such as those of the retries, can still differ here.
    const QString tail = QLatin1Char('-') + seedPart + QString::number(1000 + hash % 9000);
    // The slug alone gives way to the limit; prefix and tail are kept whole, since the tail is
    // what tells ids of the same name apart.
    const int room = idLimit - int(idPrefix.size()) - int(tail.size());
    if (slug.size() > room) {
        slug.truncate(room);
        // The cut can end on a dash: "my-shop" cut to three characters is "my-", and together with
        // the dash of the tail that would make two in a row.
        while (slug.endsWith(QLatin1Char('-')))
            slug.chop(1);
    }
    return idPrefix + slug + tail;
}
