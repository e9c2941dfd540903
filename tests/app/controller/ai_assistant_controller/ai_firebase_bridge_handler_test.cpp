// The agent's Firebase calls: the bound project only, backends created only
// when named, region questions parked per chat and project and resumed by an
// answer that names an offered location, sign-in gates, deploy actions, and
// the application's link and services.

#include "controller/ai_assistant_controller/turn/ai_firebase_bridge_handler.h"
#include "controller/ai_assistant_controller/turn/ai_firebase_link_of_application.h"
#include "controller/ai_assistant_controller/turn/ai_firebase_user_side.h"
#include "services/firebase/firebase_region_question_helper.h"
#include "services/project/firebase_services_provision_helper.h"
#include "controller/ai_assistant_controller/turn/ai_firebase_services_of_application.h"
#include "support/ai/firebase_bridge_fakes.h"
#include "support/coro_test.h"
#include "support/firebase_cli_fixture.h"
#include "support/recording_http_server.h"
#include "infra/settings/app_settings.h"
#include "services/firebase/firebase_cli_credential_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Service = FirebaseProvisionableService;

// The handler is built from the four fakes, so they are declared before it and exist when its
// initializer names them. Tests change the fakes between calls to the same handler and expect the
// next call to see the change, so the handler must keep looking at these objects and not at
// copies.
class FirebaseBridge : public ::testing::Test {
protected:
    FakeFirebaseScope scope;
    FakeFirebaseLink link;
    FakeFirebaseServices services;
    FakeFirebaseDeploy deploy;
    AiFirebaseBridgeHandler handler{{scope, link, services, deploy}};

    // Takes the request by value, so a test can send the same one again after changing a field.
    // The project root is overwritten here, whatever the caller had set.
    QVariantMap call(OrvaneFirebaseServicesBridgeRequest request)
    {
        request.projectRoot = QStringLiteral("/work/app");
        return runTask(handler.runFirebaseServicesBridgeRequest(std::move(request)));
    }
    // Names the wanted services outright. An empty request names none and leads to detection
    // instead, and that difference decides whether missing backends may be created.
    static OrvaneFirebaseServicesBridgeRequest asking(QList<Service> wanted)
    {
        OrvaneFirebaseServicesBridgeRequest request;
        request.services = std::move(wanted);
        return request;
    }
    AiQuestionPrompt regionQuestion() const
    {
        // The id is the one field filled in, and resuming parked work needs no more than that from
        // this question.
        AiQuestionPrompt question;
        question.id = QStringLiteral("firebase_firestore_region");
        return question;
    }
};

} // namespace

TEST_F(FirebaseBridge, DetectedBackendsAreCreatedOnlyWhenTheAgentNamesThem)
{
    services.detected = {Service::firestore, Service::storage};
    // Both detected backends are missing, yet the request names neither, so the reply lists them
    // in a form the agent can repeat in its next call.
    services.missing = {Service::firestore, Service::storage};
    const QVariantMap refused = call({});
    EXPECT_EQ(refused.value("error"), "backends_missing_explicit_request_required");
    EXPECT_EQ(refused.value("output"),
              "Missing Firebase backends: firestore, storage. Call orvane_firebase_services with services: "
              "[\"firestore\", \"storage\"] when the current task needs them.");
    EXPECT_EQ(refused.value("userAction"), "retry_after_failure");
    EXPECT_EQ(refused.value("missing").toStringList(), (QStringList{"firestore", "storage"}));
    EXPECT_TRUE(services.calls.isEmpty()) << "nothing is created";

    services.missing = {};
    const QVariantMap present = call(asking({Service::firestore}));
    EXPECT_EQ(present.value("success"), true);
    EXPECT_EQ(present.value("output"), "Required Firebase services already exist on fb-1.");

    // No service is named and none is detected, so there is nothing to check or create, and the
    // reply says so.
    services.detected = {};
    EXPECT_EQ(call({}).value("output"), "No Firebase data services detected in this project.");

    // The planted outcome holds a message, an error code, the next action and a prompt for the
    // user. The prompt is padded to show that it reaches the reply trimmed.
    services.ensured = {"No quota.", QStringLiteral("quota"), FirebaseServicesUserAction::retryAfterFailure, " Retry later "};
    const QVariantMap failed = call(asking({Service::cloudFunctions}));
    EXPECT_EQ(failed.value("success"), false);
    EXPECT_EQ(failed.value("error"), "quota");
    EXPECT_EQ(failed.value("userPrompt"), "Retry later");
    // The list gathers calls over the whole test. One ensure therefore also proves that the
    // unnamed requests and the firestore request, which was already met, created nothing.
    EXPECT_EQ(services.calls, (QStringList{"ensure 1 on fb-1", "prompt"})) << "functions need no region";
}

