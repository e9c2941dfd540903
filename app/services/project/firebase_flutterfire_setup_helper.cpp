// Wires a Flutter project on disk to a Firebase project.
#include "services/project/firebase_flutterfire_setup_helper.h"

#include "infra/error/error_text.h"
#include "infra/file_system/atomic_file_writer.h"
#include "services/project/firebase_services_provision_helper.h"
#include "services/project/scaffold/dart_package_name_helper.h"
#include "services/runtime/firebase_cli_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

// A missing or unreadable file reads as empty text, so the pattern searches below find nothing and
// their callers keep the fallback values.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Works on a copy, since replace changes the string in place. Applying it twice does no harm,
// which lets public methods hand an already slashed root to each other.
QString slashed(const QString& root)
{
    return QString(root).replace(u'\\', u'/');
}

// The pattern is anchored to the start of a line, so an indented "version:" under a dependency is
// not taken for the project's own. The key goes into the pattern unescaped and must therefore be a
// plain word.
std::optional<QString> firstPubspecValue(const QString& root, const QString& key)
{
    const QRegularExpression line(u"^"_s + key + u":\\s*(\\S+)"_s, QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(readText(slashed(root) + u"/pubspec.yaml"_s));
    if (!match.hasMatch())
        return std::nullopt;
    // The capture stops at the first space: "version: 1.4.2+17 # beta" gives "1.4.2+17".
    return match.captured(1);
}

json stringParam(const QString& value, const char* description)
{
    // The doubled braces matter: {{"value", x}} builds an object with one member, while {"value",
    // x} alone would build an array of two strings.
    return json{{"defaultValue", {{"value", value.toStdString()}}}, {"description", description}, {"valueType", "STRING"}};
}

// The section written; the refusal of an unreadable firebase.json as a failed result.
std::optional<FirebaseCliResult> writeAuth(const QString& displayName, const QString& projectId, bool redirects,
                                           const QString& root, const QString& email)
{
    try {
        FirebaseFlutterfireSetupHelper::writeAuthSection(displayName, projectId, redirects, root, email);
        // Here an empty optional means success; a value is the failure the caller has to return.
        return std::nullopt;
    } catch (const std::exception& error) {
        return FirebaseCliResult{1, QString(), ErrorText::of(error)};
    }
}

// Writes the "auth" section, then deploys it, at most twice. The section has to be written before
// each deploy, because the deploy call itself gets only the project id and the folder.
QCoro::Task<FirebaseCliResult> deployAuth(QString displayName, QString projectId, bool redirects, QString root,
                                          QString email)
{
    if (auto refused = writeAuth(displayName, projectId, redirects, root, email))
        co_return *refused;
    auto deploying = FirebaseCliHelper::deployAuthProviders(projectId, root);
    const FirebaseCliResult first = co_await deploying;
    // A second try makes sense only when the first one sent redirect addresses and failed because
    // they are duplicates. Any other failure goes back as it is.
    if (first.exitCode == 0 || !redirects || !FirebaseCliHelper::isDuplicateOAuthRedirectError(first.combinedOutput()))
        co_return first;
    // The redirect addresses are registered already: deploy without them.
    if (auto refused = writeAuth(displayName, projectId, false, root, email))
        co_return *refused;
    // After this retry firebase.json keeps the section without redirect addresses, and the second
    // result is the one reported.
    auto again = FirebaseCliHelper::deployAuthProviders(projectId, root);
    co_return co_await again;
}

} // namespace

// Takes a platform as present when its folder exists; the files inside are not looked at. With
// only "android" and "web" folders the answer is those two, in that order.
QStringList FirebaseFlutterfireSetupHelper::detectFlutterPlatforms(const QString& projectRoot)
{
    const QString root = slashed(projectRoot);
    QStringList platforms;
    for (const QString& word : {u"android"_s, u"ios"_s, u"macos"_s, u"linux"_s, u"windows"_s, u"web"_s})
        if (QFileInfo(root + u'/' + word).isDir())
            platforms << word;
    // No platform folder at all means every platform, so callers never get an empty list and a
    // bare folder also counts as having web and Windows.
    if (platforms.isEmpty())
        platforms = {u"android"_s, u"ios"_s, u"macos"_s, u"web"_s, u"windows"_s, u"linux"_s};
    return platforms;
}

