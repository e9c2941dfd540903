/*
 * Runs the Google REST, region, sign-in and upload helpers against a local recording HTTP server,
 * and checks both their results and the requests they sent. The fixture points the API addresses
 * in the settings at that server and installs a fake for the credential file and the command
 * lines. A test then routes replies by method and path, runs a helper to its end and reads back
 * what the server and the fake recorded. A fake clock holds the time still so that token expiry
 * can be compared exactly. The upload tests build on the same fixture and add files on disk and a
 * bucket.
 */
#include "infra/settings/app_settings.h"
#include "services/firebase/firebase_region_options_helper.h"
#include "services/firebase/firebase_rest_helper.h"
#include "services/firebase/firebase_storage_upload_helper.h"

#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/recording_http_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;
using Reply = RecordingHttpServer::Reply;

// The command lines and the credential file, as the REST side sees them.
class FakeNeighbours final : public FirebaseRestNeighbours {
public:
    // Empty means that nobody is signed in. Tests read it back after a refresh to see what was
    // stored.
    std::optional<Json> file;
    int writes = 0;
    // Empty stands for a gcloud without a sign-in, which is the state a test starts from unless it
    // sets a token.
    std::optional<QString> gcloudToken;
    std::optional<QString> gcloudUser;
    QList<QStringList> firebaseRuns;
    QHash<QString, FirebaseCliResult> firebaseReplies; // by the joined arguments

    std::optional<Json> readCredentialFile() override { return file; }
    bool writeCredentialFile(const Json& object) override
    {
        // The whole object is replaced, so a key that the helper failed to carry over would be
        // gone from the file afterwards.
        file = object;
        ++writes;
        return true;
    }
    QCoro::Task<std::optional<QString>> gcloudAccessToken() override { co_return gcloudToken; }
    QCoro::Task<std::optional<QString>> gcloudAccount() override { co_return gcloudUser; }
    QCoro::Task<FirebaseCliResult> runFirebase(QStringList args, std::chrono::milliseconds) override
    {
        firebaseRuns << args;
        // A command line without a registered reply fails with exit code 1. The key must match the
        // arguments joined by single spaces, order included.
        co_return firebaseReplies.value(args.join(QLatin1Char(' ')), FirebaseCliResult{1, {}, QStringLiteral("no")});
    }
    QList<QStringList> gcloudRuns;
    FirebaseCliResult gcloudReply{1, {}, QStringLiteral("no")};
    QStringList progress;
    QCoro::Task<FirebaseCliResult> runGcloud(QStringList args, std::chrono::milliseconds) override
    {
        gcloudRuns << args;
        co_return gcloudReply;
    }
    void showProgress(const QString& message) override { progress << message; }
};

Reply jsonReply(int status, const char* body)
{
    return Reply{status, QByteArray(body)};
}

// Holds the server, the clock and the fake neighbours for one test. The neighbours are registered
// with the helper through a static call, so TearDown has to take them out again or they would
// reach into the next test.
class GoogleRest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These APIs share one server and are told apart by their paths alone, so a route has to
        // spell out the full versioned path.
        for (const char* key : {SettingKey::googleFirebaseStorageApi, SettingKey::googleCloudStorageApi,
                                SettingKey::googleServiceUsageApi, SettingKey::googleResourceManagerApi,
                                SettingKey::googleFirestoreApi, SettingKey::googleRealtimeDatabaseApi,
                                SettingKey::googleComputeApi, SettingKey::googleIdentityToolkitApi,
                                SettingKey::googleStorageDownloadApi})
            AppSettings::instance().set(QString::fromLatin1(key), server.url(QString()));
        AppSettings::instance().set(QString::fromLatin1(SettingKey::googleOAuthTokenUrl), server.url("/token"));
        AppSettings::instance().set(QString::fromLatin1(SettingKey::firebaseCliOAuthClientId), "client-id");
        AppSettings::instance().set(QString::fromLatin1(SettingKey::firebaseCliOAuthClientSecret), "client-secret");
        // A request that a test did not route gets a 404 with a recognisable message, and some
        // tests below use this as an ordinary refusal.
        server.setDefaultReply(jsonReply(404, R"({"error":{"message":"Not routed"}})"));
        FirebaseRestHelper::setNeighbours(neighbours);
        // The stored token is good for another hour of the fake clock, so a test that does not
        // sign in again causes no refresh request.
        signIn("stored-token", clock.nowUtc().toMSecsSinceEpoch() + 3600000);
    }
    void TearDown() override { FirebaseRestHelper::setNeighbours(nullptr); }

    // Expiry is in milliseconds since the epoch. The extra key "other" belongs to no token; it is
    // there to show that rewriting the file keeps what the helper does not know.
    void signIn(const char* access, qint64 expiry, const char* refresh = "refresh-1")
    {
        neighbours->file = Json{{"user", {{"email", "chosen@example.com"}}},
                                {"tokens", {{"access_token", access}, {"expiry_date", expiry}, {"refresh_token", refresh}}},
                                {"other", 7}};
    }
    QStringList calls() const
    {
        QStringList out;
        for (const auto& r : server.requests())
            out << r.method + QLatin1Char(' ') + r.encodedPath;
        return out;
    }

    FakeClock clock;
    // Must be declared after the clock it refers to: members are built in order and destroyed in
    // reverse, so the scope ends while the clock still exists.
    FakeClockScope clockScope{clock};
    RecordingHttpServer server;
    std::shared_ptr<FakeNeighbours> neighbours = std::make_shared<FakeNeighbours>();
};