TEST_F(FirebaseBridge, OnlyTheBoundProjectIsTouched)
{
    OrvaneFirebaseServicesBridgeRequest other = asking({Service::firestore});
    // A request may name a project, but just the bound one: fb-2 is refused with a text that names
    // fb-1, and fb-1 itself goes through.
    other.firebaseProjectId = QStringLiteral(" fb-2 ");
    const QVariantMap refused = call(other);
    EXPECT_EQ(refused.value("error"), "cross_project_forbidden");
    EXPECT_EQ(refused.value("output"),
              "This Orvane app is bound to Firebase project `fb-1`. Do not read or mutate other Firebase projects on "
              "the same Google account unless the user explicitly names a different project id in this turn.");
    other.firebaseProjectId = QStringLiteral("fb-1");
    EXPECT_EQ(call(other).value("success"), true);

    // With no binding and a dialog not yet set to accept, the request ends in an action that sends
    // the user to link a project.
    link.bound.reset();
    const QVariantMap unlinked = call(asking({Service::firestore}));
    EXPECT_EQ(unlinked.value("error"), "No linked Firebase project.");
    EXPECT_EQ(unlinked.value("userAction"), "firebase_link_project");

    link.dialogAccepts = true;
    link.linkedByDialog = QStringLiteral("fb-9");
    // Cleared so that the order checked below belongs to this call alone.
    link.calls.clear();
    EXPECT_EQ(call(asking({Service::firestore})).value("output"), "Required Firebase services already exist on fb-9.");
    // The binding is read again after the dialog, so the project used is the one found in the link
    // by then, here fb-9.
    EXPECT_EQ(link.calls, (QStringList{"binding", "dialog", "binding"}));
}