QString FirebaseFlutterfireSetupHelper::readPackageName(const QString& projectName, const QString& projectRoot)
{
    // The pubspec's name wins over the project's name, and is still sanitized because it is text a
    // user can edit.
    if (const std::optional<QString> name = firstPubspecValue(projectRoot, u"name"_s); name && !name->trimmed().isEmpty())
        return DartPackageNameHelper::sanitize(name->trimmed());
    return DartPackageNameHelper::fromProjectName(projectName);
}

QString FirebaseFlutterfireSetupHelper::readPubspecVersion(const QString& projectRoot)
{
    const std::optional<QString> version = firstPubspecValue(projectRoot, u"version"_s);
    // The build number after "+" is dropped: "1.4.2+17" becomes "1.4.2". A missing version, or one
    // with nothing before the "+", becomes "1.0.0".
    const QString value = version ? version->section(u'+', 0, 0).trimmed() : QString();
    return value.isEmpty() ? u"1.0.0"_s : value;
}

// Needs at least two parts, each starting with a letter: "com.example.app" passes, while "app" and
// "com.1app" do not.
bool FirebaseFlutterfireSetupHelper::isValidAndroidApplicationId(const QString& id)
{
    static const QRegularExpression part(u"^[A-Za-z][A-Za-z0-9_]*$"_s);
    const QStringList parts = id.split(u'.');
    if (parts.size() < 2)
        return false;
    // split keeps empty parts, so "com..app" or a trailing dot is refused here.
    for (const QString& p : parts)
        if (p.isEmpty() || !part.match(p).hasMatch())
            return false;
    return true;
}

// Starts from ids derived from the package name and replaces each one on its own when the native
// project declares a valid one. A project without native folders thus still gets a complete pair.
FirebaseNativeAppIds FirebaseFlutterfireSetupHelper::resolveNativeAppIds(const QString& packageName,
                                                                        const QString& projectRoot)
{
    const QString root = slashed(projectRoot);
    const QString package = DartPackageNameHelper::sanitize(packageName);
    FirebaseNativeAppIds ids{DartPackageNameHelper::androidApplicationIdFromPackageName(package),
                             DartPackageNameHelper::bundleIdFromPackageName(package)};

    static const QRegularExpression bundle(u"PRODUCT_BUNDLE_IDENTIFIER = ([^;]+);"_s);
    auto matches = bundle.globalMatch(readText(root + u"/ios/Runner.xcodeproj/project.pbxproj"_s));
    while (matches.hasNext()) {
        const QString value = matches.next().captured(1).trimmed();
        // A value with "$" refers to a build variable and is no literal id, and the RunnerTests
        // target has an id of its own; both are passed over in search of the app's id.
        if (value.contains(u'$') || value.contains(u"RunnerTests"_s))
            continue;
        if (DartPackageNameHelper::isValidIosBundleId(value))
            ids.iosBundleId = value;
        // The first remaining value settles it, valid or not. An invalid one leaves the derived id
        // in place rather than trying later matches.
        break;
    }

    static const QRegularExpression application(u"applicationId\\s*=\\s*\"([^\"]+)\""_s);
    // The Kotlin script is asked first; the Groovy one counts only when the first is missing or
    // holds no match.
    for (const QString& file : {u"/android/app/build.gradle.kts"_s, u"/android/app/build.gradle"_s}) {
        const QRegularExpressionMatch match = application.match(readText(root + file));
        const QString value = match.hasMatch() ? match.captured(1).trimmed() : QString();
        if (value.isEmpty())
            continue;
        if (isValidAndroidApplicationId(value))
            ids.androidPackageName = value;
        // As with the bundle id, a declared but invalid id ends the search and the derived one
        // stays.
        break;
    }
    return ids;
}