// ------------------------------------------------------------------ tokens

TEST_F(GoogleRest, TheChosenSignInComesFirstAndIsRefreshedWithinAMinuteOfItsExpiry)
{
    // A gcloud token is on offer as well, so getting "stored-token" shows the order of preference.
    // No request goes out because the stored token is an hour from its expiry.
    neighbours->gcloudToken = QStringLiteral("gcloud-token");
    EXPECT_EQ(runTask(FirebaseRestHelper::accessToken()), QStringLiteral("stored-token"));
    EXPECT_TRUE(server.requests().isEmpty());

    const qint64 now = clock.nowUtc().toMSecsSinceEpoch();
    struct Case {
        const char* answer;
        std::optional<QString> token;
        qint64 storedExpiry;
    };
    // expires_in is in seconds and the stored expiry in milliseconds: 1800 becomes now +
    // 1,800,000. An answer without expires_in is taken to last an hour, now + 3,600,000.
    for (const Case& c : {Case{R"({"access_token":"fresh","expires_in":1800})", "fresh", now + 1800000},
                          Case{R"({"access_token":"fresh"})", "fresh", now + 3600000}}) {
        // 59 seconds are left, which is inside the one-minute margin, so the token is refreshed
        // although it has not expired yet.
        signIn("old", now + 59000);
        server.queueReply(jsonReply(200, c.answer));
        ConsoleCapture console;
        EXPECT_EQ(runTask(FirebaseRestHelper::accessTokenFromFirebaseCredentials()), c.token);
        const auto& refresh = server.requests().last();
        EXPECT_EQ(refresh.path, QStringLiteral("/token"));
        EXPECT_EQ(refresh.body, "client_id=client-id&client_secret=client-secret&refresh_token=refresh-1&grant_type=refresh_token");
        EXPECT_EQ(neighbours->file->at("tokens").at("access_token"), "fresh");
        EXPECT_EQ(neighbours->file->at("tokens").at("expiry_date").get<qint64>(), c.storedExpiry);
        // The answer brings no new refresh token, so the old one must stay in the file; losing it
        // would end the sign-in at the next expiry.
        EXPECT_EQ(neighbours->file->at("tokens").at("refresh_token"), "refresh-1");
        EXPECT_EQ(neighbours->file->at("other"), 7);
        EXPECT_FALSE(console.contains("refresh-1") || console.contains("client-secret"));
    }
}

TEST_F(GoogleRest, WithoutAUsableSignInGcloudServesAndADifferentAccountIsNamed)
{
    // An expiry of 0 forces a refresh, and the queued 400 refuses it. This leaves gcloud as the
    // source, whose token is trimmed of the newline that a command's output ends with.
    signIn("old", 0);
    server.queueReply(jsonReply(400, R"({"error":"invalid_grant"})"));
    neighbours->gcloudToken = QStringLiteral(" gcloud-token\n");
    neighbours->gcloudUser = QStringLiteral("other@example.com");
    ConsoleCapture console;
    EXPECT_EQ(runTask(FirebaseRestHelper::accessToken()), QStringLiteral("gcloud-token"));
    EXPECT_TRUE(console.contains("other@example.com") && console.contains("chosen@example.com"));
    // A refused refresh leaves the credential file untouched.
    EXPECT_EQ(neighbours->writes, 0);

    // The upload and the project's deletion take only the stored sign-in.
    server.queueReply(jsonReply(400, "{}"));
    // The gcloud token from above is still available, but this call does not fall back to it: with
    // the stored sign-in refused again, it asks the user to sign in.
    EXPECT_EQ(runTask(FirebaseRestHelper::deleteGoogleCloudProject("my-project")).stderrText,
              FirebaseRestHelper::deleteSignInText);
}

