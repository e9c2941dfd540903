/*
 * Carries the agent's Firebase requests to the service helpers and turns their results into the
 * plain outcome types the callback handler reads. Preferences cross this boundary as a QVariantMap
 * and are converted to FirebaseServicesPrefs on each call, so neither class declares fields of its
 * own and each call brings its project id, root or preferences along. Region planning has two
 * endings, completed preferences or a question for the user, and the caller must look at which one
 * it got. Deploy actions report failure by throwing, while provisioning and uploads report it
 * inside their outcome.
 */
#include "controller/ai_assistant_controller/turn/ai_firebase_services_of_application.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/turn/ai_firebase_user_side.h"
#include "infra/error/error_text.h"
#include "services/firebase/firebase_region_options_helper.h"
#include "services/firebase/firebase_region_question_helper.h"
#include "services/firebase/firebase_services_user_prompt_helper.h"
#include "services/firebase/firebase_rest_helper.h"
#include "services/firebase/firebase_storage_upload_helper.h"
#include "services/ide/firebase_deploy_actions_helper.h"
#include "services/project/firebase_flutterfire_setup_helper.h"
#include "services/project/firebase_services_provision_helper.h"
#include "services/runtime/firebase_cli_helper.h"
#include "infra/locale/get_storage_helper.h"

#include <QDebug>
#include <QFileInfo>

using namespace Qt::StringLiterals;
using Helper = FirebaseServicesProvisionHelper;

namespace {

// A result without a user prompt yields a null QString here, so readers of the outcome test the
// prompt for emptiness rather than for presence.
AiFirebaseProvisionOutcome outcomeOf(const FirebaseServicesProvisionResult& result)
{
    return AiFirebaseProvisionOutcome{result.summary(), result.error, result.userAction,
                                      result.userPrompt.value_or(QString())};
}

// The returned reference points into `options`, or to a static empty list for Cloud Functions,
// which has no region choices here. The caller must therefore keep `options` alive while it uses
// the list.
const QList<FirebaseRegionChoice>& choicesFor(const FirebaseServiceRegionOptions& options,
                                              FirebaseProvisionableService service)
{
    static const QList<FirebaseRegionChoice> none;
    switch (service) {
    case FirebaseProvisionableService::firestore:
        return options.firestore;
    case FirebaseProvisionableService::realtimeDatabase:
        return options.realtimeDatabase;
    case FirebaseProvisionableService::storage:
        return options.storage;
    case FirebaseProvisionableService::cloudFunctions:
        break;
    }
    return none;
}

// Gives the writable preference slot of a service. Cloud Functions shares the fall-through to the
// storage slot, so a caller has to skip that service first, as planRegions does; otherwise its
// value would overwrite the Storage location.
std::optional<QString>& locationOf(FirebaseServicesPrefs& prefs, FirebaseProvisionableService service)
{
    switch (service) {
    case FirebaseProvisionableService::firestore:
        return prefs.firestoreLocation;
    case FirebaseProvisionableService::realtimeDatabase:
        return prefs.rtdbLocation;
    case FirebaseProvisionableService::storage:
    case FirebaseProvisionableService::cloudFunctions:
        break;
    }
    return prefs.storageLocation;
}

// Reads the location that the request itself names for the service. Blank text counts as not
// given: "  " yields nullopt, which sends planRegions on to the chat's answers, while "
// us-central1 " yields "us-central1". Any service other than Firestore and Realtime Database reads
// the storage field.
std::optional<QString> requestedLocation(const OrvaneFirebaseServicesBridgeRequest& request,
                                         FirebaseProvisionableService service)
{
    const std::optional<QString>& location = service == FirebaseProvisionableService::firestore ? request.firestoreLocation
                                             : service == FirebaseProvisionableService::realtimeDatabase
                                                 ? request.rtdbLocation
                                                 : request.storageLocation;
    if (!location || location->trimmed().isEmpty())
        return std::nullopt;
    return location->trimmed();
}

} // namespace

QVariantMap AiFirebaseServicesOfApplication::readPrefs(const QString& projectRoot)
{
    return Helper::readPrefs(appContainer().read(localKeyValueStore), projectRoot).toVariantMap();
}

void AiFirebaseServicesOfApplication::writePrefs(const QVariantMap& prefs, const QString& projectRoot)
{
    Helper::writePrefs(FirebaseServicesPrefs::fromVariantMap(prefs), projectRoot);
}

QList<FirebaseProvisionableService> AiFirebaseServicesOfApplication::detectRequiredServices(const QString& projectRoot)
{
    return Helper::detectRequiredServices(projectRoot);
}

// The arguments are taken by value because the coroutine frame must own them while the check is
// suspended; references could dangle once the caller's variables are gone.
QCoro::Task<QList<FirebaseProvisionableService>>
AiFirebaseServicesOfApplication::missingServices(QList<FirebaseProvisionableService> data, QString firebaseProjectId,
                                                 QString projectRoot)
{
    auto finding = Helper::missingServices(data, firebaseProjectId, projectRoot);
    co_return co_await finding;
}