// Runs the FlutterFire configure step, and runs it once more with the ids of existing web and
// Windows apps when the first run fails on a duplicate redirect address. The ids are looked up
// beforehand unless the project is new.
QCoro::Task<FirebaseCliResult> FirebaseFlutterfireSetupHelper::configureFlutterfire(
    QString androidPackageName, bool createdNew, QString firebaseProjectId, QString iosBundleId, QStringList platforms,
    QStringList appLabels, QString projectRoot)
{
    std::optional<QString> webAppId;
    std::optional<QString> windowsAppId;
    // Captures by reference, which holds because each task it returns is awaited while this
    // coroutine's parameters and locals are alive. An id already found is not asked for again, so
    // a second call fills only the gaps.
    const auto lookUpMissing = [&]() -> QCoro::Task<void> {
        if (platforms.contains(u"web"_s) && !webAppId) {
            auto picking = FirebaseCliHelper::pickExistingWebAppId(firebaseProjectId, appLabels);
            webAppId = co_await picking;
        }
        if (platforms.contains(u"windows"_s) && !windowsAppId) {
            auto picking = FirebaseCliHelper::pickExistingWindowsAppId(firebaseProjectId, appLabels);
            windowsAppId = co_await picking;
        }
    };
    // A project created just now has no apps to look up.
    if (!createdNew) {
        auto looking = lookUpMissing();
        co_await looking;
    }
    auto running = FirebaseCliHelper::configureFlutterfire(androidPackageName, firebaseProjectId, iosBundleId, platforms,
                                                           projectRoot, webAppId, windowsAppId);
    const FirebaseCliResult first = co_await running;
    // Success and unrelated failures end here; only the duplicate redirect error suggests that an
    // app exists which the run did not know of.
    if (first.exitCode == 0 || !FirebaseCliHelper::isDuplicateOAuthRedirectError(first.combinedOutput()))
        co_return first;
    // For a new project this is the first lookup; for an existing one it repeats just those that
    // found nothing before.
    auto looking = lookUpMissing();
    co_await looking;
    // With no id found, a second run would get exactly the same arguments as the first, so the
    // first failure is returned.
    if (!webAppId && !windowsAppId)
        co_return first;
    auto again = FirebaseCliHelper::configureFlutterfire(androidPackageName, firebaseProjectId, iosBundleId, platforms,
                                                         projectRoot, webAppId, windowsAppId);
    co_return co_await again;
}

// Gathers the ids, platforms and labels from the folder and the names given, then goes through
// configureFlutterfire as for an existing project, so the lookup comes before the first run.
QCoro::Task<FirebaseCliResult> FirebaseFlutterfireSetupHelper::relinkFlutterfire(QString appName,
                                                                                 QString firebaseProjectId,
                                                                                 QString packageName,
                                                                                 QString projectRoot)
{
    const FirebaseNativeAppIds ids = resolveNativeAppIds(packageName, projectRoot);
    QStringList labels;
    // Blank names are left out so that an empty label is never offered for matching existing apps.
    for (const QString& label : {appName, packageName})
        if (!label.trimmed().isEmpty())
            labels << label.trimmed();
    auto configuring = configureFlutterfire(ids.androidPackageName, false, firebaseProjectId, ids.iosBundleId,
                                            detectFlutterPlatforms(projectRoot), labels, projectRoot);
    co_return co_await configuring;
}

// Only builds the JSON; writeAuthSection stores it. Anonymous, email and Google sign-in are
// switched on together.
json FirebaseFlutterfireSetupHelper::buildAuthProvidersSection(const QString& displayName,
                                                               const QString& firebaseProjectId, bool redirectUris,
                                                               const QString& email)
{
    // A blank display name falls back to the Firebase project id as the brand shown for Google
    // sign-in.
    const QString brand = displayName.trimmed().isEmpty() ? firebaseProjectId : displayName.trimmed();
    json google{{"oAuthBrandDisplayName", brand.toStdString()}, {"supportEmail", email.trimmed().toStdString()}};
    // Without redirects the member is absent rather than an empty list; deployAuth relies on this
    // form for its second try.
    if (redirectUris) {
        const std::string id = firebaseProjectId.trimmed().toStdString();
        // The sign-in handler is listed under both default Hosting domains, next to localhost with
        // and without a port for local runs.
        google["authorizedRedirectUris"] = json::array({"https://" + id + "." + hostingAppDomain.toStdString() + "/__/auth/handler",
                                                        "https://" + id + "." + hostingWebDomain.toStdString() + "/__/auth/handler",
                                                        "http://localhost", "http://localhost:5000"});
    }
    return json{{"providers", {{"anonymous", true}, {"emailPassword", true}, {"googleSignIn", google}}}};
}

