// The data services of a user's Firebase project and the FlutterFire link of
// a Flutter project: detection, preferences, regions, the firebase.json merge,
// provisioning through the Firebase command line (a fake that records its
// calls), FlutterFire's arguments, app choice and retries.

#include "services/project/firebase_flutterfire_setup_helper.h"
#include "services/project/firebase_services_provision_helper.h"

#include "infra/locale/get_storage_helper.h"
#include "services/runtime/firebase_cli_helper.h"
#include "support/coro_test.h"
#include "support/firebase_cli_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Service = FirebaseProvisionableService;
using UserAction = FirebaseServicesUserAction;
using Helper = FirebaseServicesProvisionHelper;
using Flutterfire = FirebaseFlutterfireSetupHelper;
using json = nlohmann::ordered_json;

// Creates the parent folders first, since QFile does not create them, and replaces any earlier
// content of the file.
void writeBytes(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
}

// A file that is not there reads as empty bytes, so a log that no tool has written yet simply
// contains no calls.
QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Starts from default preferences and lets the caller change a few fields, so each case shows just
// what differs and the result can be kept const.
FirebaseServicesPrefs prefsWith(std::function<void(FirebaseServicesPrefs&)> change)
{
    FirebaseServicesPrefs prefs;
    change(prefs);
    return prefs;
}

// ---------------------------------------------------------------- rules without tools

TEST(FirebaseServicesRules, RegionTestsAndCountryDefaults)
{
    const FirebaseServicesPrefs none;
    const auto firestoreOnly = prefsWith([](auto& p) { p.firestoreLocation = QStringLiteral("nam5"); });
    const auto advanced = prefsWith([](auto& p) {
        p.advancedRegions = true;
        p.firestoreLocation = QStringLiteral("eur3");
    });
    const auto basicEu = prefsWith([](auto& p) { p.basicRegionId = QStringLiteral("eu"); });
    struct Case {
        const char* name;
        FirebaseServicesPrefs prefs;
        QList<Service> services;
        bool basic;
        bool country;
    };
    // The basic question is asked while a service still lacks a location. In simple mode the
    // Firestore location nam5 also covers Storage; in advanced mode eur3 covers Firestore alone,
    // so Storage is still open. The Realtime Database without any choice needs both a region and a
    // country, and the basic region "eu" settles both.
    for (const Case& c : {Case{"nothing chosen", none, {Service::firestore}, true, false},
                          Case{"functions need no region", none, {Service::cloudFunctions}, false, false},
                          Case{"any location answers for all", firestoreOnly, {Service::storage}, false, false},
                          Case{"advanced needs each one's own", advanced, {Service::firestore, Service::storage}, true, false},
                          Case{"rtdb without country", none, {Service::realtimeDatabase}, true, true},
                          Case{"rtdb with a basic region", basicEu, {Service::realtimeDatabase}, false, false}}) {
        EXPECT_EQ(Helper::requiresBasicRegion(c.prefs, c.services), c.basic) << c.name;
        EXPECT_EQ(Helper::requiresCountryForRealtimeDatabase(c.prefs, c.services), c.country) << c.name;
    }
    // Storage gets the country's regional default when only Firestore is chosen.
    EXPECT_EQ(Helper::resolveRegions(firestoreOnly), (FirebaseResolvedRegions{"nam5", "us-central1", "us-central1"}));
    // The country code works in lower case too. Germany gets eur3 for Firestore but europe-west1
    // for the other two values, so the three cannot be filled from one string.
    EXPECT_EQ(Helper::resolveRegions(prefsWith([](auto& p) { p.countryCode = QStringLiteral("de"); })),
              (FirebaseResolvedRegions{"eur3", "europe-west1", "europe-west1"}));
    EXPECT_EQ(Helper::resolveRegions(prefsWith([](auto& p) { p.countryCode = QStringLiteral("NZ"); })),
              (FirebaseResolvedRegions{"australia-southeast1", "australia-southeast1", "australia-southeast1"}));
    // An explicit location beats the basic region for its own service: Storage becomes US while
    // the other two values still follow "au".
    EXPECT_EQ(Helper::resolveRegions(prefsWith([](auto& p) {
                  p.basicRegionId = QStringLiteral("au");
                  p.storageLocation = QStringLiteral("US");
              })),
              (FirebaseResolvedRegions{"australia-southeast1", "australia-southeast1", "US"}));
    EXPECT_EQ(Helper::defaultRegionsForCountry(QStringLiteral("JP")),
              (std::pair<QString, QString>{"asia-northeast1", "asia-southeast1"}));
    // Without a country the defaults are the United States ones, so the result always names usable
    // regions.
    EXPECT_EQ(Helper::defaultRegionsForCountry(std::nullopt), (std::pair<QString, QString>{"nam5", "us-central1"}));
}