TEST_F(GoogleRest, RestResultsCarryTheStatusAndGoogleMessageAndNeverPrintTheToken)
{
    server.setRoute("GET", "/a", jsonReply(200, "ok"));
    server.setRoute("GET", "/b", jsonReply(403, R"({"error":{"message":" Denied "}})"));
    server.setRoute("GET", "/c", jsonReply(500, "<html>"));
    ConsoleCapture console;
    const auto get = [&](const char* path) {
        return runTask(FirebaseRestHelper::httpJson("GET", "secret-token", QUrl(server.url(path) + "?key=1")));
    };
    // Success is exit code 0 and not the status 200. For an error status the code is the HTTP
    // status, the raw body stays in stdoutText, and stderrText holds Google's trimmed message, or
    // "HTTP 500" when the body is not JSON.
    EXPECT_EQ(get("/a"), (FirebaseCliResult{0, "ok", ""}));
    EXPECT_EQ(get("/b"), (FirebaseCliResult{403, R"({"error":{"message":" Denied "}})", "Denied"}));
    EXPECT_EQ(get("/c"), (FirebaseCliResult{500, "<html>", "HTTP 500"}));
    EXPECT_EQ(server.requests().first().header("Authorization"), "Bearer secret-token");

    // No answer comes back here, so there is no status to report and the exit code is 1. The token
    // is in the address as well as in the header, so printing either one would show up in the
    // console check.
    const auto unreachable = runTask(
        FirebaseRestHelper::httpJson("GET", "secret-token", QUrl("http://127.0.0.1:1/x?access_token=secret-token")));
    EXPECT_EQ(unreachable.exitCode, 1);
    EXPECT_FALSE(unreachable.stderrText.isEmpty());
    EXPECT_FALSE(console.contains("secret-token"));
}

// ------------------------------------------------------------------ buckets

TEST_F(GoogleRest, TheDefaultBucketIsResolvedFromTheApiThenTheListingsThenTheCommandLine)
{
    // The API names the bucket by its full resource path; the last segment is the name the helper
    // returns.
    server.setRoute("GET", "/v1alpha/projects/proj-one/defaultBucket",
                    jsonReply(200, R"({"bucket":{"name":"projects/proj-one/buckets/proj-one.firebasestorage.app"}})"));
    EXPECT_EQ(runTask(FirebaseRestHelper::resolveDefaultStorageBucket(" proj-one ")),
              QStringLiteral("proj-one.firebasestorage.app"));

    // The default bucket of proj-two is not routed and gives 404, and the Firebase listing is
    // empty, so the Cloud Storage listing decides. "proj-two-storage" is chosen over "aaa", which
    // comes first but does not fit the project.
    server.setRoute("GET", "/v1beta/projects/proj-two/buckets", jsonReply(200, R"({"buckets":[]})"));
    server.setRoute("GET", "/storage/v1/b", jsonReply(200, R"({"items":[{"name":"aaa"},{"name":"proj-two-storage"}]})"));
    EXPECT_EQ(runTask(FirebaseRestHelper::resolveDefaultStorageBucket("proj-two")), QStringLiteral("proj-two-storage"));
    EXPECT_EQ(server.requests().last().query, QStringLiteral("project=proj-two"));

    server.setRoute("GET", "/storage/v1/b", jsonReply(200, R"({"items":[]})"));
    EXPECT_EQ(runTask(FirebaseRestHelper::resolveDefaultStorageBucket("proj-two")), std::nullopt);
    EXPECT_TRUE(neighbours->firebaseRuns.isEmpty()) << "Google answered: the project has no bucket";

    // With both listings refused, nothing is known about the project's buckets, unlike the empty
    // lists above. That is what sends the helper to the command line.
    server.setRoute("GET", "/storage/v1/b", jsonReply(403, "{}"));
    server.setRoute("GET", "/v1beta/projects/proj-two/buckets", jsonReply(403, "{}"));
    neighbours->firebaseReplies.insert("projects:describe proj-two",
                                       FirebaseCliResult{0, "storageBucket: proj-two.appspot.com\n", {}});
    EXPECT_EQ(runTask(FirebaseRestHelper::resolveDefaultStorageBucket("proj-two")), QStringLiteral("proj-two.appspot.com"));
    // Both runs come from the last call, since the check above found none before it.
    EXPECT_EQ(neighbours->firebaseRuns.size(), 2);
}

