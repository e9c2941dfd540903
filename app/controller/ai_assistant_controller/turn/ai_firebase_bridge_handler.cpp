/*
 * Answers the agent's Firebase tool requests with reply maps that hold success, output text and
 * the action the user must take, if one is needed. A request goes through the prompt gate's queue
 * for its project root, then takes either the deploy route or the services route; both first
 * settle the linked project and the sign-in, and return a blocked reply as it is when either
 * fails. The services route works out what is missing, settles regions, creates backends and
 * uploads files. When a region must be asked for, the request is stashed under the current chat
 * and open project. The user's answer later reruns it through the same queue and leaves a note on
 * the outcome.
 */
#include "controller/ai_assistant_controller/turn/ai_firebase_bridge_handler.h"
#include "infra/error/error_text.h"
#include "services/firebase/firebase_agent_prompt_gate_helper.h"
#include "services/firebase/firebase_region_question_helper.h"

#include <QDebug>

namespace {

using Service = FirebaseProvisionableService;
using Action = FirebaseServicesUserAction;

// Stays as the userPrompt of a region block. When a planned question exists, the reply's output is
// replaced with the plan's own tool text.
const QString regionText =
    QStringLiteral("Ask the user in chat with orvane-question and wait. Do not pick a region yourself.");
const QString linkText =
    QStringLiteral("Connect this app to Firebase in the Orvane dialog (choose your Google account), then ask again.");

// The names go into the replies' "services" and "missing" lists and into the hint that tells the
// agent what to pass back, so they must stay the names the tool accepts. The switch has no
// default, which lets the compiler warn about a new enum value; a value outside the enum gives an
// empty string.
QString serviceName(Service service)
{
    switch (service) {
    case Service::firestore:
        return QStringLiteral("firestore");
    case Service::realtimeDatabase:
        return QStringLiteral("realtimeDatabase");
    case Service::storage:
        return QStringLiteral("storage");
    case Service::cloudFunctions:
        return QStringLiteral("cloudFunctions");
    }
    return {};
}

QStringList namesOf(const QList<Service>& services)
{
    QStringList names;
    for (Service service : services)
        names << serviceName(service);
    return names;
}

// Wraps names for the bracketed list in the agent's hint: firestore and storage, joined by the
// caller, read as "firestore", "storage".
QStringList quoted(const QStringList& names)
{
    QStringList out;
    for (const QString& name : names)
        out << u'"' + name + u'"';
    return out;
}

// Makes an absent and a blank text the same empty string, so callers need only one isEmpty()
// check.
QString trimmedOr(const std::optional<QString>& text)
{
    return text.value_or(QString()).trimmed();
}

} // namespace

// These strings are part of the reply format. resumePendingWorkAfterRegionAnswer compares with the
// literal "needs_region", so a change here must be made there too.
QString firebaseUserActionWireText(FirebaseServicesUserAction action)
{
    switch (action) {
    case Action::none:
        return QStringLiteral("none");
    case Action::firebaseLogin:
        return QStringLiteral("firebase_login");
    case Action::firebaseReauth:
        return QStringLiteral("firebase_reauth");
    case Action::firebaseLinkProject:
        return QStringLiteral("firebase_link_project");
    case Action::needsRegion:
        return QStringLiteral("needs_region");
    case Action::countryForRegion:
        return QStringLiteral("country_for_region");
    case Action::retryAfterFailure:
        return QStringLiteral("retry_after_failure");
    }
    return QStringLiteral("none");
}

// Membership picks the route in runRequest: the trimmed name must match exactly, including case. A
// name that is not in the list raises no error; the request is then handled as a services request.
const QStringList& AiFirebaseBridgeHandler::deployActions()
{
    static const QStringList actions{
        "setupMissingBackends",   "syncEverything",         "deployFirestoreRulesAndIndexes", "syncFirebaseJson",
        "provisionFirestore",     "provisionRealtimeDatabase", "provisionStorage",           "provisionCloudFunctions",
        "deployFirestoreRules",   "deployDatabaseRules",    "deployStorageRules",             "deployFirestoreIndexes",
        "deployAllSecurityRules", "deployRemoteConfig",     "deployAuthProviders",            "deployFunctions",
        "relinkFlutterfire",
    };
    return actions;
}