TEST_F(FirebaseBridge, ARegionQuestionParksTheRequestForItsChatAndProject)
{
    // Firestore is missing and has no region yet, so the request cannot go on. It is parked, and
    // the question goes back to the agent.
    services.missing = {Service::firestore};
    const QVariantMap blocked = call(asking({Service::firestore}));
    EXPECT_EQ(blocked.value("error"), "region_required");
    EXPECT_EQ(blocked.value("userAction"), "needs_region");
    EXPECT_EQ(blocked.value("output"), "Ask the region question and wait.");
    EXPECT_EQ(blocked.value("orvaneQuestion").toMap().value("id"), "firebase_firestore_region");
    ASSERT_TRUE(handler.pendingWork("chat-a", "proj-a"));

    // Moving the scope to another chat plays the user switching chats while the question is still
    // open.
    scope.chatId = QStringLiteral("chat-b");
    EXPECT_FALSE(handler.isRegionQuestion("firebase_firestore_region")) << "another chat's answer resumes nothing";
    // Resuming from the wrong chat does no harm: there is no note, and the request stays parked
    // under chat-a.
    runTask(handler.resumePendingWorkAfterRegionAnswer("eur3", regionQuestion()));
    EXPECT_FALSE(handler.continuationNote());
    scope.chatId = QStringLiteral("chat-a");
    scope.projectId = QStringLiteral("proj-b");
    EXPECT_FALSE(handler.isRegionQuestion("firebase_firestore_region")) << "nor another project's";

    scope.projectId = QStringLiteral("proj-a");
    ASSERT_TRUE(handler.isRegionQuestion("firebase_firestore_region"));
    // The answer is matched against the offered locations. A text that names none leaves the work
    // parked, so the user can answer again.
    runTask(handler.resumePendingWorkAfterRegionAnswer("somewhere warm", regionQuestion()));
    EXPECT_FALSE(handler.continuationNote()) << "an answer that names no offered location resumes nothing";
    ASSERT_TRUE(handler.pendingWork("chat-a", "proj-a"));
    // Neither a write of preferences nor a create call has happened so far, in spite of two
    // attempts to resume.
    EXPECT_EQ(services.calls, QStringList{});

    // The location is found inside a sentence and without regard to case, so \"Use EUR3 please\"
    // gives eur3.
    runTask(handler.resumePendingWorkAfterRegionAnswer("Use EUR3 please", regionQuestion()));
    EXPECT_TRUE(handler.continuationNote()->startsWith(
        "Orvane already applied this region (`eur3`) and finished the Firebase work:\nCreated.\n\nDo not pick"));
    // The region is in the preferences before the create call runs. The order matters, as a
    // Firestore database cannot change its location once it exists.
    EXPECT_EQ(services.calls, (QStringList{"write prefs eur3", "write prefs eur3", "ensure 1 on fb-1"}));
    EXPECT_FALSE(handler.pendingWork("chat-a", "proj-a"));

    // A second service still without a region keeps the work parked and says so.
    services.missing = {Service::firestore, Service::storage};
    // Firestore alone is requested, but storage is missing as well. Answering eur3 settles the
    // first, and the parked question then moves on to the storage region.
    call(asking({Service::firestore}));
    ASSERT_TRUE(handler.isRegionQuestion("firebase_firestore_region"));
    // Drops the calls of the first round, so they cannot be mistaken for those of the second.
    services.calls.clear();
    runTask(handler.resumePendingWorkAfterRegionAnswer("eur3", regionQuestion()));
    EXPECT_TRUE(handler.continuationNote()->startsWith("Orvane applied `eur3`. One more choice is required"));
    EXPECT_TRUE(handler.isRegionQuestion("firebase_storage_region"));
}

TEST_F(FirebaseBridge, ASignInThatIsCancelledBlocks)
{
    // The block is planted ahead of any provisioning. It carries no prompt of its own, so the
    // sentence about the cancelled sign-in is supplied on the way to the reply.
    services.preflightBlock = AiFirebaseProvisionOutcome{"Sign in.", QStringLiteral("auth_required"),
                                                         FirebaseServicesUserAction::firebaseLogin, {}};
    const QVariantMap blocked = call(asking({Service::firestore}));
    EXPECT_EQ(blocked.value("error"), "auth_required");
    EXPECT_EQ(blocked.value("userAction"), "firebase_login");
    EXPECT_EQ(blocked.value("userPrompt"),
              "Sign-in was cancelled. Choose your Google account in the Orvane dialog to continue.");

    // Only the action changes and the error code stays auth_required, which shows that the action
    // decides whether the request stops.
    services.preflightBlock->userAction = FirebaseServicesUserAction::countryForRegion;
    EXPECT_EQ(call(asking({Service::firestore})).value("success"), true) << "only sign-in actions block here";
}