// Gives every test an empty temporary folder as the user's project. The folder goes away with the
// fixture, so files written by one test cannot be detected by another.
class FirebaseServicesFiles : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return m_project.filePath(relative); }
    QString root() const { return m_project.path(); }
    QTemporaryDir m_project;
};

// The expected order follows the files: Storage from pubspec.yaml, Firestore from lib, then Cloud
// Functions from the folder remote. The scan therefore reaches beyond lib.
TEST_F(FirebaseServicesFiles, ServicesAreDetectedInOrderOfFirstUseAndLinksAreNotFollowed)
{
    writeBytes(path("pubspec.yaml"), "dependencies:\n  firebase_storage: ^12.0.0\n");
    writeBytes(path("lib/data/repo.dart"), "import 'package:cloud_firestore/cloud_firestore.dart';\nfinal x = 'my_cloud_functions';\n");
    writeBytes(path("remote/api.dart"), "FirebaseFunctions.instance;");
    QTemporaryDir outside;
    writeBytes(outside.filePath("db.dart"), "FirebaseDatabase.instance;");
    // The link inside lib points at a file that uses the Realtime Database. That service is absent
    // from the expected list, which shows the target was not read.
    QFile::link(outside.filePath("db.dart"), path("lib/db.dart"));
    EXPECT_EQ(Helper::detectRequiredServices(root()),
              (QList<Service>{Service::storage, Service::firestore, Service::cloudFunctions}));
    // A project folder that does not exist yields an empty list instead of an error.
    EXPECT_TRUE(Helper::detectRequiredServices(path("missing")).isEmpty());
}

TEST_F(FirebaseServicesFiles, PreferencesReadStrictlyAndOpenRulesOnlyFromTheInterface)
{
    // A store of the test's own keeps the interface's choice.
    QTemporaryDir storeFolder;
    GetStorageHelper storage(storeFolder.path());
    // The store has to be initialised before it is read, and the assertion below stops the test
    // here if it is not ready, because the later checks rest on it.
    runTask(storage.init());
    ASSERT_TRUE(storage.isReady());
    // One file with several kinds of bad input: a blank country, which reads as unset, a region
    // with spaces, which is trimmed to "eu", a flag given as text, and an unknown key x.
    writeBytes(path(".orvane/firebase-services.json"),
              R"({"countryCode":"  ","basicRegionId":" eu ","advancedRegions":"true","openSecurityRulesUntilAuth":true,"x":1})");
    FirebaseServicesPrefs read = Helper::readPrefs(storage, root());
    EXPECT_EQ(read.countryCode, std::nullopt);
    EXPECT_EQ(read.basicRegionId, QStringLiteral("eu"));
    EXPECT_FALSE(read.advancedRegions) << "the text true is not the literal";
    EXPECT_FALSE(read.openSecurityRulesUntilAuth) << "the project's own file cannot open the rules";

    // The choice goes into the store and not into the project's file, so a project copied from
    // elsewhere cannot bring it along.
    Helper::setOpenRulesChosenInInterface(storage, root(), true);
    EXPECT_TRUE(Helper::readPrefs(storage, root()).openSecurityRulesUntilAuth);
    // Must be switched off again: the last check compares with default preferences and would fail
    // if the store still held the choice.
    Helper::setOpenRulesChosenInInterface(storage, root(), false);

    read.countryCode = QStringLiteral("DE");
    Helper::writePrefs(read, root());
    // Unset fields and flags that are false are left out, and the unknown key x is gone after the
    // rewrite. The comparison is by bytes, so the two-space indent and the final newline belong to
    // the expected format.
    EXPECT_EQ(readFileBytes(path(".orvane/firebase-services.json")),
              QByteArray("{\n  \"countryCode\": \"DE\",\n  \"basicRegionId\": \"eu\"\n}\n"));
    // A file that cannot be parsed gives the defaults and does not throw, in contrast to the merge
    // of firebase.json.
    writeBytes(path(".orvane/firebase-services.json"), "not json");
    EXPECT_EQ(Helper::readPrefs(storage, root()), FirebaseServicesPrefs{});
}