// The text is put in twice, as output for the agent and as userPrompt, and callers may overwrite
// output afterwards. An absent list leaves its key out of the map, whereas an empty list is still
// inserted as an empty list.
QVariantMap AiFirebaseBridgeHandler::blockedMap(const QString& error, FirebaseServicesUserAction action,
                                                const QString& text, const std::optional<QStringList>& services,
                                                const std::optional<QStringList>& missing)
{
    QVariantMap map{{QStringLiteral("success"), false},
                    {QStringLiteral("output"), text},
                    {QStringLiteral("userAction"), firebaseUserActionWireText(action)},
                    {QStringLiteral("userPrompt"), text},
                    {QStringLiteral("error"), error}};
    if (services)
        map.insert(QStringLiteral("services"), *services);
    if (missing)
        map.insert(QStringLiteral("missing"), *missing);
    return map;
}

QCoro::Task<QVariantMap>
AiFirebaseBridgeHandler::runFirebaseServicesBridgeRequest(OrvaneFirebaseServicesBridgeRequest request)
{
    // The key is taken before the request is moved into the lambda. The lambda is mutable because
    // it moves the captured request on into runRequest.
    const QString key = FirebaseAgentPromptGateHelper::bridgeKey(request.projectRoot);
    auto queued = FirebaseAgentPromptGateHelper::enqueue<QVariantMap>(
        key, [this, request = std::move(request)]() mutable { return runRequest(std::move(request)); });
    co_return co_await queued;
}

QCoro::Task<QVariantMap> AiFirebaseBridgeHandler::runRequest(OrvaneFirebaseServicesBridgeRequest request)
{
    // Paths are used with forward slashes from here on, so C:\work\app becomes C:/work/app. The
    // root travels as its own argument and stays valid when the request is moved below.
    const QString root = QString(request.projectRoot).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString deploy = trimmedOr(request.deploy);
    if (deployActions().contains(deploy)) {
        auto deploying = runDeploy(deploy, request, root);
        const QVariantMap reply = co_await deploying;
        co_return reply;
    }
    auto running = runServices(std::move(request), root);
    const QVariantMap reply = co_await running;
    co_return reply;
}

