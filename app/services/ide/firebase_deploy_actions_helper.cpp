// The named Firebase deploy actions the coding agent may ask for.
#include "services/ide/firebase_deploy_actions_helper.h"

#include "infra/analytics/analytics_helper.h"
#include "infra/error/error_text.h"
#include "services/ide/ide_task_progress_helper.h"
#include "services/project/firebase_flutterfire_setup_helper.h"
#include "services/runtime/firebase_cli_helper.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using Action = FirebaseDeployAction;
using Service = FirebaseProvisionableService;
using Result = FirebaseDeployActionResult;

namespace {

// One row per action: the name is the identifier that fromName accepts, the title is the text
// shown to people.
struct Entry {
    Action action;
    const char* name;
    const char* title;
};

// The single source for actions(), nameOf, titleOf and fromName. The row order is the order
// actions() returns. An action without a row cannot be reached by name and has an empty title, so
// a new action needs a row here as well as a case in body.
const QList<Entry>& table()
{
    static const QList<Entry> entries{
        {Action::setupMissingBackends, "setupMissingBackends", "Set up Firestore, Realtime Database & Storage"},
        {Action::syncEverything, "syncEverything", "Deploy all rules, indexes & Remote Config"},
        {Action::deployFirestoreRulesAndIndexes, "deployFirestoreRulesAndIndexes", "Deploy Firestore rules & indexes"},
        {Action::syncFirebaseJson, "syncFirebaseJson", "Sync firebase.json"},
        {Action::provisionFirestore, "provisionFirestore", "Create Firestore database"},
        {Action::provisionRealtimeDatabase, "provisionRealtimeDatabase", "Create Realtime Database"},
        {Action::provisionStorage, "provisionStorage", "Enable Cloud Storage"},
        {Action::provisionCloudFunctions, "provisionCloudFunctions", "Enable Cloud Functions"},
        {Action::deployFirestoreRules, "deployFirestoreRules", "Deploy Firestore rules"},
        {Action::deployDatabaseRules, "deployDatabaseRules", "Deploy Realtime Database rules"},
        {Action::deployStorageRules, "deployStorageRules", "Deploy Storage rules"},
        {Action::deployFirestoreIndexes, "deployFirestoreIndexes", "Deploy Firestore indexes"},
        {Action::deployAllSecurityRules, "deployAllSecurityRules", "Deploy all security rules"},
        {Action::deployRemoteConfig, "deployRemoteConfig", "Deploy Remote Config"},
        {Action::deployAuthProviders, "deployAuthProviders", "Deploy Auth providers"},
        {Action::deployFunctions, "deployFunctions", "Deploy Cloud Functions"},
        {Action::relinkFlutterfire, "relinkFlutterfire", "Re-link FlutterFire"},
    };
    return entries;
}

// An expected failure travels as a result with ok false; logged turns it into an exception at the
// end, so code in between returns instead of throwing.
Result fail(const QString& title, const std::optional<QString>& detail = std::nullopt)
{
    return Result{false, title, detail};
}

QString friendly(const FirebaseCliResult& result)
{
    return FirebaseCliHelper::friendlyCliError(result.combinedOutput());
}

bool exists(const QString& root, const QString& name)
{
    return QFileInfo::exists(root + u'/' + name);
}

// The rules files an agent's deploy would send, refused when one is open.
std::optional<QString> openRules(const FirebaseDeployRequest& request, const QStringList& files)
{
    // The check applies to the agent only; for another caller the answer is none, which the deploy
    // cases read as permission to go on.
    if (request.caller != FirebaseProvisionCaller::agent)
        return std::nullopt;
    return FirebaseServicesProvisionHelper::openRulesRefusal(request.projectRoot, files);
}

// Creates the given services once a region is settled. The flag `all` changes only the wording of
// the results, not which services are handled. The request comes by value so that it lives in the
// coroutine's own frame across the awaits.
QCoro::Task<Result> provision(FirebaseDeployRequest request, QString projectId, QList<Service> services, bool all,
                              QString title)
{
    using Helper = FirebaseServicesProvisionHelper;
    // Tested before the preferences are written or a service is requested, so a missing region
    // leaves nothing behind and the same request can be retried with one.
    if (Helper::requiresBasicRegion(request.prefs, services))
        co_return all ? fail(u"Region required"_s,
                             u"Pick United States, Europe, or Australia in the Orvane dialog before creating backends."_s)
                      : fail(u"Region required"_s,
                             u"Ask the user in chat where this should live, then retry. Do not default to the United States."_s);
    // Written ahead of the provisioning, so the chosen preferences stay saved even when creating a
    // service then fails.
    Helper::writePrefs(request.prefs, request.projectRoot);
    auto ensuring = Helper::ensureServices(projectId, request.prefs, request.projectRoot, services, request.caller);
    const FirebaseServicesProvisionResult result = co_await ensuring;
    // No error is not enough: when the user still has something to do, the result counts as a
    // failure, and the summary serves as its detail because there is no error text.
    if (!result.error && result.userAction == FirebaseServicesUserAction::none)
        co_return Result{true, all ? u"Backends ready"_s : title, result.summary()};
    co_return fail(all ? u"Could not set up backends"_s : u"Provisioning failed"_s,
                   result.error.value_or(result.summary()));
}

// Awaits one CLI command and maps its exit code to a result. The caller's argument expression
// already creates the command's task, so a check that must be able to stop a deploy has to run
// before single is called.
QCoro::Task<Result> single(QCoro::Task<FirebaseCliResult> command, QString success)
{
    const FirebaseCliResult result = co_await command;
    if (result.exitCode != 0)
        co_return fail(u"Deploy failed"_s, friendly(result));
    co_return Result{true, success, std::nullopt};
}

// Runs one action from start to result. The project and sign-in checks come before the switch and
// so hold for every action, even syncFirebaseJson, which awaits no CLI command of its own. Each
// case then ends in a result, never in a fall into the next group.
QCoro::Task<Result> body(Action action, FirebaseDeployRequest request)
{
    const QString projectId = request.firebaseProjectId.trimmed();
    // Forward slashes throughout, because exists joins the root and a file name with "/" and the
    // same root is handed to the deploy helpers.
    request.projectRoot = QString(request.projectRoot).replace(u'\\', u'/');
    const QString root = request.projectRoot;
    if (projectId.isEmpty())
        co_return fail(u"No Firebase project linked"_s, u"Use Connect Firebase to link or create a project."_s);
    auto asking = FirebaseCliHelper::authState();
    const FirebaseCliAuthState state = co_await asking;
    // An expired token is told apart from the remaining states only to give a fitting message;
    // whatever else is not authenticated ends in the next check.
    if (state == FirebaseCliAuthState::needsReauth)
        co_return fail(u"Firebase token expired"_s, u"Sign in again from Connect Firebase, then retry."_s);
    if (state != FirebaseCliAuthState::authenticated)
        co_return fail(u"Not signed in to Firebase"_s, u"Sign in from Connect Firebase, then try again."_s);

    const QString title = FirebaseDeployActionsHelper::titleOf(action);
    switch (action) {
    // Covers Firestore, Realtime Database and Storage; Cloud Functions are enabled only through
    // their own action.
    case Action::setupMissingBackends: {
        auto running = provision(request, projectId, {Service::firestore, Service::realtimeDatabase, Service::storage},
                                 true, title);
        co_return co_await running;
    }
    case Action::provisionFirestore:
    case Action::provisionRealtimeDatabase:
    case Action::provisionStorage:
    case Action::provisionCloudFunctions: {
        // The last branch is reached by elimination. A further provisioning label added to this
        // group without its own test here would enable Cloud Functions.
        const Service service = action == Action::provisionFirestore          ? Service::firestore
                                : action == Action::provisionRealtimeDatabase ? Service::realtimeDatabase
                                : action == Action::provisionStorage          ? Service::storage
                                                                              : Service::cloudFunctions;
        auto running = provision(request, projectId, {service}, false, title);
        co_return co_await running;
    }
    case Action::syncFirebaseJson:
        FirebaseServicesProvisionHelper::syncFirebaseJsonFromWorkspace(projectId, root);
        co_return Result{true, u"firebase.json updated"_s, std::nullopt};
    case Action::syncEverything: {
        // Comes before the rules check and the deploys, so firebase.json has been synced even when
        // a later step ends the action. That is also why the list of updates starts with it.
        FirebaseServicesProvisionHelper::syncFirebaseJsonFromWorkspace(projectId, root);
        QStringList updated{u"firebase.json"_s};
        QStringList present;
        for (const QString& name : {u"firestore.rules"_s, u"database.rules.json"_s, u"storage.rules"_s})
            if (exists(root, name))
                present << name;
        // Only files that exist are checked, since the loop below skips the others. All of them
        // are checked before the first deploy, so one refused file stops the action with no rules
        // sent.
        if (const auto open = openRules(request, present))
            co_return fail(u"Sync failed"_s, *open);
        // The file decides whether the step runs, the label goes into the summary, and run creates
        // the task. Holding a function instead of a task matters: a QCoro task starts as soon as
        // it is created, so a list of tasks would start the deploys together and without the file
        // test.
        struct Step {
            QString file;
            QString label;
            std::function<QCoro::Task<FirebaseCliResult>()> run;
        };
        const QList<Step> steps{
            {u"firestore.rules"_s, u"Firestore rules"_s, [=] { return FirebaseCliHelper::deployFirestoreRules(projectId, root); }},
            {u"firestore.indexes.json"_s, u"Firestore indexes"_s,
             [=] { return FirebaseCliHelper::deployFirestoreIndexes(projectId, root); }},
            {u"database.rules.json"_s, u"Realtime Database rules"_s,
             [=] { return FirebaseCliHelper::deployDatabaseRules(projectId, root); }},
            {u"storage.rules"_s, u"Storage rules"_s, [=] { return FirebaseCliHelper::deployStorageRules(projectId, root); }},
            {u"remoteconfig.template.json"_s, u"Remote Config"_s,
             [=] { return FirebaseFlutterfireSetupHelper::deployRemoteConfigBootstrap(projectId, root); }},
        };
        // One step at a time, ending at the first failure; what earlier steps deployed stays
        // deployed. With only firestore.rules and storage.rules present, success reads "Updated:
        // firebase.json, Firestore rules, Storage rules".
        for (const Step& step : steps) {
            if (!exists(root, step.file))
                continue;
            auto running = step.run();
            const FirebaseCliResult result = co_await running;
            if (result.exitCode != 0)
                co_return fail(u"Sync failed"_s, friendly(result));
            updated << step.label;
        }
        co_return Result{true, u"Synced to Firebase"_s, u"Updated: "_s + updated.join(u", "_s)};
    }
    case Action::deployFirestoreRulesAndIndexes: {
        // Either file may be missing; only when both are does the action fail. Rules go first, and
        // a failure there returns before the indexes are tried.
        QStringList updated;
        if (exists(root, u"firestore.rules"_s)) {
            if (const auto open = openRules(request, {u"firestore.rules"_s}))
                co_return fail(u"Firestore rules failed"_s, *open);
            auto running = FirebaseCliHelper::deployFirestoreRules(projectId, root);
            const FirebaseCliResult result = co_await running;
            if (result.exitCode != 0)
                co_return fail(u"Firestore rules failed"_s, friendly(result));
            updated << u"firestore.rules"_s;
        }
        if (exists(root, u"firestore.indexes.json"_s)) {
            auto running = FirebaseCliHelper::deployFirestoreIndexes(projectId, root);
            const FirebaseCliResult result = co_await running;
            if (result.exitCode != 0)
                co_return fail(u"Firestore indexes failed"_s, friendly(result));
            updated << u"firestore.indexes.json"_s;
        }
        if (updated.isEmpty())
            co_return fail(u"Nothing to deploy"_s, u"Add firestore.rules or firestore.indexes.json to the project."_s);
        co_return Result{true, u"Firestore deployed"_s, u"Updated: "_s + updated.join(u", "_s)};
    }
    case Action::deployAllSecurityRules: {
        // Names all three files without an existence test, unlike syncEverything, and each command
        // below runs regardless; its exit code decides. The check precedes the loop so that a
        // refusal of one file holds back all three.
        if (const auto open = openRules(request, {u"firestore.rules"_s, u"database.rules.json"_s, u"storage.rules"_s}))
            co_return fail(u"Deploy failed"_s, *open);
        // The three functions share one signature, which lets their addresses form a single list.
        // The first failing command returns, so the ones after it are not started.
        for (auto command : {&FirebaseCliHelper::deployFirestoreRules, &FirebaseCliHelper::deployDatabaseRules,
                             &FirebaseCliHelper::deployStorageRules}) {
            auto running = command(projectId, root);
            const FirebaseCliResult result = co_await running;
            if (result.exitCode != 0)
                co_return fail(u"Deploy failed"_s, friendly(result));
        }
        co_return Result{true, u"All security rules deployed"_s, std::nullopt};
    }
    case Action::deployFirestoreRules:
    case Action::deployDatabaseRules:
    case Action::deployStorageRules: {
        // File, command and success text are picked by three matching chains that end in Storage
        // by elimination. They have to change together, or the file checked would differ from the
        // one deployed.
        const QString file = action == Action::deployFirestoreRules  ? u"firestore.rules"_s
                             : action == Action::deployDatabaseRules ? u"database.rules.json"_s
                                                                     : u"storage.rules"_s;
        if (const auto open = openRules(request, {file}))
            co_return fail(u"Deploy failed"_s, *open);
        const auto command = action == Action::deployFirestoreRules  ? &FirebaseCliHelper::deployFirestoreRules
                             : action == Action::deployDatabaseRules ? &FirebaseCliHelper::deployDatabaseRules
                                                                     : &FirebaseCliHelper::deployStorageRules;
        const QString success = action == Action::deployFirestoreRules  ? u"Firestore rules deployed"_s
                                : action == Action::deployDatabaseRules ? u"Realtime Database rules deployed"_s
                                                                        : u"Storage rules deployed"_s;
        // The deploy is created here, after the refusal check above has let the file through.
        auto running = single(command(projectId, root), success);
        co_return co_await running;
    }
    case Action::deployFirestoreIndexes: {
        // No openRules check here: an index file is not one of the rules files it is used for.
        auto running = single(FirebaseCliHelper::deployFirestoreIndexes(projectId, root), u"Firestore indexes deployed"_s);
        co_return co_await running;
    }
    case Action::deployRemoteConfig: {
        auto running = single(FirebaseFlutterfireSetupHelper::deployRemoteConfigBootstrap(projectId, root),
                              u"Remote Config deployed"_s);
        co_return co_await running;
    }
    case Action::deployAuthProviders: {
        // Needs the app name and account email from the request besides the project and root, so
        // the caller has to fill in both for this action.
        auto running = single(FirebaseFlutterfireSetupHelper::deployAuthProvidersForProject(request.appName, projectId,
                                                                                            root, request.accountEmail),
                              u"Auth providers deployed"_s);
        co_return co_await running;
    }
    case Action::deployFunctions: {
        auto running = single(FirebaseCliHelper::deployFunctions(projectId, root), u"Cloud Functions deployed"_s);
        co_return co_await running;
    }
    case Action::relinkFlutterfire: {
        auto running = single(FirebaseFlutterfireSetupHelper::relinkFlutterfire(request.appName, projectId,
                                                                                request.packageName, root),
                              u"FlutterFire re-linked"_s);
        co_return co_await running;
    }
    }
    // Reached only by a value without a case. Leaving out a default label lets compilers that warn
    // about unhandled enumerators point at a newly added action.
    co_return fail(u"Deploy failed"_s);
}

// Sends the event name with a fixed kind; which action ran is not part of the event.
void logEvent(const char* name)
{
    AnalyticsHelper::logProductEvent(QString::fromLatin1(name), {{u"kind"_s, u"firebase"_s}});
}

// The body between its analytics events; a result that is not ok becomes the exception.
QCoro::Task<Result> logged(Action action, FirebaseDeployRequest request)
{
    logEvent("deploy_started");
    auto running = body(action, request);
    const Result result = co_await running;
    if (result.ok) {
        logEvent("deploy_succeeded");
        co_return result;
    }
    logEvent("deploy_failed");
    // A missing or blank detail leaves the title alone, without a dangling colon. Otherwise both
    // are joined, as in "No Firebase project linked: Use Connect Firebase to link or create a
    // project."
    const QString detail = result.detail.value_or(QString()).trimmed();
    throw FirebaseDeployActionException((detail.isEmpty() ? result.title : result.title + u": "_s + detail).toStdString());
}

} // namespace