TEST_F(FirebaseBridge, DeployActionsRunByTheirExactName)
{
    OrvaneFirebaseServicesBridgeRequest request;
    // The name is padded on purpose. It is trimmed before it is matched, and the reply gives it
    // back without the blanks.
    request.deploy = QStringLiteral(" deployFirestoreRules ");
    const QVariantMap done = call(request);
    // The whole map is compared, so a key added to or dropped from a successful deploy reply fails
    // here too.
    EXPECT_EQ(done, (QVariantMap{{"success", true},
                                 {"output", "Deployed.\n2 rules"},
                                 {"deploy", "deployFirestoreRules"},
                                 {"userAction", "none"}}));

    // The same request now fails. The prompt quotes the trimmed action name, so the agent can
    // repeat the call as it stands.
    deploy.failure = QStringLiteral("rules do not compile");
    const QVariantMap failed = call(request);
    EXPECT_EQ(failed.value("success"), false);
    EXPECT_EQ(failed.value("error"), "rules do not compile");
    EXPECT_EQ(failed.value("userPrompt"),
              "Firebase deploy failed. Fix the issue, then call orvane_firebase_deploy again with deploy: "
              "deployFirestoreRules.");

    request.deploy = QStringLiteral("deployEverythingNow");
    EXPECT_EQ(call(request).value("output"), "No Firebase data services detected in this project.")
        << "an unknown name is a services request";
    // The successful and the failed deploy make two; the unknown name never reached the deploy
    // side.
    EXPECT_EQ(deploy.calls.size(), 2);
    // Pins the number of actions, so adding or removing one has to be matched here.
    EXPECT_EQ(AiFirebaseBridgeHandler::deployActions().size(), 17);
}

