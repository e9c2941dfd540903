// The Firebase command line's runs on a user's project (creating databases,
// deploying rules, functions, Remote Config and sign-in providers) and the
// FlutterFire command line that links a Flutter project to Firebase.

#include "services/runtime/firebase_cli_helper.h"

#include "infra/error/error_text.h"
#include "services/runtime/flutter_process_helper.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

// Common path for the runs made on a user's project: the tool starts in the project root and its
// progress is reported. A caller adds a timeout or a minimum tools version only where the defaults
// don't fit. Parameters are taken by value because the coroutine can outlive the caller's
// temporaries; a reference could dangle after the first suspension.
QCoro::Task<FirebaseCliResult> runInProject(QStringList args, QString projectRoot,
                                            std::chrono::milliseconds timeout = FirebaseCliHelper::defaultTimeout,
                                            std::optional<FirebaseToolsVersion> minimum = std::nullopt)
{
    FirebaseRunOptions options;
    options.timeout = timeout;
    options.workingDirectory = projectRoot;
    options.reportProgress = true;
    options.minimumToolsVersion = minimum;
    auto running = FirebaseCliHelper::runFirebase(std::move(args), options);
    co_return co_await running;
}

// Limits a deploy to one target, so the other products set up in the project are left alone.
// `storage` and `demo` give `deploy --only storage --project demo`. Naming the project keeps the
// run independent of whichever project the folder has selected.
QStringList deployOnly(const QString& target, const QString& projectId)
{
    return {u"deploy"_s, u"--only"_s, target, u"--project"_s, projectId};
}

} // namespace

QCoro::Task<FirebaseCliResult> FirebaseCliHelper::createDefaultFirestoreDatabase(QString projectId, QString location,
                                                                                 QString projectRoot)
{
    // The parentheses belong to the name: `(default)` is the literal id of a project's default
    // Firestore database.
    auto running = runInProject({u"firestore:databases:create"_s, u"(default)"_s, u"--location"_s, location,
                                 u"--project"_s, projectId},
                                projectRoot);
    co_return co_await running;
}

QCoro::Task<FirebaseCliResult> FirebaseCliHelper::createRealtimeDatabaseInstance(QString projectId, QString location,
                                                                                 QString projectRoot)
{
    // The instance is named after the project.
    auto running = runInProject({u"database:instances:create"_s, projectId, u"--location"_s, location,
                                 u"--project"_s, projectId},
                                projectRoot);
    co_return co_await running;
}

QCoro::Task<FirebaseCliResult> FirebaseCliHelper::deployFirestoreRules(QString projectId, QString projectRoot)
{
    // Rules and indexes are separate targets, so deploying one does not publish the other; see
    // deployFirestoreIndexes.
    auto running = runInProject(deployOnly(u"firestore:rules"_s, projectId), projectRoot);
    co_return co_await running;
}

QCoro::Task<FirebaseCliResult> FirebaseCliHelper::deployFirestoreIndexes(QString projectId, QString projectRoot)
{
    auto running = runInProject(deployOnly(u"firestore:indexes"_s, projectId), projectRoot);
    co_return co_await running;
}

QCoro::Task<FirebaseCliResult> FirebaseCliHelper::deployDatabaseRules(QString projectId, QString projectRoot)
{
    auto running = runInProject(deployOnly(u"database"_s, projectId), projectRoot);
    co_return co_await running;
}

QCoro::Task<FirebaseCliResult> FirebaseCliHelper::deployStorageRules(QString projectId, QString projectRoot)
{
    auto running = runInProject(deployOnly(u"storage"_s, projectId), projectRoot);
    co_return co_await running;
}

QCoro::Task<FirebaseCliResult> FirebaseCliHelper::deployFunctions(QString projectId, QString projectRoot)
{
    // Uses its own time limit, since a functions deploy uploads the source and has it built in the
    // cloud.
    auto running = runInProject(deployOnly(u"functions"_s, projectId), projectRoot, functionsDeployTimeout);
    co_return co_await running;
}

QCoro::Task<FirebaseCliResult> FirebaseCliHelper::deployRemoteConfig(QString projectId, QString projectRoot)
{
    // Comes before runInProject because a QCoro task starts running when it is called, not when it
    // is awaited; one line later the message would follow the start of the run.
    showProgressMessage(u"Seeding Remote Config…"_s);
    auto running = runInProject(deployOnly(u"remoteconfig"_s, projectId), projectRoot);
    co_return co_await running;
}