const QList<FirebaseDeployAction>& FirebaseDeployActionsHelper::actions()
{
    // Built from the table on first use and kept for the life of the program, so the returned
    // reference stays valid for callers.
    static const QList<Action> all = [] {
        QList<Action> out;
        for (const Entry& entry : table())
            out << entry.action;
        return out;
    }();
    return all;
}

// Gives an empty string for an action that has no row in the table.
QString FirebaseDeployActionsHelper::nameOf(FirebaseDeployAction action)
{
    for (const Entry& entry : table())
        if (entry.action == action)
            return QString::fromLatin1(entry.name);
    return {};
}

QString FirebaseDeployActionsHelper::titleOf(FirebaseDeployAction action)
{
    for (const Entry& entry : table())
        if (entry.action == action)
            return QString::fromUtf8(entry.title);
    return {};
}

std::optional<FirebaseDeployAction> FirebaseDeployActionsHelper::fromName(const std::optional<QString>& name)
{
    // Only surrounding white space is forgiven; the comparison is exact and case-sensitive. No
    // name and a blank name both become an empty string, which matches no row and gives none.
    const QString wanted = name.value_or(QString()).trimmed();
    for (const Entry& entry : table())
        if (wanted == QLatin1String(entry.name))
            return entry.action;
    return std::nullopt;
}