TEST_F(FirebaseServicesFiles, TheMergeKeepsUnknownKeysInPlaceAndNeverReplacesAnUnreadableFile)
{
    // Holds one key the merge does not manage and one it does. The Storage rules "old" are
    // replaced where they stand, hosting stays first, and the new Firestore entry goes to the end.
    writeBytes(path("firebase.json"), R"({"hosting":{"public":"build/web"},"storage":{"rules":"old"}})");
    writeBytes(path(".firebaserc"), R"({"projects":{"default":"other-project"}})");
    Helper::mergeFirebaseJson(QStringLiteral("demo-app"), root(), {.firestore = true, .storage = true});
    // The ordered JSON type matters here: the plain nlohmann type sorts its keys, which would hide
    // a change of order in the dump.
    const json merged = json::parse(readFileBytes(path("firebase.json")).toStdString());
    EXPECT_EQ(merged.dump(), R"({"hosting":{"public":"build/web"},"storage":{"rules":"storage.rules"},)"
                             R"("firestore":{"rules":"firestore.rules","indexes":"firestore.indexes.json"}})");
    EXPECT_EQ(readFileBytes(path("firestore.indexes.json")), Helper::indexesContent.toUtf8());
    // The merge was called for demo-app, but a default project that is already set is kept.
    EXPECT_EQ(readFileBytes(path(".firebaserc")), QByteArray(R"({"projects":{"default":"other-project"}})"));

    // Removed so that its absence at the end proves something: a merge that stops at the
    // unreadable firebase.json must not have written the project link before.
    QFile::remove(path(".firebaserc"));
    writeBytes(path("firebase.json"), "{ \"hosting\": ");
    EXPECT_THROW(Helper::mergeFirebaseJson(QStringLiteral("demo-app"), root(), {.database = true}), FirebaseJsonUnreadable);
    EXPECT_EQ(readFileBytes(path("firebase.json")), QByteArray("{ \"hosting\": "));
    EXPECT_FALSE(QFileInfo::exists(path(".firebaserc")));
}

// ---------------------------------------------------------------- provisioning with the fake CLI

class FirebaseProvisioning : public FirebaseServicesFiles {
protected:
    // The fake records its calls and keeps its scripted replies until they are cleared, so a test
    // with several parts has to clear the log or the replies between them.
    FirebaseCliFixture cli;
};