TEST_F(GoogleRest, ACreationRefusedForDomainOwnershipGoesOnToTheFallbackNames)
{
    // Status 409 usually means that the bucket exists, but a message about domain ownership means
    // that the name was refused. Reading it as "exists" would stop here without a bucket.
    server.setRoute("POST", "/v1alpha/projects/proj-three/defaultBucket",
                    jsonReply(409, R"({"error":{"message":"Verify domain ownership for firebasestorage.app"}})"));
    server.setRoute("GET", "/v1beta/projects/proj-three/buckets", jsonReply(200, "{}"));
    server.setRoute("GET", "/storage/v1/b", jsonReply(200, "{}"));
    // The insert reports that the bucket is already owned, so the helper goes on to link it.
    // Linking "proj-three" is refused with 400, which moves it to the next name,
    // "proj-three-storage".
    server.setRoute("POST", "/storage/v1/b", jsonReply(409, R"({"error":{"message":"You already own it"}})"));
    server.setRoute("POST", "/v1beta/projects/proj-three/buckets/proj-three:addFirebase",
                    jsonReply(400, R"({"error":{"message":"nope"}})"));
    server.setRoute("POST", "/v1beta/projects/proj-three/buckets/proj-three-storage:addFirebase", jsonReply(200, "{}"));

    const auto result = runTask(FirebaseRestHelper::createDefaultStorageBucket("proj-three", " us-central1 "));
    EXPECT_EQ(result, (FirebaseCliResult{0, "Created Storage bucket proj-three-storage in us-central1.", ""}));
    EXPECT_EQ(FirebaseRestHelper::storageBucketNameFromCreateOutput(result.stdoutText), QStringLiteral("proj-three-storage"));
    // The two services are enabled before anything else is tried. Neither request is routed here,
    // so both get 404, and the creation still goes on.
    EXPECT_EQ(calls().mid(0, 2), (QStringList{"POST /v1/projects/proj-three/services/firebasestorage.googleapis.com:enable",
                                              "POST /v1/projects/proj-three/services/storage.googleapis.com:enable"}));
    const auto insert = std::find_if(server.requests().begin(), server.requests().end(),
                                     [](const auto& r) { return r.method == "POST" && r.path == "/storage/v1/b"; });
    ASSERT_NE(insert, server.requests().end());
    // Parsing both sides removes differences in whitespace, but ordered_json keeps its keys in
    // sequence and compares them that way, so the order of the keys counts.
    EXPECT_EQ(Json::parse(insert->body.toStdString()),
              Json::parse(R"({"name":"proj-three","location":"us-central1","storageClass":"STANDARD",
                             "iamConfiguration":{"uniformBucketLevelAccess":{"enabled":true}}})"));

    // Without a fallback name the default creation's own error is reported.
    const auto none = runTask(FirebaseRestHelper::createDefaultStorageBucket("proj.dotted", "EU"));
    // A project id with a dot has no fallback names, so the 404 of the unrouted default creation
    // is the error that remains.
    EXPECT_EQ(none.exitCode, 404);
    EXPECT_TRUE(none.stderrText.startsWith("Could not create a Storage bucket: ") && none.stderrText.contains("Not routed"))
        << none.stderrText.toStdString();
}

TEST(GoogleRestRules, BucketNamesAndErrorTexts)
{
    EXPECT_EQ(FirebaseRestHelper::fallbackStorageBucketNames(" My-App "), (QStringList{"my-app", "my-app-storage"}));
    EXPECT_EQ(FirebaseRestHelper::fallbackStorageBucketNames("a.b"), QStringList());
    EXPECT_EQ(FirebaseRestHelper::fallbackStorageBucketNames(QString(64, 'a')), QStringList());
    // Bucket names may have at most 63 characters. 60 fit, but with "-storage" the second name
    // would have 68 and is left out; at 64 even the plain name is too long.
    EXPECT_EQ(FirebaseRestHelper::fallbackStorageBucketNames(QString(60, 'a')), QStringList{QString(60, 'a')});
    // The preferred name is matched without regard to case and returned as it was spelled. It wins
    // over "zz", which is listed first; without such a match the first name that is not blank is
    // taken.
    EXPECT_EQ(FirebaseRestHelper::pickPreferredStorageBucket({" zz ", "P.appspot.com", "p"}, "p"), QStringLiteral("P.appspot.com"));
    EXPECT_EQ(FirebaseRestHelper::pickPreferredStorageBucket({" ", "zz"}, "p"), QStringLiteral("zz"));
    // The full stop that ends the sentence is not part of the name, while the dot inside "x.y" is.
    EXPECT_EQ(FirebaseRestHelper::storageBucketNameFromCreateOutput("Linked existing Storage bucket b-1."), QStringLiteral("b-1"));
    EXPECT_EQ(FirebaseRestHelper::storageBucketNameFromCreateOutput("Storage bucket already exists (x.y)."), QStringLiteral("x.y"));
    // The text is looked at together with the status: 409 about a domain name is no existing
    // bucket, a plain 409 is, and ALREADY_EXISTS is enough even with status 400.
    EXPECT_FALSE(FirebaseRestHelper::isAlreadyExistsStorageResult({409, {}, "domain name owned by another"}));
    EXPECT_TRUE(FirebaseRestHelper::isAlreadyExistsStorageResult({409, {}, "conflict"}));
    EXPECT_TRUE(FirebaseRestHelper::isAlreadyExistsStorageResult({400, {}, "ALREADY_EXISTS"}));
    EXPECT_TRUE(FirebaseRestHelper::friendlyStorageSetupError("FAILEDPRECONDITION: billing").startsWith("Google requires Blaze"));
    EXPECT_TRUE(FirebaseRestHelper::friendlyStorageSetupError("Domain ownership").startsWith("Google blocked the default *.firebasestorage.app"));
    EXPECT_EQ(FirebaseRestHelper::friendlyStorageSetupError("  "),
              QStringLiteral("Could not create a Storage bucket. Retry orvane_firebase_storage_upload."));
}