QCoro::Task<FirebaseCliResult> FirebaseCliHelper::deployAuthProviders(QString projectId, QString projectRoot)
{
    showProgressMessage(u"Enabling sign-in providers…"_s);
    // The minimum version is the last parameter, so the default timeout is spelled out just to
    // reach it. Of the deploys here, this one alone sets a minimum tools version.
    auto running = runInProject(deployOnly(u"auth"_s, projectId), projectRoot, defaultTimeout, authDeployMinimum);
    co_return co_await running;
}

// ---------------------------------------------------------------- FlutterFire

QStringList FirebaseCliHelper::configureFlutterfireArguments(const QString& androidPackageName,
                                                             const QString& firebaseProjectId, const QString& iosBundleId,
                                                             const QStringList& platforms,
                                                             const std::optional<QString>& webAppId,
                                                             const std::optional<QString>& windowsAppId)
{
    // `--yes` answers the tool's prompts, which nobody could do in a run without a terminal.
    // Platforms `ios` and `web` become `--platforms=ios,web`. An iOS bundle id is then passed on
    // for either Apple platform, `ios` or `macos`.
    QStringList args{u"configure"_s, u"--project="_s + firebaseProjectId, u"--platforms="_s + platforms.join(u','),
                     u"--yes"_s};
    // Values go in as given; only the blank test trims.
    if ((platforms.contains(u"ios"_s) || platforms.contains(u"macos"_s)) && !iosBundleId.trimmed().isEmpty())
        args << u"--ios-bundle-id="_s + iosBundleId;
    // An Android package name given without `android` among the platforms is dropped, so callers
    // may pass one regardless.
    if (platforms.contains(u"android"_s) && !androidPackageName.trimmed().isEmpty())
        args << u"--android-package-name="_s + androidPackageName;
    // Unlike the two ids above, the web and Windows app ids are not checked against `platforms`: a
    // non-blank value alone adds the flag. Callers must leave them unset for a platform they don't
    // want.
    if (webAppId && !webAppId->trimmed().isEmpty())
        args << u"--web-app-id="_s + *webAppId;
    if (windowsAppId && !windowsAppId->trimmed().isEmpty())
        args << u"--windows-app-id="_s + *windowsAppId;
    return args;
}

QCoro::Task<FirebaseCliResult> FirebaseCliHelper::configureFlutterfire(QString androidPackageName,
                                                                       QString firebaseProjectId, QString iosBundleId,
                                                                       QStringList platforms, QString projectRoot,
                                                                       std::optional<QString> webAppId,
                                                                       std::optional<QString> windowsAppId)
{
    showProgressMessage(u"Linking FlutterFire…"_s);
    auto running = runFlutterfire(configureFlutterfireArguments(androidPackageName, firebaseProjectId, iosBundleId,
                                                                platforms, webAppId, windowsAppId),
                                  projectRoot);
    co_return co_await running;
}

QCoro::Task<FirebaseCliResult> FirebaseCliHelper::runFlutterfire(QStringList args, QString workingDirectory)
{
    // Advisory: FlutterFire runs either way and reports its own failure.
    auto activating = ensureFlutterfireActivated();
    co_await activating;
    // Looked up after the activation, because a first activation is what puts the executable into
    // the pub cache that the lookup searches.
    auto resolving = resolveFlutterfireExecutable();
    const QString executable = co_await resolving;
    auto running = runCommand(args, executable, flutterfireRunTimeout, std::nullopt, workingDirectory, true);
    co_return co_await running;
}

// Recognises the failure by its text. Either the provisioning task's name is enough, or both
// `redirect` and `duplicate` must occur, in any order and place: "Duplicate redirect URI" matches,
// "duplicate app" does not.
bool FirebaseCliHelper::isDuplicateOAuthRedirectError(const QString& output)
{
    // Escapes go first, since a colour code inside a phrase would break the match; lower case
    // makes the test ignore capitals.
    const QString lower = stripTerminalEscapes(output).toLower();
    return lower.contains(u"provision_web_oauth_client_task"_s)
           || (lower.contains(u"redirect"_s) && lower.contains(u"duplicate"_s));
}