// The order shows in the rows where two things are missing: the Realtime Database case is also
// signed out, yet the country is what gets asked for first.
TEST_F(FirebaseProvisioning, PreflightChecksTheLinkAndTheCountryBeforeTheSignIn)
{
    struct Case {
        const char* projectId;
        QList<Service> services;
        bool signedIn;
        std::optional<UserAction> action;
    };
    for (const Case& c : {Case{" ", {Service::firestore}, true, UserAction::firebaseLinkProject},
                          Case{"demo-app", {Service::realtimeDatabase}, false, UserAction::countryForRegion},
                          Case{"demo-app", {Service::firestore}, false, UserAction::firebaseLogin},
                          Case{"demo-app", {Service::firestore}, true, std::nullopt}}) {
        // The fixture is shared by all rows, so the log and the sign-in state are set anew for
        // each; otherwise a login:list from an earlier row would count for this one.
        cli.clearLog();
        if (c.signedIn)
            cli.tools().setEnv("FAKE_FIREBASE_ACCOUNT", "ada@example.com");
        else
            cli.signOut();
        const auto blocked = runTask(Helper::preflight(QString::fromLatin1(c.projectId), {}, c.services));
        EXPECT_EQ(blocked ? std::optional(blocked->userAction) : std::nullopt, c.action) << c.projectId;
        const bool askedSignIn = readFileBytes(cli.log()).contains("login:list");
        // The sign-in is looked up only when the two earlier checks passed. A missing link or
        // country is reported without that call.
        EXPECT_EQ(askedSignIn, c.action != UserAction::firebaseLinkProject && c.action != UserAction::countryForRegion);
    }
}

TEST_F(FirebaseProvisioning, EachServiceIsReportedAndAFailedOneIsAnErrorBesideTheOthers)
{
    const auto prefs = prefsWith([](auto& p) { p.basicRegionId = QStringLiteral("eu"); });
    // A failing exit code whose text says the database already exists is taken as success and
    // listed as already present. The quota failure in the next line has the same code but is a
    // real error.
    cli.reply("firestore:databases:create*", 1, "Error: database (default) already exists");
    cli.reply("database:instances:create*", 1, "Error: quota exceeded");
    // Answers the question for the project's storage bucket. The deploy commands have no scripted
    // reply in this part and succeed.
    cli.reply("projects:describe*", 0, R"({"result":{"storageBucket":"demo-app.firebasestorage.app"}})");
    const FirebaseServicesProvisionResult result = runTask(Helper::ensureServices(
        "demo-app", prefs, root(), {Service::firestore, Service::realtimeDatabase, Service::storage, Service::cloudFunctions}));
    EXPECT_EQ(result.provisioned, (QList<Service>{Service::storage}));
    // Cloud Functions are listed as present although nothing was done for them; the message about
    // the missing functions folder tells the difference.
    EXPECT_EQ(result.alreadyPresent, (QList<Service>{Service::firestore, Service::cloudFunctions}));
    // The messages follow the order in which the services were requested, so the failed one stands
    // between the others and does not cut off Storage behind it.
    EXPECT_EQ(result.messages, (QStringList{"Firestore (eur3)", "RTDB: Error: quota exceeded",
                                            "Storage rules deployed (europe-west1)",
                                            "Cloud Functions skipped — no functions/ directory yet."}));
    EXPECT_EQ(result.error, QStringLiteral("RTDB: Error: quota exceeded"));
    // Other services went through, so the user is asked to retry. The later part, where the
    // credentials have expired, asks for a new sign-in instead.
    EXPECT_EQ(result.userAction, UserAction::retryAfterFailure);
    EXPECT_TRUE(result.summary().startsWith("Provisioned: storage\nAlready present: firestore, cloudFunctions\n"));
    EXPECT_TRUE(result.summary().endsWith("\nError: RTDB: Error: quota exceeded"));
    const QStringList calls = cli.calls();
    // The preferences name just the basic region "eu"; the location eur3 in the command was
    // derived from it.
    EXPECT_TRUE(calls.contains("firestore:databases:create (default) --location eur3 --project demo-app"));
    EXPECT_TRUE(calls.contains("deploy --only firestore:rules --project demo-app"));
    EXPECT_FALSE(calls.contains("deploy --only database --project demo-app")) << "no rules without a database";
    EXPECT_TRUE(calls.contains("deploy --only storage --project demo-app"));
    EXPECT_TRUE(readFileBytes(path("firestore.rules")).contains("allow read, write: if request.auth != null;"));
    // The rules file of the Realtime Database is written although creating the instance failed. It
    // is only the deploy that is held back.
    EXPECT_EQ(json::parse(readFileBytes(path("database.rules.json")).toStdString())["rules"][".read"], "auth != null");
    EXPECT_EQ(readFileBytes(path(".firebaserc")), QByteArray("{\n  \"projects\": {\n    \"default\": \"demo-app\"\n  }\n}\n"));

    // Every service failing for the sign-in asks for it again.
    cli.clearReplies();
    // The pattern matches any command, so no service can succeed and the expired credentials are
    // the one cause left to report.
    cli.reply("*", 1, "Error: Authentication Error: Your credentials are no longer valid.");
    const auto expired = runTask(Helper::ensureServices("demo-app", prefs, root(), {Service::firestore}));
    EXPECT_EQ(expired.userAction, UserAction::firebaseReauth);
    // The failure must not leave a partial report: no service is listed and no message is given
    // beside the requested action.
    EXPECT_TRUE(expired.provisioned.isEmpty() && expired.alreadyPresent.isEmpty() && expired.messages.isEmpty());

    // Nothing chosen: refused before any tool runs.
    cli.clearLog();
    const auto unplaced = runTask(Helper::ensureServices("demo-app", {}, root(), {Service::storage}));
    EXPECT_EQ(unplaced.error, QStringLiteral("region_required"));
    EXPECT_TRUE(cli.calls().isEmpty());
}