TEST_F(FirebaseBridge, WithoutALinkedProjectTheApplicationsServicesTouchNothing)
{
    AiFirebaseLinkOfApplication applicationLink(scope);
    // This local hides the fixture's fake of the same name. The link, services and deploy actions
    // are the application's own here, and the scope alone is still a fake.
    AiFirebaseServicesOfApplication services;
    AiFirebaseDeployOfApplication deployActions;
    AiFirebaseBridgeHandler application({scope, applicationLink, services, deployActions});
    // An empty folder holds no binding, so the link has no project to report.
    QTemporaryDir project;
    OrvaneFirebaseServicesBridgeRequest request = asking({Service::storage});
    request.projectRoot = project.path();
    EXPECT_EQ(runTask(application.runFirebaseServicesBridgeRequest(request)).value("error"), "No linked Firebase project.")
        << "no window to show the Connect dialog in";
    try {
        // A project id of blanks counts as no project. The call must throw, and the line after it
        // is reached just when it did not.
        runTask(deployActions.run("syncEverything", " ", {}, project.path()));
        ADD_FAILURE() << "a deploy without a Firebase project ran";
    } catch (const AiFirebaseDeployFailure& error) {
        EXPECT_STREQ(error.what(), "No Firebase project linked: Use Connect Firebase to link or create a project.");
    }
    // Where the deploy throws, the services report the missing link in their outcome, as an action
    // for the user.
    EXPECT_EQ(runTask(services.ensureServices(" ", {}, project.path(), {Service::storage})).userAction,
              FirebaseServicesUserAction::firebaseLinkProject);
    // Hidden entries are listed too, so a dot file left behind by one of the three refused calls
    // would also be noticed.
    EXPECT_TRUE(QDir(project.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

// The Connect dialog a request opens: it shows over the window's side, and
// the binding it leaves in the project is the one the request then uses.
class ConnectingUserSide final : public AiFirebaseUserSide {
public:
    QStringList shown;
    // Has to be set before the dialog is shown, since the binding is written into this folder.
    QString folder;
    int dialogs = 0;
    void showSnackBar(const QString& text) override { shown << text; }
    // The project is taken by value, so the coroutine frame owns it for as long as the task lives.
    QCoro::Task<bool> showConnectDialog(ProjectModel project) override
    {
        ++dialogs;
        IntegrationBindingModel binding;
        binding.providerId = IntegrationBindingHelper::googleProviderId;
        binding.resourceId = QStringLiteral("shop-live");
        // Written before the dialog reports its result, so the binding is in place when the link
        // looks for it again.
        IntegrationBindingHelper::upsertBinding(binding, folder);
        // Accepts for proj-a alone, which makes the test depend on the scope's project really
        // reaching the dialog.
        co_return project.uid == QStringLiteral("proj-a");
    }
};

TEST_F(FirebaseBridge, TheApplicationsLinkOpensTheConnectDialogOnceAndKeepsToTheBoundProject)
{
    QTemporaryDir project;
    // The test keeps its own share of the side, so it can read the counters after the side has
    // been installed.
    auto side = std::make_shared<ConnectingUserSide>();
    side->folder = project.path();
    // Installed through a static call and so seen beyond this test; the last line takes it out
    // again for the tests that expect no window.
    AiFirebaseUserSide::install(side);
    AiFirebaseLinkOfApplication applicationLink(scope);
    // The application's link works with the fake services and deploy, so the binding in the folder
    // is the one real thing being tested.
    AiFirebaseBridgeHandler application({scope, applicationLink, services, deploy});
    OrvaneFirebaseServicesBridgeRequest request = asking({Service::firestore});
    request.projectRoot = project.path();
    // shop-live appears nowhere but in the binding the dialog wrote, so this reply proves that it
    // was read back.
    EXPECT_EQ(runTask(application.runFirebaseServicesBridgeRequest(request)).value("output"),
              "Required Firebase services already exist on shop-live.");
    EXPECT_EQ(side->dialogs, 1);

    // The first request left the folder bound, so a foreign id is refused straight from the
    // binding.
    request.firebaseProjectId = QStringLiteral("someone-elses");
    const QVariantMap refused = runTask(application.runFirebaseServicesBridgeRequest(request));
    EXPECT_EQ(refused.value("error"), "cross_project_forbidden");
    EXPECT_TRUE(refused.value("output").toString().startsWith("This Orvane app is bound to Firebase project `shop-live`."));
    EXPECT_EQ(side->dialogs, 1) << "a linked project opens no dialog";

    services.ensured = {"Billing is off.", QStringLiteral("billing"), FirebaseServicesUserAction::retryAfterFailure, {}};
    AiFirebaseServicesOfApplication applicationServices;
    applicationServices.promptIfNeeded(services.ensured);
    // The user sees a general sentence, and the outcome's own \"Billing is off.\" is not shown.
    EXPECT_EQ(side->shown, QStringList{"Firebase setup failed. The assistant will retry."});
    AiFirebaseUserSide::install(nullptr);
}

TEST_F(FirebaseBridge, TheApplicationsServicesDeployAndUploadForALinkedProject)
{
    FirebaseCliFixture cli;
    RecordingHttpServer google;
    // Points the storage endpoints at the local recording server, before the bridge makes its
    // requests.
    for (const char* key : {SettingKey::googleFirebaseStorageApi, SettingKey::googleCloudStorageApi,
                            SettingKey::googleStorageDownloadApi})
        AppSettings::instance().set(QString::fromLatin1(key), google.url(QString()));
    // The bucket is learned from this reply. Its last name segment, demo-app.firebasestorage.app,
    // is the one that has to turn up in the upload path routed next.
    google.setRoute("GET", "/v1alpha/projects/demo-app/defaultBucket",
                    {200, R"({"bucket":{"name":"projects/demo-app/buckets/demo-app.firebasestorage.app"}})"});
    google.setRoute("POST", "/upload/storage/v1/b/demo-app.firebasestorage.app/o", {200, "{}"});
    // The expiry lies 3,600,000 milliseconds ahead, one hour, so the stored access token still
    // counts as valid during the test.
    FirebaseCliCredentialFile::write({{"tokens", {{"access_token", "stored-token"},
                                                  {"expiry_date", QDateTime::currentMSecsSinceEpoch() + 3600000},
                                                  {"refresh_token", "r-1"}}}});
    QTemporaryDir project;
    QDir(project.path()).mkpath("assets");
    QFile logo(project.filePath("assets/logo.png"));
    logo.open(QIODevice::WriteOnly);
    logo.write("png-bytes");
    // Closing flushes the bytes to disk, so the upload can read the complete file.
    logo.close();

    link.bound = QStringLiteral("demo-app");
    AiFirebaseServicesOfApplication services;
    AiFirebaseDeployOfApplication deployActions;
    AiFirebaseBridgeHandler application({scope, link, services, deployActions});
    OrvaneFirebaseServicesBridgeRequest request;
    request.projectRoot = project.path();
    request.deploy = QStringLiteral("syncFirebaseJson");
    const QVariantMap synced = runTask(application.runFirebaseServicesBridgeRequest(request));
    EXPECT_EQ(synced.value("success"), true) << synced.value("output").toString().toStdString();
    EXPECT_EQ(synced.value("output"), "firebase.json updated");
    EXPECT_TRUE(QFileInfo::exists(project.filePath("firebase.json")));

    // The same request is used again, and a deploy name left in it would run the deploy a second
    // time instead of the upload.
    request.deploy.reset();
    request.destFolder = QStringLiteral("images");
    // The path is relative to the project root set above.
    request.localPaths = {QStringLiteral("assets/logo.png")};
    const QVariantMap uploaded = runTask(application.runFirebaseServicesBridgeRequest(request));
    EXPECT_EQ(uploaded.value("success"), true) << uploaded.value("output").toString().toStdString();
    const QVariantList files = uploaded.value("uploaded").toList();
    ASSERT_EQ(files.size(), 1);
    // The object path is the destination folder plus the bare file name, so assets/logo.png
    // becomes images/logo.png.
    EXPECT_EQ(files.first().toMap().value("objectPath"), "images/logo.png");
    const auto sent = google.requests().last();
    // The upload is the last request recorded, and its body is the file's bytes with nothing
    // wrapped around them.
    EXPECT_EQ(sent.body, QByteArray("png-bytes"));
}

TEST_F(FirebaseBridge, TheApplicationsRegionPlanAsksWithTheOfferedLocationsUnlessThisChatAnsweredOne)
{
    AiFirebaseServicesOfApplication services;
    // Plans for chat-a. Answers are keyed by chat id and question id joined with a colon, so the
    // prefix decides whether one counts for this chat.
    const auto plan = [&](QList<std::pair<QString, QString>> answers, OrvaneFirebaseServicesBridgeRequest request = {}) {
        // A blank project id reads no live locations: the fixed tables answer.
        return runTask(services.planRegions(" ", {Service::firestore, Service::cloudFunctions},
                                            {{"countryCode", "BE"}, {"basicRegionId", "eu"}}, request,
                                            std::move(answers), "chat-a"));
    };
    // The stored preferences hold a country and a basic region, but they do not settle the exact
    // Firestore location, so the question is still asked.
    const AiFirebaseRegionPlan asked = plan({{"chat-b:firebase_firestore_region", "europe-west1"}});
    EXPECT_FALSE(asked.prefs) << "another chat's answer does not count";
    EXPECT_EQ(asked.question.value("id"), "firebase_firestore_region");
    // The choices travel inside the question itself and can be read back from it; here they equal
    // the fixed Firestore table.
    EXPECT_EQ(FirebaseRegionQuestionHelper::optionsFromQuestionJson(asked.question),
              FirebaseRegionOptionsHelper::fallback({true, false, false}).firestore);
    EXPECT_TRUE(asked.toolOutput.endsWith(FirebaseRegionQuestionHelper::fence(asked.question)));

    const AiFirebaseRegionPlan answered = plan({{"chat-a:firebase_firestore_region", "EUROPE-WEST1"}});
    // Checked with an assertion that ends the test, because the next line dereferences the
    // preferences.
    ASSERT_TRUE(answered.prefs);
    const FirebaseServicesPrefs prefs = FirebaseServicesPrefs::fromVariantMap(*answered.prefs);
    // The answer was given in capitals and is stored in the spelling of the offered location.
    EXPECT_EQ(prefs.firestoreLocation, "europe-west1");
    EXPECT_EQ(prefs.countryCode, "BE");
    EXPECT_TRUE(prefs.advancedRegions);
    // The exact location replaces the broad region: the advanced flag goes on and the basic region
    // is dropped, while the country stays.
    EXPECT_FALSE(prefs.basicRegionId);

    OrvaneFirebaseServicesBridgeRequest named;
    named.firestoreLocation = QStringLiteral("Mars");
    EXPECT_FALSE(plan({}, named).prefs) << "a location nobody offers is asked about";
}