TEST_F(GoogleRest, AProjectIdIsCheckedBeforeItNamesTheProjectToDelete)
{
    // The id becomes part of the address of a DELETE request, so one with slashes or dots could
    // name another resource. The check comes before any request, as the empty list after the loop
    // shows.
    for (const char* bad : {"../other", "a", "Upper-case1", "ends-with-", "has space x", "proj/../../x"}) {
        EXPECT_EQ(runTask(FirebaseRestHelper::deleteGoogleCloudProject(bad)).stderrText,
                  FirebaseRestHelper::invalidProjectIdText)
            << bad;
    }
    EXPECT_TRUE(server.requests().isEmpty());
    server.setRoute("DELETE", "/v1/projects/my-project-1", jsonReply(200, "{}"));
    EXPECT_EQ(runTask(FirebaseRestHelper::deleteGoogleCloudProject("my-project-1")), (FirebaseCliResult{0, "", ""}));
    EXPECT_EQ(neighbours->progress.value(0), QStringLiteral("Removing linked Firebase project…"));

    // A refused DELETE goes on to a signed-in gcloud.
    server.setRoute("DELETE", "/v1/projects/my-project-2", jsonReply(403, "denied"));
    // gcloud has no token yet, so the helper does not run it and reports the failed deletion. Once
    // a token is set, the same call succeeds through the command line.
    EXPECT_EQ(runTask(FirebaseRestHelper::deleteGoogleCloudProject("my-project-2")).stderrText,
              FirebaseRestHelper::deleteFailedText);
    EXPECT_TRUE(neighbours->gcloudRuns.isEmpty());
    neighbours->gcloudToken = QStringLiteral("g");
    neighbours->gcloudReply = FirebaseCliResult{0, "deleted", {}};
    EXPECT_EQ(runTask(FirebaseRestHelper::deleteGoogleCloudProject("my-project-2")).stdoutText, QStringLiteral("deleted"));
    // --quiet keeps gcloud from asking for a confirmation, which nobody could answer in this run.
    EXPECT_EQ(neighbours->gcloudRuns.value(0), (QStringList{"projects", "delete", "my-project-2", "--quiet"}));
}

TEST_F(GoogleRest, ExistingDatabasesAreReadFromTheJsonListingThenThePlainOne)
{
    struct Case {
        const char* json;
        const char* plain;
        bool realtime;
    };
    // Entries in the JSON listing settle the matter. An empty or unreadable one hands over to the
    // plain text, where the project id has to stand as a whole: "proj-d-default-rtdb" and "proj-d"
    // count, "proj-dx" does not.
    for (const Case& c : {Case{R"({"result":[{"name":"x"}]})", "", true},
                          Case{R"({"result":[]})", "proj-d-default-rtdb.firebaseio.com", true},
                          Case{R"({"result":{"instances":[]}})", "No database instances found", false},
                          Case{"garbage", "listed: proj-d", true},
                          Case{"garbage", "listed: proj-dx", false}}) {
        // Inserting under the same key replaces the reply of the previous case, so the cases do
        // not affect one another.
        neighbours->firebaseReplies.insert("database:instances:list --project proj-d --json", {0, c.json, {}});
        neighbours->firebaseReplies.insert("database:instances:list --project proj-d", {0, c.plain, {}});
        EXPECT_EQ(runTask(FirebaseRestHelper::realtimeDatabaseInstanceExists("proj-d")), c.realtime) << c.json << c.plain;
    }
    // The result may also be an object of lists; one list with an entry is enough, here "b" next
    // to the empty "a".
    EXPECT_TRUE(FirebaseRestHelper::firebaseJsonResultHasEntries(R"({"result":{"a":[],"b":[1]}})"));
    neighbours->firebaseReplies.insert("firestore:databases:list --project proj-d", {0, "│ (default) │", {}});
    EXPECT_TRUE(runTask(FirebaseRestHelper::firestoreDatabaseExists("proj-d")));
    // The output still contains "(default)", but a failed command's text is not taken as proof
    // that the database exists.
    neighbours->firebaseReplies.insert("firestore:databases:list --project proj-d", {2, "(default)", {}});
    EXPECT_FALSE(runTask(FirebaseRestHelper::firestoreDatabaseExists("proj-d")));
}

// ------------------------------------------------------------------ regions