// The same preferences, with open rules wished for, are used throughout. What changes is the
// caller and the rules files that already lie in the folder.
TEST_F(FirebaseProvisioning, OpenRulesAreWrittenOnlyForTheInterfaceAndNeverDeployedForTheAgent)
{
    const auto prefs = prefsWith([](auto& p) {
        p.basicRegionId = QStringLiteral("us");
        p.openSecurityRulesUntilAuth = true;
    });
    // The agent's request takes the rules that require sign-in, whatever the preferences say.
    runTask(Helper::ensureServices("demo-app", prefs, root(), {Service::firestore}, FirebaseProvisionCaller::agent));
    EXPECT_TRUE(readFileBytes(path("firestore.rules")).contains("if request.auth != null;"));
    EXPECT_TRUE(cli.calls().contains("deploy --only firestore:rules --project demo-app"));

    // A second folder starts without rules files, so what is read there was written for the
    // interface's request and not left behind by the agent's.
    QTemporaryDir other;
    runTask(Helper::ensureServices("demo-app", prefs, other.path(), {Service::firestore}, FirebaseProvisionCaller::interface));
    EXPECT_TRUE(readFileBytes(other.filePath("firestore.rules")).contains("allow read, write: if true;"));
    // The database rules are opened as well, although Firestore was the only service asked for, so
    // the open choice applies to both files.
    EXPECT_EQ(readFileBytes(other.filePath("database.rules.json")), QByteArray("{\n  \"rules\": {\n    \".read\": true,\n    \".write\": true\n  }\n}\n"));

    // Rules opened in the project by hand are refused for the agent.
    cli.clearLog();
    // Reuses the open rules written for the interface as if someone had put them into the agent's
    // project.
    writeBytes(path("firestore.rules"), readFileBytes(other.filePath("firestore.rules")));
    // No caller is passed here, and the agent's limits apply: leaving the argument out must never
    // be the way to deploy open rules.
    const auto refused = runTask(Helper::ensureServices("demo-app", prefs, root(), {Service::firestore}));
    EXPECT_TRUE(refused.error && refused.error->contains("firestore.rules lets anyone read and write")) << refused.summary().toStdString();
    EXPECT_FALSE(cli.calls().contains("deploy --only firestore:rules --project demo-app"));
    // The check can also be asked directly for a named file, and it covers the rules of the
    // Realtime Database as well as those of Firestore.
    EXPECT_EQ(Helper::openRulesRefusal(other.path(), {"database.rules.json"}).has_value(), true);
}