QString FirebaseDeployActionsHelper::userFacingErrorMessage(const std::exception_ptr& failure)
{
    // Rethrowing is the way to get at the type inside an exception_ptr. A null pointer throws
    // nothing and falls through to the general sentence at the end.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const FirebaseDeployActionException& error) {
        // These messages were composed in logged for the user, so they are returned as they are,
        // without the filter in the next handler.
        return ErrorText::of(error);
    } catch (const std::exception& error) {
        const QString text = ErrorText::of(error).trimmed();
        // An empty text or one that merely names an object's type tells the user nothing; it is
        // dropped in favour of the general sentence.
        if (!text.startsWith(u"Instance of "_s) && !text.isEmpty())
            return text;
    } catch (...) {
    }
    return u"Firebase action failed. Check the task panel or try again."_s;
}

// The public entry: wraps logged in a progress task titled after the action. A failed action
// reaches the caller as an exception, not as a result with ok false.
QCoro::Task<FirebaseDeployActionResult> FirebaseDeployActionsHelper::run(FirebaseDeployAction action,
                                                                        FirebaseDeployRequest request)
{
    IdeTaskProgressHelper::Options<Result> options;
    options.detail = u"Firebase CLI"_s;
    options.icon = u"cloud"_s;
    // The finished task shows the result's own title, such as "Synced to Firebase", in place of
    // the action's title; an error text passes through unchanged.
    options.onSuccess = [](const Result& result) { return result.title; };
    options.onError = [](const QString& error) { return error; };
    // Copies the action and request so the work can begin whenever the progress helper calls it.
    // The lambda is no coroutine itself: logged takes its arguments by value, so the running task
    // does not depend on the lambda's captures.
    auto task = [action, request] { return logged(action, request); };
    auto running = IdeTaskProgressHelper::run<Result>(std::function<QCoro::Task<Result>()>(task), titleOf(action),
                                                      options);
    co_return co_await running;
}