TEST(RegionOptions, ResponsesAreParsedLabelledAndRanked)
{
    // The id "-" gives way to the last segment of the name, nam5. A label the app knows beats the
    // displayName, so us-central1 is Iowa and not "Somewhere", and an unknown id without a
    // displayName is its own label. "NAM5" repeats nam5 in another case and is dropped, as are the
    // number and the entry with an empty name.
    const auto locations = FirebaseRegionOptionsHelper::parseLocationsResourceJson(R"({"locations":[
        {"locationId":"-","name":"projects/p/locations/nam5"},
        {"locationId":"us-central1","displayName":"Somewhere"},
        {"locationId":"me-west1","displayName":"Tel Aviv"},
        {"locationId":"xx-new1"},
        {"locationId":"NAM5"}, 7, {"name":""}]})");
    EXPECT_EQ(locations, (QList<FirebaseRegionChoice>{{"nam5", "United States (nam5)"},
                                                      {"us-central1", "Iowa (us-central1)"},
                                                      {"me-west1", "Tel Aviv (me-west1)"},
                                                      {"xx-new1", "xx-new1"}}));
    // A region that is DOWN is left out, while one without a status is kept. The name may be a
    // plain id or a resource path, of which the last segment counts.
    const auto regions = FirebaseRegionOptionsHelper::parseComputeRegionsJson(R"({"items":[
        {"name":"europe-west1","status":"UP"},{"name":"asia-south1","status":"DOWN"},{"name":"us-east1"},
        {"selfLink":"x","name":"projects/p/regions/australia-southeast1"}]})");
    EXPECT_EQ(regions, (QList<FirebaseRegionChoice>{{"europe-west1", "Belgium (europe-west1)"},
                                                    {"us-east1", "South Carolina (us-east1)"},
                                                    {"australia-southeast1", "Sydney (australia-southeast1)"}}));
    for (const char* bad : {"", "[]", "{", R"({"locations":{}})", R"({"items":"x"})"}) {
        EXPECT_TRUE(FirebaseRegionOptionsHelper::parseLocationsResourceJson(bad).isEmpty()) << bad;
        EXPECT_TRUE(FirebaseRegionOptionsHelper::parseComputeRegionsJson(bad).isEmpty()) << bad;
    }
    // A display name that is just the resource path tells the user nothing, so the bare id is
    // used.
    EXPECT_EQ(FirebaseRegionOptionsHelper::labelFor("x1", "projects/p/locations/x1"), QStringLiteral("x1"));
    EXPECT_EQ(FirebaseRegionCatalogHelper::basicById(QStringLiteral(" eu "))->storageLocation, QStringLiteral("europe-west1"));
    EXPECT_FALSE(FirebaseRegionCatalogHelper::basicById(QStringLiteral("EU")));
    EXPECT_FALSE(FirebaseRegionCatalogHelper::basicById(std::nullopt));
}

TEST_F(GoogleRest, LiveListsFallBackToTheCommandLineAndThenTheTables)
{
    // The flags ask for Firestore, Realtime Database and Storage in that order. A blank project
    // has nothing to ask Google about, so the requested lists come from the tables without a
    // request, and the one not requested stays empty.
    const auto blank = runTask(FirebaseRegionOptionsHelper::load(" ", {true, false, true}));
    EXPECT_EQ(blank.firestore, FirebaseRegionOptionsHelper::firestoreFallback());
    EXPECT_TRUE(blank.realtimeDatabase.isEmpty());
    EXPECT_EQ(blank.storage.first().id, QStringLiteral("US"));
    EXPECT_EQ(blank.storage.size(), 10);
    EXPECT_TRUE(server.requests().isEmpty());

    // The 500 sends the Firestore list to the command line, whose JSON has the same shape as the
    // API's.
    server.setRoute("GET", "/v1/projects/proj-r/locations", jsonReply(500, "{}"));
    neighbours->firebaseReplies.insert("firestore:locations --json --project proj-r",
                                       FirebaseCliResult{0, R"({"locations":[{"locationId":"eur3"}]})", {}});
    server.setRoute("GET", "/compute/v1/projects/proj-r/regions",
                    jsonReply(200, R"({"items":[{"name":"us-west1"},{"name":"europe-west4"}]})"));
    const auto live = runTask(FirebaseRegionOptionsHelper::load("proj-r", {true, true, true}));
    EXPECT_EQ(live.firestore, (QList<FirebaseRegionChoice>{{"eur3", "Europe (eur3)"}}));
    EXPECT_EQ(live.realtimeDatabase, FirebaseRegionOptionsHelper::realtimeDatabaseFallback());
    QStringList storageIds;
    for (const auto& choice : live.storage)
        storageIds << choice.id;
    // The multi-regions lead, followed by the live compute regions in an order of their own:
    // us-west1 came first in the reply but ends up last.
    EXPECT_EQ(storageIds, (QStringList{"US", "EU", "ASIA", "europe-west4", "us-west1"}));
}