// ---------------------------------------------------------------- FlutterFire

TEST_F(FirebaseServicesFiles, FlutterfireArgumentsFollowThePlatformsAndTheProjectsOwnIdentifiers)
{
    // A project without any platform folder is taken to target all six. As soon as one folder
    // exists, only the existing ones count, as the second check shows.
    EXPECT_EQ(Flutterfire::detectFlutterPlatforms(root()),
              (QStringList{"android", "ios", "macos", "web", "windows", "linux"}));
    QDir(root()).mkpath("android");
    QDir(root()).mkpath("web");
    EXPECT_EQ(Flutterfire::detectFlutterPlatforms(root()), (QStringList{"android", "web"}));

    struct Case {
        QStringList platforms;
        std::optional<QString> web;
        QStringList expected;
    };
    // An identifier is passed only for a chosen platform: macos alone uses the iOS bundle option,
    // and web alone gets no Android package. The web app id " " is blank and therefore left out.
    for (const Case& c :
         {Case{{"macos"}, std::nullopt, {"configure", "--project=demo-app", "--platforms=macos", "--yes", "--ios-bundle-id=com.acme.app"}},
          Case{{"android", "web"}, QStringLiteral(" "), {"configure", "--project=demo-app", "--platforms=android,web", "--yes",
                                                        "--android-package-name=com.acme.app"}},
          Case{{"web"}, QStringLiteral("1:2:web:3"), {"configure", "--project=demo-app", "--platforms=web", "--yes",
                                                      "--web-app-id=1:2:web:3"}}})
        EXPECT_EQ(FirebaseCliHelper::configureFlutterfireArguments("com.acme.app", "demo-app", "com.acme.app", c.platforms,
                                                                  c.web, std::nullopt),
                  c.expected);

    writeBytes(path("android/app/build.gradle.kts"), "android { defaultConfig { applicationId = \"com.example.demo\" } }");
    // The first bundle identifier is a build variable and the second belongs to the test target.
    // Both must be passed over before com.acme.shop is accepted.
    writeBytes(path("ios/Runner.xcodeproj/project.pbxproj"),
              "PRODUCT_BUNDLE_IDENTIFIER = \"$(ID)\";\nPRODUCT_BUNDLE_IDENTIFIER = com.acme.RunnerTests;\n"
              "PRODUCT_BUNDLE_IDENTIFIER = com.acme.shop;\n");
    EXPECT_EQ(Flutterfire::resolveNativeAppIds("shop", root()), (FirebaseNativeAppIds{"com.example.demo", "com.acme.shop"}));
    // Neither is a valid Android package name: "example" has a single segment, and in "com.1bad" a
    // segment starts with a digit. The value in the file must then not be used.
    for (const char* bad : {"example", "com.1bad"}) {
        writeBytes(path("android/app/build.gradle.kts"), QByteArray("applicationId = \"") + bad + "\"");
        EXPECT_NE(Flutterfire::resolveNativeAppIds("shop", root()).androidPackageName, QString::fromLatin1(bad));
    }

    // The build number after the plus sign is cut off, so 2.3.1+45 becomes 2.3.1. The name in this
    // file also wins over the fallback name passed in.
    writeBytes(path("pubspec.yaml"), "name: harbor_shop\nversion: 2.3.1+45\n");
    EXPECT_EQ(Flutterfire::readPubspecVersion(root()), QStringLiteral("2.3.1"));
    EXPECT_EQ(Flutterfire::readPackageName("Other", root()), QStringLiteral("harbor_shop"));
    EXPECT_EQ(Flutterfire::buildRemoteConfigTemplate("2.3.1")["parameterGroups"]["App Version"]["parameters"]
                  ["appVersionIos"]["defaultValue"]["value"],
              "2.3.1");
}