QCoro::Task<bool> AiFirebaseServicesOfApplication::defaultStorageBucketExists(QString firebaseProjectId)
{
    auto checking = FirebaseRestHelper::defaultStorageBucketExists(firebaseProjectId);
    co_return co_await checking;
}

// No value means that nothing blocks the provisioning; a value describes what does, in the same
// form as a provisioning outcome.
QCoro::Task<std::optional<AiFirebaseProvisionOutcome>>
AiFirebaseServicesOfApplication::preflight(QString firebaseProjectId, QVariantMap prefs,
                                           QList<FirebaseProvisionableService> services)
{
    auto checking = Helper::preflight(firebaseProjectId, FirebaseServicesPrefs::fromVariantMap(prefs), services);
    const std::optional<FirebaseServicesProvisionResult> blocked = co_await checking;
    if (!blocked)
        co_return std::nullopt;
    co_return outcomeOf(*blocked);
}

// Takes a location for each missing service from the request, else from the chat's latest answer,
// and accepts it only if it matches an offered choice. For example, with Firestore and Storage
// missing, a matching Firestore location in the request and no answer for Storage, the plan
// carries the Storage question and its `prefs` stay unset, so the accepted Firestore location is
// not returned. Only when no service is left open does the plan carry preferences.
QCoro::Task<AiFirebaseRegionPlan> AiFirebaseServicesOfApplication::planRegions(
    QString firebaseProjectId, QList<FirebaseProvisionableService> missing, QVariantMap prefs,
    OrvaneFirebaseServicesBridgeRequest request, QList<std::pair<QString, QString>> answers, QString chatId)
{
    using Service = FirebaseProvisionableService;
    // The three flags are filled by position: Firestore, Realtime Database, Storage. Cloud
    // Functions has no flag, as no region is planned for it.
    const FirebaseRegionServices wanted{missing.contains(Service::firestore), missing.contains(Service::realtimeDatabase),
                                        missing.contains(Service::storage)};
    FirebaseServiceRegionOptions options;
    // A failed load must not end the planning, so the fallback choices for the same services take
    // its place and the question can still be built. Exceptions not derived from std::exception
    // still reach the caller.
    try {
        auto loading = FirebaseRegionOptionsHelper::load(firebaseProjectId, wanted);
        options = co_await loading;
    } catch (const std::exception& error) {
        qWarning().noquote() << u"AiFirebaseServicesOfApplication.planRegions: "_s + ErrorText::of(error);
        options = FirebaseRegionOptionsHelper::fallback(wanted);
    }
    const FirebaseServicesPrefs old = FirebaseServicesPrefs::fromVariantMap(prefs);
    // Starts from fresh preferences and copies over just the fields that stay valid with
    // per-service locations. A basicRegionId in the incoming map is left behind, since
    // `advancedRegions` is switched on below. A field added to FirebaseServicesPrefs has to be
    // copied here too if it should survive planning.
    FirebaseServicesPrefs chosen;
    chosen.countryCode = old.countryCode;
    chosen.openSecurityRulesUntilAuth = old.openSecurityRulesUntilAuth;
    chosen.firestoreLocation = old.firestoreLocation;
    chosen.rtdbLocation = old.rtdbLocation;
    chosen.storageLocation = old.storageLocation;
    chosen.advancedRegions = true;
    std::optional<Service> unanswered;
    for (Service service : missing) {
        if (service == Service::cloudFunctions)
            continue;
        std::optional<QString> location = requestedLocation(request, service);
        if (!location)
            location = FirebaseRegionQuestionHelper::latestAnswerForService(answers, chatId, service);
        // Matching against the offered choices keeps a location that the project cannot use out of
        // the preferences; such a service is treated like one without an answer.
        const std::optional<QString> matched = FirebaseRegionQuestionHelper::matchLocation(choicesFor(options, service),
                                                                                           location);
        if (matched)
            locationOf(chosen, service) = matched;
        else if (!unanswered)
            unanswered = service;
    }
    AiFirebaseRegionPlan plan;
    if (!unanswered) {
        plan.prefs = chosen.toVariantMap();
        co_return plan;
    }
    // The tool output is derived from the question, so the question has to be built first.
    plan.question = FirebaseRegionQuestionHelper::questionJson(choicesFor(options, *unanswered), *unanswered);
    plan.toolOutput = FirebaseRegionQuestionHelper::toolOutput(plan.question);
    co_return plan;
}

bool AiFirebaseServicesOfApplication::requiresBasicRegion(const QVariantMap& prefs,
                                                          const QList<FirebaseProvisionableService>& missing)
{
    return Helper::requiresBasicRegion(FirebaseServicesPrefs::fromVariantMap(prefs), missing);
}

QCoro::Task<AiFirebaseProvisionOutcome>
AiFirebaseServicesOfApplication::ensureServices(QString firebaseProjectId, QVariantMap prefs, QString projectRoot,
                                                QList<FirebaseProvisionableService> services)
{
    auto ensuring = Helper::ensureServices(firebaseProjectId, FirebaseServicesPrefs::fromVariantMap(prefs), projectRoot,
                                           services, FirebaseProvisionCaller::agent);
    const FirebaseServicesProvisionResult result = co_await ensuring;
    co_return outcomeOf(result);
}