// The order matters: project link, list of services, existence checks, sign-in, regions, creation,
// upload. Each step that can block returns its reply before the next one runs, so nothing is
// created until project, sign-in and regions are settled.
QCoro::Task<QVariantMap> AiFirebaseBridgeHandler::runServices(OrvaneFirebaseServicesBridgeRequest request, QString root)
{
    auto linking = linkedProject(request.firebaseProjectId, root);
    const Linked linked = co_await linking;
    if (linked.blocked)
        co_return *linked.blocked;
    const QString projectId = linked.projectId;
    // A working copy: region planning may replace it, and the later steps read this copy, so a
    // replacement must be assigned here as well as written to the root.
    QVariantMap prefs = m_n.services.readPrefs(root);

    const bool upload = !request.localPaths.isEmpty();
    QList<Service> requested = request.services;
    // Must be worked out before the list is filled in below; otherwise services that were merely
    // detected would count as asked for and be created without a request. Local paths count as an
    // explicit request too.
    const bool explicitRequest = !requested.isEmpty() || upload;
    // With no services named, an upload implies storage alone; without an upload the project
    // itself is scanned for what it needs.
    if (requested.isEmpty())
        requested = upload ? QList<Service>{Service::storage} : m_n.services.detectRequiredServices(root);
    // Nothing asked for and nothing detected is a success with an empty list, returned before any
    // sign-in check or creation.
    if (requested.isEmpty())
        co_return QVariantMap{{QStringLiteral("success"), true},
                              {QStringLiteral("output"), QStringLiteral("No Firebase data services detected in this project.")},
                              {QStringLiteral("services"), QStringList()}};
    const QStringList requestedNames = namesOf(requested);

    // Cloud Functions are kept apart because only data services go through the existence check. A
    // request for firestore and cloudFunctions asks missingServices about firestore alone.
    QList<Service> data;
    QList<Service> functions;
    for (Service service : requested)
        (service == Service::cloudFunctions ? functions : data) << service;
    QList<Service> missing;
    if (!data.isEmpty()) {
        auto finding = m_n.services.missingServices(data, projectId, root);
        missing = co_await finding;
    }
    // An upload needs the default bucket itself, so storage that was not reported missing is
    // checked once more. Without the bucket, storage joins the missing list and passes through
    // region planning and creation like any other absent service.
    if (upload && requested.contains(Service::storage) && !missing.contains(Service::storage)) {
        auto checking = m_n.services.defaultStorageBucketExists(projectId);
        if (!co_await checking)
            missing << Service::storage;
    }

    // Comes before the reply about missing backends, so a sign-in problem is reported first and
    // the agent is not told to create services it could not create yet.
    auto gating = authGate(projectId, prefs, root, requested);
    if (const std::optional<QVariantMap> blocked = co_await gating)
        co_return *blocked;

    const QStringList missingNames = namesOf(missing);
    // Services found only by scanning are reported, not created. If firestore and storage were
    // detected and both are missing, the agent gets both names and must call again with them
    // listed, which makes the request explicit.
    if (!missing.isEmpty() && !explicitRequest) {
        const QString joined = missingNames.join(QStringLiteral(", "));
        QVariantMap reply = blockedMap(
            QStringLiteral("backends_missing_explicit_request_required"), Action::retryAfterFailure,
            QStringLiteral("Backends not created yet (") + joined
                + QStringLiteral("). Only create them when this task needs that product — call "
                                 "orvane_firebase_services with those services listed."),
            requestedNames, missingNames);
        // Replaces the output set by blockedMap with the call to make, including the quoted
        // service list; the longer explanation stays in userPrompt.
        reply.insert(QStringLiteral("output"), QStringLiteral("Missing Firebase backends: ") + joined
                                                   + QStringLiteral(". Call orvane_firebase_services with services: [")
                                                   + quoted(missingNames).join(QStringLiteral(", "))
                                                   + QStringLiteral("] when the current task needs them."));
        co_return reply;
    }

    // Cloud Functions alone never lead to a region question. An empty missing list gives false as
    // well, so planning is skipped when everything exists.
    const bool needsRegions = std::any_of(missing.begin(), missing.end(),
                                          [](Service service) { return service != Service::cloudFunctions; });
    if (needsRegions) {
        auto planning = m_n.services.planRegions(projectId, missing, prefs, request, m_n.scope.questionAnswers(),
                                                 m_n.scope.currentChatId());
        const AiFirebaseRegionPlan plan = co_await planning;
        // Preferences in the plan mean the regions are settled. They are written before creation
        // starts, so the choice is kept even if creation then fails. Without them the plan carries
        // a question instead.
        if (plan.prefs) {
            prefs = *plan.prefs;
            m_n.services.writePrefs(prefs, root);
        } else {
            QVariantMap blocked =
                blockedMap(QStringLiteral("region_required"), Action::needsRegion, regionText, requestedNames, missingNames);
            // The question must be in the reply before stashPendingWork is called, because the
            // pending work is built from this very map.
            blocked.insert(QStringLiteral("orvaneQuestion"), plan.question);
            blocked.insert(QStringLiteral("output"), plan.toolOutput);
            stashPendingWork(blocked, request);
            co_return blocked;
        }
    }

    AiFirebaseProvisionOutcome result;
    if (!missing.isEmpty()) {
        // A last check before creation, which also covers the path that skipped planning. This
        // block carries no orvaneQuestion and stashes nothing, so no later answer resumes it.
        if (m_n.services.requiresBasicRegion(prefs, missing))
            co_return blockedMap(QStringLiteral("region_required"), Action::needsRegion, regionText, requestedNames,
                                 missingNames);
        m_n.services.writePrefs(prefs, root);
        QList<Service> toCreate = missing;
        // Adds the requested functions without duplicates, so a single call creates everything:
        // missing firestore plus requested cloudFunctions gives a list of two.
        for (Service service : functions)
            if (!toCreate.contains(service))
                toCreate << service;
        auto ensuring = m_n.services.ensureServices(projectId, prefs, root, toCreate);
        result = co_await ensuring;
    } else if (functions.isEmpty()) {
        result.summary = QStringLiteral("Required Firebase services already exist on ") + projectId + u'.';
    } else {
        // No data service is missing, but the functions' existence was never checked, so
        // ensureServices still has to run for them.
        auto ensuring = m_n.services.ensureServices(projectId, prefs, root, functions);
        result = co_await ensuring;
    }
    // An outcome without an error still counts as failed when it asks the user to do something.
    const bool failed = result.error || result.userAction != Action::none;
    // No prompt is shown for an upload, since its reply depends on the upload's own result below.
    if (failed && !upload)
        m_n.services.promptIfNeeded(result);

    // The upload is attempted whatever creation returned. The reply's success and userAction
    // follow the upload alone, while the creation summary is still passed on in the output.
    if (upload) {
        QString location = trimmedOr(request.storageLocation);
        // The location is looked for in order: the request, the saved storageLocation, then one
        // derived from the basic region, which may be absent. A blank text counts as not given at
        // each of the first two.
        if (location.isEmpty())
            location = prefs.value(QStringLiteral("storageLocation")).toString().trimmed();
        std::optional<QString> chosen = location.isEmpty() ? m_n.services.basicRegionStorageLocation(prefs)
                                                           : std::optional<QString>(location);
        auto uploading = m_n.services.uploadFiles(request.destFolder.value_or(QString()), projectId, request.localPaths,
                                                  root, chosen);
        const AiFirebaseUploadOutcome uploaded = co_await uploading;
        if (uploaded.success)
            clearPendingWork();
        QStringList output;
        // Blank summaries are dropped, so the joined output has no empty line when creation had
        // nothing to say.
        for (const QString& part : {result.summary, uploaded.summary})
            if (!part.trimmed().isEmpty())
                output << part;
        QVariantMap reply{{QStringLiteral("success"), uploaded.success},
                          {QStringLiteral("output"), output.join(u'\n')},
                          {QStringLiteral("services"), requestedNames},
                          {QStringLiteral("uploaded"), uploaded.uploaded},
                          {QStringLiteral("userAction"), firebaseUserActionWireText(uploaded.success
                                                                                        ? Action::none
                                                                                        : Action::retryAfterFailure)}};
        if (!uploaded.success) {
            reply.insert(QStringLiteral("error"), uploaded.error.value_or(QStringLiteral("storage_upload_failed")));
            reply.insert(QStringLiteral("userPrompt"),
                         QStringLiteral("Retry orvane_firebase_storage_upload with the same destFolder and localPaths. "
                                        "Do not tell the user to reconnect Firebase or open Support unless this "
                                        "error is sign-in."));
        }
        co_return reply;
    }

    // Work that failed stays pending, so a region answer can still resume it.
    if (!failed)
        clearPendingWork();
    QVariantMap reply{{QStringLiteral("success"), !failed},
                      {QStringLiteral("output"), result.summary},
                      {QStringLiteral("services"), requestedNames},
                      {QStringLiteral("userAction"), firebaseUserActionWireText(result.userAction)}};
    if (!result.userPrompt.trimmed().isEmpty())
        reply.insert(QStringLiteral("userPrompt"), result.userPrompt.trimmed());
    // The fallback code covers a failure that consists only of a requested user action, with no
    // error text.
    if (failed)
        reply.insert(QStringLiteral("error"), result.error.value_or(QStringLiteral("provision_failed")));
    co_return reply;
}