TEST(FlutterfireApps, TheBestAppScoresLabelsAndThePlatformWord)
{
    using App = FirebaseCliHelper::AppSummary;
    // The app a1 equals the label Acme exactly, but a2 wins because it also matches the longer
    // label acme_mobile and carries the platform word web.
    const QList<App> web{{"a1", "Acme"}, {"a2", "Acme Mobile (web)"}, {"a3", "Shop windows"}};
    EXPECT_EQ(FirebaseCliHelper::pickBestFirebaseAppId(web, "web", {"Acme", "acme_mobile"}), QStringLiteral("a2"));
    EXPECT_EQ(FirebaseCliHelper::pickBestFirebaseAppId({{"a3", "Shop windows"}}, "web", {"My Shop", "my_shop"}),
              std::nullopt)
        << "a web app named for Windows scores below zero";
    // Without labels nothing can tell the two apps apart, and the first in the list is taken.
    EXPECT_EQ(FirebaseCliHelper::pickBestFirebaseAppId({{"b1", "One"}, {"b2", "Two"}}, "web", {}), QStringLiteral("b1"));
    // Lower case, with underscores and repeated separators reduced to one space and other signs
    // dropped, so that display names and package names become comparable.
    EXPECT_EQ(FirebaseCliHelper::normalizeAppMatchLabel("  My__Shop!! App "), QStringLiteral("my shop app"));
}

TEST_F(FirebaseProvisioning, ADuplicateRedirectIsRetriedWithTheExistingWebAppAndActivationRunsOnlyWhenNeeded)
{
    cli.tools().add("flutterfire");
    cli.tools().add("dart");
    const QString flutterfireLog = cli.home() + "/flutterfire.log";
    const QString dartLog = cli.home() + "/dart.log";
    const QString dartOutput = cli.home() + "/dart.out";
    cli.tools().setEnv("FAKE_FLUTTERFIRE_LOG", flutterfireLog.toUtf8());
    // Makes the fake report the duplicate redirect. The exit code 0 below then shows that the run
    // with an existing web app id got through.
    cli.tools().setEnv("FAKE_FLUTTERFIRE_DUPLICATE", "1");
    cli.tools().setEnv("FAKE_DART_LOG", dartLog.toUtf8());
    cli.tools().setEnv("FAKE_DART_OUTPUT", dartOutput.toUtf8());
    // The text the fake dart prints as the installed FlutterFire version. It is written before the
    // first run because this output decides whether an activation follows.
    writeBytes(dartOutput, "flutterfire_cli 1.2.0\n");
    // The fitting app is second in the list, so taking the first one would show up as a wrong id.
    // The name "harbor shop web" matches both labels after they are normalised.
    cli.reply("apps:list WEB*", 0, R"({"result":[{"appId":"1:9:web:other","displayName":"Other"},{"appId":"1:9:web:shop","displayName":"harbor shop web"}]})");
    QDir(root()).mkpath("web");

    const FirebaseCliResult result = runTask(Flutterfire::configureFlutterfire("", true, "demo-app", "", {"web"},
                                                                                {"Harbor Shop", "harbor_shop"}, root()));
    EXPECT_EQ(result.exitCode, 0) << result.combinedOutput().toStdString();
    const QStringList runs = QString::fromUtf8(readFileBytes(flutterfireLog)).split('\n', Qt::SkipEmptyParts);
    // The whole list is compared: exactly two runs, the first without an app id, the second with
    // the same arguments plus the id found.
    EXPECT_EQ(runs, (QStringList{"configure --project=demo-app --platforms=web --yes",
                                 "configure --project=demo-app --platforms=web --yes --web-app-id=1:9:web:shop"}));
    EXPECT_FALSE(readFileBytes(dartLog).contains("activate")) << "a recent enough FlutterFire is kept";

    // Version 0.2.7 is too old, so even a plain --version run first activates the version fixed in
    // FirebaseCliHelper.
    writeBytes(dartOutput, "flutterfire_cli 0.2.7\n");
    runTask(FirebaseCliHelper::runFlutterfire({"--version"}, root()));
    EXPECT_TRUE(readFileBytes(dartLog).contains("pub global activate flutterfire_cli " + FirebaseCliHelper::flutterfireCliVersion.toUtf8()));

    // No app to reuse: the first failure stands.
    cli.clearReplies();
    // With the replies cleared no app list comes back and no labels are given, so there is no id
    // to retry with and the caller receives the duplicate error itself.
    const FirebaseCliResult failed = runTask(Flutterfire::configureFlutterfire("", true, "demo-app", "", {"web"}, {}, root()));
    EXPECT_TRUE(FirebaseCliHelper::isDuplicateOAuthRedirectError(failed.combinedOutput()));
}