// Lists the project's apps for one platform. A failed run, unexpected JSON and a project without
// apps all give an empty list, so callers can't tell these cases apart.
QCoro::Task<QList<FirebaseCliHelper::AppSummary>> FirebaseCliHelper::listApps(QString platform, QString firebaseProjectId)
{
    QList<AppSummary> apps;
    try {
        auto running = runFirebase({u"apps:list"_s, platform.toUpper(), u"--project"_s, firebaseProjectId, u"--json"_s});
        const FirebaseCliResult result = co_await running;
        if (result.exitCode != 0)
            co_return apps;
        const json value = json::parse(result.stdoutText.toStdString());
        if (!value.is_object() || !value.contains("result") || !value["result"].is_array())
            co_return apps;
        for (const json& item : value["result"]) {
            if (!item.is_object())
                continue;
            // Reads a missing or non-string field as empty. Calling `get<std::string>()` on a null
            // or a number would throw and cost the whole list, not just this entry.
            const auto text = [&item](const char* key) {
                return item.contains(key) && item[key].is_string()
                           ? QString::fromStdString(item[key].get<std::string>()).trimmed()
                           : QString();
            };
            const QString id = text("appId");
            if (id.isEmpty())
                continue;
            // The id stands in for a blank name, so displayName is never empty and the app can
            // still be matched and shown.
            const QString name = text("displayName");
            apps << AppSummary{id, name.isEmpty() ? id : name};
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << "FirebaseCliHelper.listApps:" << ErrorText::of(error);
        // An exception may come after some apps were added; clearing keeps the result from being a
        // partial list.
        apps.clear();
    }
    co_return apps;
}

// Reduces a name to lower-case ASCII words with single spaces, so that spelling variants compare
// equal: `My_App (Web)` becomes `my app web`. Other letters act as separators, so a name with no
// ASCII letters or digits becomes empty.
QString FirebaseCliHelper::normalizeAppMatchLabel(const QString& text)
{
    static const QRegularExpression other(u"[^a-z0-9]+"_s);
    return text.toLower().replace(other, u" "_s).simplified();
}

// Scores each app by its normalized name: 10 for each distinct label it contains, 4 for the
// platform word, and 2 off for a Windows name when a web app is wanted. With label `Shop` and
// platform `web`, `Shop Web` gets 14 and `Shop Windows` 8. No label has to match, so an app can be
// picked from a score of 0.
std::optional<QString> FirebaseCliHelper::pickBestFirebaseAppId(const QList<AppSummary>& apps, const QString& platform,
                                                                const QStringList& labels)
{
    if (apps.isEmpty())
        return std::nullopt;
    QStringList normalized;
    for (const QString& label : labels) {
        const QString n = normalizeAppMatchLabel(label);
        // An empty label is contained in every name and would give each app 10 points; a repeated
        // one would count twice.
        if (!n.isEmpty() && !normalized.contains(n))
            normalized << n;
    }
    const QString word = platform.toLower();
    // Starting at -1 lets a score of 0 win but not -2. For `web`, an app whose name says
    // `windows`, without `web` or any label, is therefore never chosen, even if it is the only
    // one.
    int best = -1;
    std::optional<QString> chosen;
    for (const AppSummary& app : apps) {
        const QString name = normalizeAppMatchLabel(app.displayName);
        int score = 0;
        for (const QString& label : normalized)
            if (name.contains(label))
                score += 10;
        if (name.contains(word))
            score += 4;
        if (word == u"web"_s && name.contains(u"windows"_s))
            score -= 2;
        // The strict comparison keeps the earlier app on a tie, so the order of the listing
        // decides.
        if (score > best) {
            best = score;
            chosen = app.appId;
        }
    }
    return chosen;
}

// No value means no suitable app or a failed listing, since listApps reports both as an empty
// list.
QCoro::Task<std::optional<QString>> FirebaseCliHelper::pickExistingWebAppId(QString firebaseProjectId, QStringList labels)
{
    auto listing = listApps(u"web"_s, firebaseProjectId);
    const QList<AppSummary> apps = co_await listing;
    co_return pickBestFirebaseAppId(apps, u"web"_s, labels);
}

// Tries the Windows list first. The pick has no value there only if the list is empty, because the
// deduction applies to `web` alone; a failed listing leads to the fallback as well.
QCoro::Task<std::optional<QString>> FirebaseCliHelper::pickExistingWindowsAppId(QString firebaseProjectId,
                                                                               QStringList labels)
{
    auto listing = listApps(u"windows"_s, firebaseProjectId);
    const QList<AppSummary> windows = co_await listing;
    if (const std::optional<QString> id = pickBestFirebaseAppId(windows, u"windows"_s, labels))
        co_return id;
    auto webListing = listApps(u"web"_s, firebaseProjectId);
    const QList<AppSummary> web = co_await webListing;
    // Web apps are scored with the word `windows`, so a name that says so gains 4 points: with
    // label `Shop`, `Shop Windows` gets 14 and `Shop Web` 10. Without such a name an ordinary web
    // app can be returned.
    co_return pickBestFirebaseAppId(web, u"windows"_s, labels);
}

// Looks on the search path first, then in the pub cache. The result is never empty: the last
// resort is the bare command name, which leaves the lookup to the process launch.
QCoro::Task<QString> FirebaseCliHelper::resolveFlutterfireExecutable()
{
    auto composing = environment();
    const ProcessEnvironment env = co_await composing;
    auto finding = OrvaneShellEnvironmentHelper::lookupOnPath(u"flutterfire"_s, env);
    if (const std::optional<QString> onPath = co_await finding)
        co_return *onPath;
    // `dart pub global activate` installs its executables here, and this folder is often not on
    // the search path.
    if (const std::optional<QString> home = OrvaneShellEnvironmentHelper::realUserHome()) {
        const QString pubBin = *home + u"/.pub-cache/bin/flutterfire"_s;
        if (QFileInfo(pubBin).isFile())
            co_return pubBin;
    }
    co_return u"flutterfire"_s;
}

// Prefers the managed SDK's Dart, if it is an absolute path to an existing file, over one on the
// search path. The bare name `dart` is the sign that neither was found, and canRunDart depends on
// it.
QCoro::Task<QString> FirebaseCliHelper::resolveDartExecutable()
{
    try {
        auto resolving = FlutterProcessHelper::resolveDartPath();
        const QString dart = co_await resolving;
        if (!dart.trimmed().isEmpty() && QFileInfo(dart).isAbsolute() && QFileInfo(dart).isFile())
            co_return dart;
    } catch (...) {
        // No managed SDK: the search path decides.
    }
    auto composing = environment();
    const ProcessEnvironment env = co_await composing;
    auto finding = OrvaneShellEnvironmentHelper::lookupOnPath(u"dart"_s, env);
    if (const std::optional<QString> onPath = co_await finding)
        co_return *onPath;
    co_return u"dart"_s;
}

QCoro::Task<bool> FirebaseCliHelper::canRunDart()
{
    auto resolving = resolveDartExecutable();
    const QString dart = co_await resolving;
    // The name is compared first because QFileInfo would resolve a bare `dart` against the current
    // directory, where an unrelated file of that name could pass.
    co_return dart != u"dart"_s && QFileInfo(dart).isFile();
}

// Finds the package in the output of `dart pub global list`, which has one package per line; the
// multiline option lets `^` match at each line start. `flutterfire_cli 1.2.3` gives 1.2.3, and a
// suffix after the third number is ignored.
std::optional<FirebaseToolsVersion> FirebaseCliHelper::activatedFlutterfireVersion(const QString& globalList)
{
    static const QRegularExpression line(u"^flutterfire_cli\\s+(\\d+\\.\\d+\\.\\d+)"_s,
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(globalList);
    if (!match.hasMatch())
        return std::nullopt;
    return parseFirebaseToolsVersion(match.captured(1));
}

// True once FlutterFire is active at the pinned version or a newer one; false without Dart or when
// the activation fails. Most calls after the first should end at the version check, without a
// download.
QCoro::Task<bool> FirebaseCliHelper::ensureFlutterfireActivated()
{
    auto checking = canRunDart();
    if (!co_await checking)
        co_return false;
    auto resolving = resolveDartExecutable();
    const QString dart = co_await resolving;
    // Dereferenced without a check, so flutterfireCliVersion must stay in a form that
    // parseFirebaseToolsVersion accepts.
    const FirebaseToolsVersion pinned = *parseFirebaseToolsVersion(flutterfireCliVersion);
    auto listing = runCommand({u"pub"_s, u"global"_s, u"list"_s}, dart, versionProbeTimeout);
    const FirebaseCliResult listed = co_await listing;
    // A failed listing, a missing package and an older version all fall through to the activation;
    // a newer version is kept, not downgraded.
    if (listed.exitCode == 0) {
        const std::optional<FirebaseToolsVersion> active = activatedFlutterfireVersion(listed.stdoutText);
        if (active && firebaseToolsVersionAtLeast(*active, pinned))
            co_return true;
    }
    auto activating = runCommand({u"pub"_s, u"global"_s, u"activate"_s, u"flutterfire_cli"_s, flutterfireCliVersion},
                                 dart, flutterfireActivateTimeout);
    const FirebaseCliResult result = co_await activating;
    if (result.exitCode != 0) {
        qWarning().noquote() << "FirebaseCliHelper: flutterfire_cli activate warning — " + result.combinedOutput();
        co_return false;
    }
    co_return true;
}