// Runs one deploy action by name, with no detection, region planning or creation. The sign-in gate
// gets an empty service list because an action names no services.
QCoro::Task<QVariantMap> AiFirebaseBridgeHandler::runDeploy(QString action, OrvaneFirebaseServicesBridgeRequest request,
                                                            QString root)
{
    auto linking = linkedProject(request.firebaseProjectId, root);
    const Linked linked = co_await linking;
    if (linked.blocked)
        co_return *linked.blocked;
    const QVariantMap prefs = m_n.services.readPrefs(root);
    auto gating = authGate(linked.projectId, prefs, root, {});
    if (const std::optional<QVariantMap> blocked = co_await gating)
        co_return *blocked;
    std::optional<AiFirebaseDeployOutcome> outcome;
    QString failure;
    // Only a deploy failure becomes a reply; other exceptions pass on to the caller. The reply is
    // built after the handler, where an empty outcome means that the run threw.
    try {
        auto running = m_n.deploy.run(action, linked.projectId, prefs, root);
        outcome = co_await running;
    } catch (const AiFirebaseDeployFailure& error) {
        failure = ErrorText::of(error);
    }
    if (!outcome)
        co_return QVariantMap{{QStringLiteral("success"), false},
                              {QStringLiteral("output"), failure},
                              {QStringLiteral("deploy"), action},
                              {QStringLiteral("userAction"), firebaseUserActionWireText(Action::retryAfterFailure)},
                              {QStringLiteral("userPrompt"),
                               QStringLiteral("Firebase deploy failed. Fix the issue, then call orvane_firebase_deploy "
                                              "again with deploy: ")
                                   + action + u'.'},
                              {QStringLiteral("error"), failure}};
    QString output = outcome->summary;
    if (!outcome->details.isEmpty())
        output += u'\n' + outcome->details;
    co_return QVariantMap{{QStringLiteral("success"), true},
                          {QStringLiteral("output"), output},
                          {QStringLiteral("deploy"), action},
                          {QStringLiteral("userAction"), firebaseUserActionWireText(Action::none)}};
}