TEST_F(GoogleRest, SignInWithAppleIsCreatedAndPatchedWhenItExists)
{
    // The 409 says that the Apple provider is already configured, so the helper updates it with a
    // PATCH that carries the same body.
    server.setRoute("POST", "/v2/projects/proj-a/defaultSupportedIdpConfigs", jsonReply(409, "{}"));
    server.setRoute("PATCH", "/v2/projects/proj-a/defaultSupportedIdpConfigs/apple.com", jsonReply(200, "{}"));
    EXPECT_TRUE(runTask(FirebaseAuthProvidersHelper::enableAppleSignIn("proj-a", "")));
    ASSERT_EQ(server.requests().size(), 2);
    const auto& post = server.requests().at(0);
    EXPECT_EQ(post.query, QStringLiteral("idpId=apple.com"));
    EXPECT_EQ(post.header("X-Goog-User-Project"), "proj-a");
    // An empty bundle id leaves appleSignInConfig as an empty object instead of a list holding an
    // empty string.
    EXPECT_EQ(Json::parse(post.body.toStdString()),
              Json::parse(R"({"name":"projects/proj-a/defaultSupportedIdpConfigs/apple.com","enabled":true,"appleSignInConfig":{}})"));
    EXPECT_EQ(server.requests().at(1).body, post.body);
    EXPECT_EQ(FirebaseAuthProvidersHelper::buildAppleIdpConfig("p", " com.x ").at("appleSignInConfig"),
              Json::parse(R"({"bundleIds":["com.x"]})"));

    // The POST still answers 409, so the outcome now depends on the refused PATCH. After that the
    // sign-in is removed too, and with no gcloud token set there is nothing to authorise the call.
    server.setRoute("PATCH", "/v2/projects/proj-a/defaultSupportedIdpConfigs/apple.com", jsonReply(403, "{}"));
    EXPECT_FALSE(runTask(FirebaseAuthProvidersHelper::enableAppleSignIn("proj-a", "com.x")));
    neighbours->file.reset();
    EXPECT_FALSE(runTask(FirebaseAuthProvidersHelper::enableAppleSignIn("proj-a", "com.x")));
}

// ------------------------------------------------------------------ upload