QCoro::Task<FirebaseCliResult> FirebaseFlutterfireSetupHelper::deployAuthProvidersForProject(QString displayName,
                                                                                             QString firebaseProjectId,
                                                                                             QString projectRoot,
                                                                                             QString email)
{
    // Redirect addresses are sent only for a project with a web platform. A folder with no
    // platform folders counts as one, since the detection then lists them all.
    const bool web = detectFlutterPlatforms(projectRoot).contains(u"web"_s);
    auto deploying = deployAuth(displayName, firebaseProjectId, web, slashed(projectRoot), email);
    co_return co_await deploying;
}

// The same version fills the minimum for all five platforms listed: with "1.4.2" each parameter
// starts at "1.4.2". Defaults are strings whatever the valueType, so the BOOLEAN flag holds
// "false" in quotes.
json FirebaseFlutterfireSetupHelper::buildRemoteConfigTemplate(const QString& appVersion)
{
    return json{
        {"parameters",
         {{"isMaintenance",
           {{"defaultValue", {{"value", "false"}}},
            {"description", "When true, app shows maintenance screen"},
            {"valueType", "BOOLEAN"}}}}},
        {"parameterGroups",
         {{"App Version",
           {{"description", "Minimum required app versions per platform (semver)"},
            {"parameters",
             {{"appVersionAndroid", stringParam(appVersion, "Minimum required Android version (semver)")},
              {"appVersionIos", stringParam(appVersion, "Minimum required iOS version (semver)")},
              {"appVersionWeb", stringParam(appVersion, "Minimum required web version (semver)")},
              {"appVersionWindows", stringParam(appVersion, "Minimum required Windows version (semver)")},
              {"appVersionMacOS", stringParam(appVersion, "Minimum required macOS version (semver)")}}}}}}}};
}

// Replaces the "auth" member alone through setFirebaseJsonMember. Its exceptions pass through;
// writeAuth above turns them into a failed result.
void FirebaseFlutterfireSetupHelper::writeAuthSection(const QString& displayName, const QString& firebaseProjectId,
                                                      bool redirectUris, const QString& projectRoot, const QString& email)
{
    FirebaseServicesProvisionHelper::setFirebaseJsonMember(
        slashed(projectRoot), "auth", buildAuthProvidersSection(displayName, firebaseProjectId, redirectUris, email));
}

void FirebaseFlutterfireSetupHelper::writeRemoteConfig(const QString& appVersion, const QString& projectRoot)
{
    const QString root = slashed(projectRoot);
    // The section first: an unreadable firebase.json stops before any file is written.
    FirebaseServicesProvisionHelper::setFirebaseJsonMember(root, "remoteconfig",
                                                           json{{"template", "remoteconfig.template.json"}});
    // The template is replaced as a whole, so parameters added to the file by hand do not survive
    // another call.
    AtomicFileWriter::replaceKeepingAttributes(root + u"/remoteconfig.template.json"_s,
                                               QByteArray::fromStdString(buildRemoteConfigTemplate(appVersion).dump(2)));
}

// Writes the template and its section, then deploys them. The minimum versions start at the
// pubspec's version, or "1.0.0" when it has none.
QCoro::Task<FirebaseCliResult> FirebaseFlutterfireSetupHelper::deployRemoteConfigBootstrap(QString firebaseProjectId,
                                                                                           QString projectRoot)
{
    const QString root = slashed(projectRoot);
    try {
        writeRemoteConfig(readPubspecVersion(root), root);
    } catch (const std::exception& error) {
        // A failure of either write ends the step before the command line runs, so nothing is
        // deployed from a half-written setup.
        co_return FirebaseCliResult{1, QString(), ErrorText::of(error)};
    }
    auto deploying = FirebaseCliHelper::deployRemoteConfig(firebaseProjectId, root);
    co_return co_await deploying;
}