// Returns either a blocked reply or a non-empty project id, never both, so callers need only test
// blocked. The connect dialog is opened at most once per call.
QCoro::Task<AiFirebaseBridgeHandler::Linked> AiFirebaseBridgeHandler::linkedProject(std::optional<QString> requestedId,
                                                                                     QString root)
{
    // Turns a binding into one of three results: blocked, linked with an id, or both empty, which
    // means not linked yet. The captured reference stays valid across the waits because
    // requestedId is a by-value parameter kept in the coroutine's frame.
    const auto scoped = [&requestedId](const std::optional<IntegrationBindingModel>& binding) -> Linked {
        const FirebaseBridgeProjectResolution resolved =
            IntegrationBindingHelper::resolveBridgeProject(binding, requestedId);
        // Connecting again would not settle a request for another project, so this is returned
        // without opening the dialog.
        if (resolved.blockReason == FirebaseBridgeProjectBlockReason::crossProject) {
            const QString bound = trimmedOr(resolved.boundProjectId);
            return {blockedMap(QStringLiteral("cross_project_forbidden"), Action::retryAfterFailure,
                               QStringLiteral("This Orvane app is bound to Firebase project `")
                                   + (bound.isEmpty() ? QStringLiteral("this app") : bound)
                                   + QStringLiteral("`. Do not read or mutate other Firebase projects on the same "
                                                    "Google account unless the user explicitly names a different "
                                                    "project id in this turn.")),
                    QString()};
        }
        return {std::nullopt, resolved.isLinked() ? trimmedOr(resolved.projectId) : QString()};
    };
    auto binding = m_n.link.firebaseBinding(root);
    Linked linked = scoped(co_await binding);
    if (linked.blocked || !linked.projectId.isEmpty())
        co_return linked;
    auto connecting = m_n.link.awaitConnectDialog();
    if (co_await connecting) {
        // The binding is read again because the first one predates the dialog. If it still gives
        // no project, the link reply below is returned.
        auto rebinding = m_n.link.firebaseBinding(root);
        linked = scoped(co_await rebinding);
        if (linked.blocked || !linked.projectId.isEmpty())
            co_return linked;
    }
    co_return Linked{blockedMap(QStringLiteral("No linked Firebase project."), Action::firebaseLinkProject, linkText),
                     QString()};
}

// No value means go on; a map is the reply to return. Only login, reauthentication and project
// linking block here. A preflight outcome with another action, such as retry_after_failure, lets
// the request continue.
QCoro::Task<std::optional<QVariantMap>> AiFirebaseBridgeHandler::authGate(QString projectId, QVariantMap prefs,
                                                                           QString,
                                                                           QList<FirebaseProvisionableService> services)
{
    const auto signInAction = [](const std::optional<AiFirebaseProvisionOutcome>& outcome) {
        return outcome
               && (outcome->userAction == Action::firebaseLogin || outcome->userAction == Action::firebaseReauth
                   || outcome->userAction == Action::firebaseLinkProject);
    };
    auto checking = m_n.services.preflight(projectId, prefs, services);
    const std::optional<AiFirebaseProvisionOutcome> first = co_await checking;
    if (!signInAction(first))
        co_return std::nullopt;
    auto connecting = m_n.link.awaitConnectDialog();
    // The dialog was not completed, so the first outcome is reported with its own error and
    // action. The cancellation text is used only when that outcome has no prompt.
    if (!co_await connecting) {
        const QString prompt = first->userPrompt.trimmed().isEmpty()
                                   ? QStringLiteral("Sign-in was cancelled. Choose your Google account in the Orvane "
                                                    "dialog to continue.")
                                   : first->userPrompt;
        co_return blockedMap(first->error.value_or(QStringLiteral("provision_blocked")), first->userAction, prompt);
    }
    // The second check shows whether the dialog solved the problem. There is no third try: a
    // remaining sign-in action is returned, with the summary standing in for a blank prompt.
    auto again = m_n.services.preflight(projectId, prefs, services);
    const std::optional<AiFirebaseProvisionOutcome> second = co_await again;
    if (!signInAction(second))
        co_return std::nullopt;
    co_return blockedMap(second->error.value_or(QStringLiteral("provision_blocked")), second->userAction,
                         second->userPrompt.trimmed().isEmpty() ? second->summary : second->userPrompt);
}