class StorageUpload : public GoogleRest {
protected:
    void SetUp() override
    {
        // Has to come first: it routes the settings to the server and signs in, and the upload
        // needs both.
        GoogleRest::SetUp();
        server.setRoute("GET", "/v1alpha/projects/proj-u/defaultBucket", jsonReply(200, R"({"bucket":{"name":"bkt"}})"));
        server.setRoute("POST", "/upload/storage/v1/b/bkt/o", jsonReply(200, "{}"));
        // Opening a file for writing does not create its folder, so the folders must exist before
        // the writes below.
        QDir(root.path()).mkpath("a");
        QDir(root.path()).mkpath("b");
        write("a/logo one.PNG", "one");
        write("b/logo one.PNG", "two");
        write("notes.txt", "n");
        write("empty.json", "");
        write(QString(outside.path()).append("/secret.txt").toUtf8().constData(), "secret", true);
        // The link lies inside the project but points to a file outside it, so a check of the path
        // text alone would let it through.
        QFile::link(outside.path() + "/secret.txt", root.path() + "/link.txt");
    }
    // A failed ASSERT_TRUE returns from this function alone; the calling SetUp would carry on.
    void write(const char* path, const QByteArray& bytes, bool absolute = false)
    {
        QFile file(absolute ? QString::fromUtf8(path) : root.path() + "/" + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The default folder has spaces and slashes around it, and the object names expected below
    // begin with a plain "media/".
    FirebaseStorageUploadResult upload(QStringList paths, QString folder = " /media/ ")
    {
        return runTask(FirebaseStorageUploadHelper::uploadFiles(folder, "proj-u", paths, root.path(), "us-central1"));
    }
    QList<RecordingHttpServer::Request> uploads() const
    {
        QList<RecordingHttpServer::Request> out;
        for (const auto& r : server.requests())
            if (r.path.startsWith("/upload/"))
                out << r;
        return out;
    }

    QTemporaryDir root;
    QTemporaryDir outside;
};

TEST_F(StorageUpload, FilesGoUpUnderNamesOfTheirOwnWithEncodedAddresses)
{
    // One missing file among others is skipped and the rest still go up. The backslash path is
    // read as b/logo one.PNG and reported with a slash.
    const auto result = upload({"a/logo one.PNG", "missing.png", "b\\logo one.PNG", "notes.txt"});
    ASSERT_TRUE(result.ok) << result.summary().toStdString();
    const QString base = server.url(QString());
    // Two files from different folders would get the same object name and the second would
    // overwrite the first, so it is numbered before its extension: "logo one-2.PNG".
    EXPECT_EQ(result.files, (QList<FirebaseStorageUploadedFile>{
                                {"a/logo one.PNG", "media/logo one.PNG", base + "/v0/b/bkt/o/media/logo%20one.PNG?alt=media"},
                                {"b/logo one.PNG", "media/logo one-2.PNG", base + "/v0/b/bkt/o/media/logo%20one-2.PNG?alt=media"},
                                {"notes.txt", "media/notes.txt", base + "/v0/b/bkt/o/media/notes.txt?alt=media"}}));
    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 3);
    // The object name is a query value here, so its slash is encoded as %2F and its space as %20.
    EXPECT_EQ(sent[0].query, QStringLiteral("uploadType=media&name=media%2Flogo%20one.PNG"));
    // The type follows from the extension regardless of case, so .PNG gives image/png; .txt falls
    // to the general binary type.
    EXPECT_EQ(sent[0].header("Content-Type"), "image/png");
    EXPECT_EQ(sent[1].body, "two");
    EXPECT_EQ(sent[2].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer stored-token");
    const QStringList lines = result.summary().split('\n');
    // One heading and a line for each of the three uploaded files.
    EXPECT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Uploaded 3 file(s):"));
    EXPECT_TRUE(lines[1].startsWith("- media/logo one.PNG ("));
}

TEST_F(StorageUpload, PathsOutsideTheProjectAreNeverReadAndFailuresSayWhy)
{
    struct Case {
        QStringList paths;
        QString folder;
        QString message;
    };
    const QString absolute = outside.path() + "/secret.txt";
    // The folder is checked after trimming, so " // " is as empty as "". The link is reported as
    // not found, without saying that it leads outside. With "../x.png" beside a missing file, the
    // invalid path is the one named, so it is not skipped the way a missing file is.
    for (const Case& c : {
             Case{{"notes.txt"}, "", "Invalid Storage folder name."},
             Case{{"notes.txt"}, " // ", "Invalid Storage folder name."},
             Case{{"notes.txt"}, "a..b", "Invalid Storage folder name."},
             Case{{}, "media", "No files to upload."},
             Case{{"link.txt"}, "media", "File not found: link.txt"},
             Case{{absolute}, "media", "Invalid file path: " + absolute},
             Case{{"../x.png", "gone.png"}, "media", "Invalid file path: ../x.png"},
             Case{{"gone.png"}, "media", "File not found: gone.png"},
             Case{{"empty.json"}, "media", "Upload failed for empty.json: Missing bucket, object path, or file bytes."},
         }) {
        const auto result = upload(c.paths, c.folder);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.summary(), c.message);
        EXPECT_TRUE(result.files.isEmpty());
    }
    // None of the cases sent a file, including the empty one, whose message comes from a check
    // made before the request.
    EXPECT_TRUE(uploads().isEmpty());

    // A route set again replaces the one from SetUp, so the upload itself is now refused, and the
    // message explains the 403 in terms of the account.
    server.setRoute("POST", "/upload/storage/v1/b/bkt/o", jsonReply(403, R"({"error":{"message":"denied"}})"));
    const auto refused = upload({"notes.txt"});
    EXPECT_TRUE(refused.summary().startsWith("Upload failed for notes.txt: this Google account cannot write to Storage."));
}

TEST_F(StorageUpload, AProjectWithoutABucketNeedsARegionAndGetsOneCreated)
{
    server.setRoute("GET", "/v1alpha/projects/proj-v/defaultBucket", jsonReply(404, "{}"));
    server.setRoute("GET", "/v1beta/projects/proj-v/buckets", jsonReply(200, "{}"));
    server.setRoute("GET", "/storage/v1/b", jsonReply(200, "{}"));
    // The default bucket and both listings say that there is no bucket. Creating one needs a
    // location, and a blank region counts as none, so the upload stops with an explanation.
    const auto noRegion = runTask(FirebaseStorageUploadHelper::uploadFiles("m", "proj-v", {"notes.txt"}, root.path(), " "));
    EXPECT_TRUE(noRegion.summary().startsWith("Cloud Storage is not enabled on this Firebase project yet."));

    server.setRoute("POST", "/v1alpha/projects/proj-v/defaultBucket", jsonReply(200, R"({"bucket":{"name":"projects/proj-v/buckets/made"}})"));
    // The route exists for the bucket "made" alone, so the upload succeeds only if the name was
    // taken from the last segment of the creation's reply.
    server.setRoute("POST", "/upload/storage/v1/b/made/o", jsonReply(200, "{}"));
    const auto made = runTask(FirebaseStorageUploadHelper::uploadFiles("m", "proj-v", {"notes.txt"}, root.path(), "EU"));
    EXPECT_TRUE(made.ok) << made.summary().toStdString();
    EXPECT_EQ(made.files.value(0).objectPath, QStringLiteral("m/notes.txt"));
}

} // namespace