void AiFirebaseServicesOfApplication::promptIfNeeded(const AiFirebaseProvisionOutcome& outcome)
{
    // The snack bar appears only if the helper finds a text for this action and prompt. The shared
    // pointer from installed() lives until the end of the statement, so the side survives the call
    // even if another one is installed meanwhile.
    if (const std::optional<QString> text =
            FirebaseServicesUserPromptHelper::promptText(outcome.userAction, outcome.userPrompt))
        AiFirebaseUserSide::installed()->showSnackBar(*text);
}

// Answers nothing when the preferences' basic region id is not in the catalog, which leaves the
// choice of a location to the caller.
std::optional<QString> AiFirebaseServicesOfApplication::basicRegionStorageLocation(const QVariantMap& prefs)
{
    const std::optional<FirebaseBasicRegionOption> basic =
        FirebaseRegionCatalogHelper::basicById(FirebaseServicesPrefs::fromVariantMap(prefs).basicRegionId);
    if (!basic)
        return std::nullopt;
    return basic->storageLocation;
}

QCoro::Task<AiFirebaseUploadOutcome> AiFirebaseServicesOfApplication::uploadFiles(QString destFolder,
                                                                                 QString firebaseProjectId,
                                                                                 QStringList localPaths,
                                                                                 QString projectRoot,
                                                                                 std::optional<QString> location)
{
    // A missing location is handed on as a null QString, not as a default region.
    auto uploading = FirebaseStorageUploadHelper::uploadFiles(destFolder, firebaseProjectId, localPaths, projectRoot,
                                                              location.value_or(QString()));
    const FirebaseStorageUploadResult result = co_await uploading;
    AiFirebaseUploadOutcome outcome;
    outcome.success = result.ok;
    outcome.summary = result.summary();
    // The files are listed whether or not the upload as a whole succeeded, so a failed outcome can
    // still name the files that the result holds.
    for (const FirebaseStorageUploadedFile& file : result.files) {
        QVariantMap entry{{u"localPath"_s, file.localPath}, {u"objectPath"_s, file.objectPath}};
        // The "url" key is left out when there is no usable URL, so readers check for the key
        // instead of for an empty value.
        if (file.url && !file.url->trimmed().isEmpty())
            entry.insert(u"url"_s, file.url->trimmed());
        outcome.uploaded << entry;
    }
    // The error is set on failure alone and falls back to the summary, so a failure without a
    // message of its own still has a text.
    if (!result.ok)
        outcome.error = result.message.value_or(outcome.summary);
    co_return outcome;
}

QCoro::Task<AiFirebaseDeployOutcome> AiFirebaseDeployOfApplication::run(QString action, QString firebaseProjectId,
                                                                        QVariantMap prefs, QString projectRoot)
{
    // The name is checked before any other work, so an unknown action throws without reading the
    // project or asking for the account. As this is a coroutine, the caller sees the exception
    // when it awaits the task.
    const std::optional<FirebaseDeployAction> known = FirebaseDeployActionsHelper::fromName(action);
    if (!known)
        throw AiFirebaseDeployFailure("Unknown Firebase deploy action: " + action.toStdString());
    FirebaseDeployRequest request;
    request.firebaseProjectId = firebaseProjectId;
    request.prefs = FirebaseServicesPrefs::fromVariantMap(prefs);
    request.projectRoot = projectRoot;
    // The last path segment becomes the app name: "/work/shop_app" gives "shop_app". The root must
    // come without a trailing slash, because fileName() is empty for such a path.
    request.appName = QFileInfo(projectRoot).fileName();
    request.packageName = FirebaseFlutterfireSetupHelper::readPackageName(request.appName, projectRoot);
    if (request.packageName.trimmed().isEmpty())
        request.packageName = u"my_app"_s;
    request.caller = FirebaseProvisionCaller::agent;
    // Only the sign-in providers' deploy names the account.
    if (*known == FirebaseDeployAction::deployAuthProviders && !firebaseProjectId.trimmed().isEmpty()) {
        auto asking = FirebaseCliHelper::loggedInAccountEmail();
        request.accountEmail = (co_await asking).value_or(QString());
    }
    // The exception is kept as a pointer so that whatever type the action throws goes through the
    // one translation into user-facing text below, and callers have a single failure type to catch
    // for a failed action.
    std::exception_ptr failure;
    FirebaseDeployActionResult result;
    try {
        auto running = FirebaseDeployActionsHelper::run(*known, request);
        result = co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    // Every failure reaches the agent as a text it can act on.
    if (failure)
        throw AiFirebaseDeployFailure(FirebaseDeployActionsHelper::userFacingErrorMessage(failure).toStdString());
    co_return AiFirebaseDeployOutcome{result.title, result.detail.value_or(QString())};
}