// --- Pending work of a region question, per chat and project --------------------------

QString AiFirebaseBridgeHandler::pendingKey() const
{
    // The project part is the project open in the app, not the Firebase project id; pendingWork
    // must be given the same pair. The key is built from the scope at each call, so the entry
    // changes with the selected chat.
    return m_n.scope.currentChatId() + u'\n' + m_n.scope.openProjectId();
}

void AiFirebaseBridgeHandler::stashPendingWork(const QVariantMap& blocked,
                                               const OrvaneFirebaseServicesBridgeRequest& request)
{
    // Each chat and project pair holds one piece of work, so a newer question replaces the older
    // one. If no work can be built from the block, an existing entry is left as it was.
    if (std::optional<FirebasePendingBridgeWork> work = FirebasePendingBridgeWork::fromRegionBlock(blocked, request))
        m_pending.insert(pendingKey(), std::move(*work));
}

void AiFirebaseBridgeHandler::clearPendingWork()
{
    m_pending.remove(pendingKey());
}

std::optional<FirebasePendingBridgeWork> AiFirebaseBridgeHandler::pendingWork(const QString& chatId,
                                                                              const QString& projectId) const
{
    const auto found = m_pending.constFind(chatId + u'\n' + projectId);
    if (found == m_pending.constEnd())
        return std::nullopt;
    // Hands out a copy, which stays valid when the entry is later replaced or removed.
    return *found;
}

// The id is derived again from the pending service rather than stored, so it must come from the
// same helper that resume uses.
bool AiFirebaseBridgeHandler::isRegionQuestion(const QString& questionId)
{
    const auto found = m_pending.constFind(pendingKey());
    return found != m_pending.constEnd() && FirebaseRegionQuestionHelper::questionId(found->service) == questionId;
}

// Reruns the stashed request with the chosen region filled in. A question that does not belong to
// the pending work changes nothing, not even the note.
QCoro::Task<void> AiFirebaseBridgeHandler::resumePendingWorkAfterRegionAnswer(QString answer, AiQuestionPrompt question)
{
    const QString key = pendingKey();
    const auto found = m_pending.constFind(key);
    if (found == m_pending.constEnd() || FirebaseRegionQuestionHelper::questionId(found->service) != question.id)
        co_return;
    // An answer that names none of the offered locations resumes nothing.
    const std::optional<FirebasePendingBridgeWork> applied = found->applyingAnswer(answer);
    if (!applied)
        co_return;
    // Stored with the answer applied before the rerun, so a rerun that throws leaves the choice in
    // place. A successful rerun clears the entry, and a further region question may replace it.
    m_pending.insert(key, *applied);
    QVariantMap reply;
    try {
        // Goes through the public entry point, so the rerun takes its place in the project's queue
        // like a new request. The applied copy is used because the iterator found above may not
        // outlive changes to the map.
        auto running = runFirebaseServicesBridgeRequest(applied->request);
        reply = co_await running;
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("AiFirebaseBridgeHandler.resumePendingWork: ")
                                    + ErrorText::of(error);
        m_note = QStringLiteral("Orvane tried to continue after the region choice but failed: ")
                 + ErrorText::of(error);
        co_return;
    }
    const QString requested = trimmedOr(applied->requestedLocation());
    // The note names the location stored in the work, falling back to the user's own words when
    // the work has none.
    const QString location = requested.isEmpty() ? answer.trimmed() : requested;
    // Both conditions are needed: the basic region block also says needs_region but has no
    // question to show, so it takes the branch below.
    if (reply.value(QStringLiteral("userAction")).toString() == u"needs_region"
        && reply.value(QStringLiteral("orvaneQuestion")).typeId() == QMetaType::QVariantMap) {
        m_note = QStringLiteral("Orvane applied `") + location
                 + QStringLiteral("`. One more choice is required — emit this orvane-question exactly and WAIT.\n\n")
                 + FirebaseRegionQuestionHelper::fence(reply.value(QStringLiteral("orvaneQuestion")).toMap());
    } else {
        // Covers success and failure alike; the reply is handed over whole so that the note can be
        // made from its result.
        m_note = FirebasePendingBridgeWork::agentContinuationNote(location, reply);
    }
}