TEST_F(FirebaseProvisioning, TheAuthDeployDropsRedirectsAfterADuplicateAndKeepsOtherSettings)
{
    // The web folder is what brings the redirect addresses into the first deploy; without it there
    // would be nothing to drop.
    QDir(root()).mkpath("web");
    writeBytes(path("firebase.json"), R"({"hosting":{"public":"build/web"}})");
    // The reply matches both attempts, so the second deploy fails too and the file keeps the state
    // of the last attempt.
    cli.reply("deploy --only auth*", 1, "Error: redirect uri duplicate");
    // The display name is empty, so the project id takes its place as the brand name, and the
    // spaces around the address are trimmed.
    const FirebaseCliResult first = runTask(Flutterfire::deployAuthProvidersForProject("", "demo-app", root(), " ada@example.com "));
    EXPECT_NE(first.exitCode, 0);
    // One deploy with the redirect addresses and one without. The count also shows that a second
    // failure is not followed by a third attempt.
    EXPECT_EQ(cli.calls().count("deploy --only auth --project demo-app"), 2);
    const json written = json::parse(readFileBytes(path("firebase.json")).toStdString());
    EXPECT_EQ(written["hosting"]["public"], "build/web");
    // The absence of authorizedRedirectUris is the point of this comparison: the section was
    // rewritten without them before the retry.
    EXPECT_EQ(written["auth"]["providers"]["googleSignIn"].dump(),
              R"({"oAuthBrandDisplayName":"demo-app","supportEmail":"ada@example.com"})");
    // Built directly with web switched on, since the file above no longer holds the addresses. Two
    // come from the project id and two serve local development.
    EXPECT_EQ(Flutterfire::buildAuthProvidersSection("Shop", "demo-app", true, "")["providers"]["googleSignIn"]
                  ["authorizedRedirectUris"]
                      .dump(),
              R"(["https://demo-app.firebaseapp.com/__/auth/handler","https://demo-app.web.app/__/auth/handler",)"
              R"("http://localhost","http://localhost:5000"])");

    // Without web there is one deploy and no redirect addresses.
    QDir(path("web")).removeRecursively();
    QDir(root()).mkpath("android");
    cli.clearLog();
    runTask(Flutterfire::deployAuthProvidersForProject("Shop", "demo-app", root(), "ada@example.com"));
    // The scripted duplicate error still applies here, so a single deploy also shows that no retry
    // happens when there are no addresses to drop.
    EXPECT_EQ(cli.calls().count("deploy --only auth --project demo-app"), 1);

    // An unreadable firebase.json stops the deploy and stays as it was.
    writeBytes(path("firebase.json"), "[1,");
    cli.clearLog();
    const FirebaseCliResult refused = runTask(Flutterfire::deployRemoteConfigBootstrap("demo-app", root()));
    // The unreadable file is reported as a failed command result, with the reason in its error
    // text, so callers handle it like any other failure of the tool.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.stderrText.contains("firebase.json is not valid JSON"));
    EXPECT_EQ(readFileBytes(path("firebase.json")), QByteArray("[1,"));
    // Checked to show that the refusal comes before any writing: no template is left behind, and
    // the tool itself was never started.
    EXPECT_FALSE(QFileInfo::exists(path("remoteconfig.template.json")));
    EXPECT_TRUE(cli.calls().isEmpty());
}

} // namespace
