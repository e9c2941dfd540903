// The Firebase set-up of a user's Flutter app as one scripted run through the
// real windows: a new account makes a Flutter app from the create screen; at
// its Firebase step the Firebase command line is signed in through the
// loopback page (the browser comes back to the program with Google's code,
// which the program exchanges for the account's tokens), the account's
// project is picked and linked; then in the editor a turn of the assistant has
// the agent's tools provision Firestore and Storage and run a deploy.
//
// Nothing leaves the machine: the Firebase command line and FlutterFire are
// the fakes of tests/fixtures (each call's arguments logged), Google's token
// endpoint and REST APIs a loopback server of this test, the model the
// scripted server, and the browser a stand-in that plays the user's consent
// on Google's page by sending the browser back to the address the program
// gave. Everything else happens through clicks and keys on the widgets; the
// screens' own objects are only read. Every failure names its step.

#include "road_fixture.h"
#include "road_screens.h"
#include "road_walk.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "infra/settings/app_settings.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/firebase/firebase_config_model.h"
#include "services/ide/orvane_extension_host.h"
#include "services/runtime/browser_launch.h"
#include "services/runtime/firebase_cli_helper.h"
#include "services/runtime/firebase_oauth_loopback_helper.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/ide_settings/integrations_catalog_widget.h"
#include "widgets/popup/firebase_setup_dialog_widget.h"
#include "widgets/project_editor_view/command_palette/ide_command_palette_widget.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"

#include "support/coro_test.h"
#include "support/fake_tool_bin.h"
#include "support/qt_printers.h"
#include "support/recording_http_server.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

using road::readText;
using road::shownTexts;
using road::stepLimitMs;

// The fake answers in placeTools and the command lines expected in steps 3 and 4 spell this id out
// as literals, so a new value has to be entered there too.
const QString firebaseProject = QStringLiteral("road-fire");
const QString googleAccount = QStringLiteral("ada.firebase@example.com");
// The slash may arrive percent-encoded in the posted form, which is why the sign-in check decodes
// that field fully before it compares.
const QString signInCode = QStringLiteral("4/road-consent");

// Which start of the program this process is ("connect" or "restart"; none:
// a test that runs in this process alone), and the folder both starts share:
// the user's own home (where the Firebase command line keeps its sign-in)
// and the logs of the fake tools.
constexpr const char* phaseVariable = "ORVANE_ROAD_FIREBASE_PHASE";
constexpr const char* folderVariable = "ORVANE_ROAD_FIREBASE_FOLDER";

// The URL-safe alphabet without padding, as JWT parts and PKCE challenges use it. A 32-byte
// SHA-256 digest gives 43 characters here; ordinary Base64 would add a "=" and the comparison with
// the program's challenge would fail.
QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The browser: the program opens addresses in it. On Google's sign-in page
// it plays the user who consents: it goes back to the address the program
// named with a code and the program's state, and keeps the page it is shown.
class BrowserStandIn final : public QObject {
    Q_OBJECT
public:
    // Each address in the order it came, also those that are not a sign-in; the sign-in check
    // demands exactly one entry.
    QList<QUrl> opened;
    // Filled when the reply to the redirect finishes, so it stays empty for as long as the
    // program's loopback page has not answered.
    QString shownPage;
public Q_SLOTS:
    // Has to stay a slot of this name that takes a QUrl: QDesktopServices finds it through the
    // meta-object by the string "open", which the compiler does not check.
    void open(const QUrl& url)
    {
        opened << url;
        // Any other address is only noted, so a link the program opens causes no request of its
        // own.
        if (url.host() != QLatin1String("accounts.google.com"))
            return;
        const QUrlQuery asked(url);
        QUrl back(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrlQuery answer;
        answer.addQueryItem(QStringLiteral("code"), signInCode);
        // The state goes back unchanged, as an OAuth server returns it: the client uses it to
        // match the answer to the request it sent.
        answer.addQueryItem(QStringLiteral("state"), asked.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
        back.setQuery(answer);
        // The request is only started here and its reply handled from the event loop, so open()
        // returns at once to the program code that called it.
        QNetworkReply* reply = m_network.get(QNetworkRequest(back));
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            shownPage = QString::fromUtf8(reply->readAll());
            // The reply is still emitting its signal here, so it is deleted from the event loop
            // and not on the spot.
            reply->deleteLater();
        });
    }

private:
    // A member and not a local of open(), because destroying the manager would take the unfinished
    // replies, its children, along.
    QNetworkAccessManager m_network;
};

class FirebaseRoad : public road::RoadFixture {
protected:
    void SetUp() override
    {
        // A start of the restart test runs its own phase only.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Each test runs only when the variable names its own phase. In a plain run no phase is
        // set, so ConnectPhase and RestartPhase skip and the long road runs; in a start with
        // "restart" only RestartPhase passes this check.
        const char* phase = test == "ConnectPhase" ? "connect" : test == "RestartPhase" ? "restart" : "";
        if (qEnvironmentVariable(phaseVariable) != QLatin1String(phase))
            GTEST_SKIP() << (*phase ? "started by the restart test only" : "a start of the restart test");
        placeTools();
        placeGoogle();
        // Two ways lead to a browser, Qt's own service and BrowserLaunch. Both end in the same
        // slot, so the count of opened addresses covers either.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        BrowserLaunch::setOpenerForTesting([this](const QUrl& url) -> std::optional<QString> {
            browser.open(url);
            return std::nullopt;
        });
        // No port of the test's own is set, since the sign-in check expects the redirect address
        // to name defaultPort.
        FirebaseOAuthLoopbackHelper::setPortForTesting(std::nullopt);
        // The port is in the system's range for outgoing connections: one of
        // them may hold it for a moment.
        ASSERT_TRUE(waitFor([] { return road::portFree(FirebaseOAuthLoopbackHelper::defaultPort); }, false, 60000))
            << "another program holds the sign-in's loopback port " << FirebaseOAuthLoopbackHelper::defaultPort;
    }
    void TearDown() override
    {
        // Googletest calls TearDown also after SetUp skipped or failed, so this has to work when
        // no handler was set. It must come before the fixture goes: the handler and the opener
        // both point at its browser member.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        BrowserLaunch::setOpenerForTesting(std::nullopt);
        // A sign-in a failed step left open lets the loopback port go.
        runTask(FirebaseCliHelper::cancelActiveLogin());
    }
    // A new address for each run of the road in one program (its home stays).
    static QString newAddress(const QString& name)
    {
        // Static, so it counts on over the tests of one process: the first call for "ada" gives
        // "ada+1" before the at sign, the next call "+2". With --gtest_repeat no address is used
        // twice.
        static int runs = 0;
        return QStringLiteral("%1+%2@firebase-road.example").arg(name).arg(++runs);
    }

    // Running out of time only gives false; the callers wrap the call in ASSERT_TRUE and add what
    // was on the screen.
    bool waitFor(const std::function<bool()>& condition, bool moveClock = true, int limitMs = stepLimitMs)
    {
        return walk.waitFor(condition, moveClock, limitMs);
    }
    QString projectRoot() const
    {
        // The folder the editor session last exported the project to, so it is of use only once a
        // project is open. Before that the text is empty, and a QDir made from it would mean the
        // current directory.
        return appContainer().read(ideSessionController).lastExportPath().value_or(QString());
    }
    // Shared by the two starts of a restart, else the test's own.
    QString shared() const
    {
        // The tools' folder belongs to this process alone, while the folder named by the variable
        // outlives each start. That is how RestartPhase finds the home and the command-line
        // sign-in that ConnectPhase left behind.
        return qEnvironmentVariableIsEmpty(folderVariable) ? tools.root() : qEnvironmentVariable(folderVariable);
    }
    QString home() const { return shared() + QStringLiteral("/home"); }
    // One path for both sides: placeTools hands it to the fake command line, and the sign-in check
    // reads the program's tokens from it.
    QString credentialFile() const { return home() + QStringLiteral("/.config/configstore/firebase-tools.json"); }
    // Each call of the Firebase command line, its arguments on one line.
    QStringList cliCalls() const
    {
        // The log only grows, over both starts of a restart as well. A caller that wants the calls
        // of one step notes the size first and cuts with mid(), as step 4 does.
        return readText(shared() + QStringLiteral("/firebase.log")).split(u'\n', Qt::SkipEmptyParts);
    }
    // For failure messages: the end of the log, where the calls nearest to the failure stand.
    std::string cliLog() const { return cliCalls().join(u'\n').right(3000).toStdString(); }
    QStringList googleCalls() const
    {
        // Gives lines such as "POST /token", used in failure messages to show which requests did
        // reach the server.
        QStringList out;
        for (const auto& request : google.requests())
            out << request.method + u' ' + request.encodedPath;
        return out;
    }

    // The fake Flutter SDK, FlutterFire, gcloud (signed out) and the Firebase
    // command line, in a home of the road's own (a login name without an
    // account entry makes HOME the home), where nobody is signed in yet.
    void placeTools()
    {
        tools.addFlutterSdk();
        tools.add(QStringLiteral("firebase"));
        tools.add(QStringLiteral("flutterfire"));
        tools.add(QStringLiteral("gcloud"));
        tools.setEnv("FAKE_GCLOUD_SIGNED_OUT", "1");
        QDir().mkpath(home());
        tools.setEnv("HOME", home().toUtf8());
        tools.setEnv("USER", "orvane-road-no-such-user");
        // A FLUTTER_ROOT of the machine would name a real SDK beside the fake one.
        if (qEnvironmentVariableIsSet("FLUTTER_ROOT"))
            tools.setEnv("FLUTTER_ROOT", QByteArray());
        // The Firebase and FlutterFire logs lie in the shared folder, where the checks look for
        // them; the Flutter log stays in the folder of this process.
        tools.setEnv("FAKE_FIREBASE_LOG", (shared() + QStringLiteral("/firebase.log")).toUtf8());
        tools.setEnv("FAKE_FIREBASE_CONFIGSTORE", credentialFile().toUtf8());
        tools.setEnv("FAKE_FLUTTERFIRE_LOG", (shared() + QStringLiteral("/flutterfire.log")).toUtf8());
        tools.setEnv("FAKE_FLUTTER_LOG", (tools.root() + QStringLiteral("/flutter.log")).toUtf8());
        tools.setEnv("FAKE_FIREBASE_STDOUT", "Deploy complete!");
        // The account has one project; its Firestore has no database yet.
        const QString replies = tools.root() + QStringLiteral("/replies.txt");
        QFile file(replies);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each line pairs an argument pattern with the JSON the fake answers. Without a phase the
        // account has one project, which step 3 counts on; in the two phases madeProjectListed,
        // which begins with a comma, continues the array with a second. The empty database list is
        // why step 4 can expect a firestore:databases:create.
        file.write("projects:list*|0|{\"status\":\"success\",\"result\":[{\"projectId\":\"road-fire\",\"displayName\":"
                   "\"Road Fire\"}" + (qEnvironmentVariableIsEmpty(phaseVariable) ? QByteArray() : madeProjectListed) + "]}\n"
                   "firestore:databases:list*|0|{\"status\":\"success\",\"result\":[]}\n"
                   "database:instances:list*|0|{\"status\":\"success\",\"result\":[]}\n"
                   "apps:list*|0|{\"status\":\"success\",\"result\":[]}\n");
        // Closed before its path is handed on, so that the buffered text is on disk when the fake
        // reads it.
        file.close();
        tools.setEnv("FAKE_FIREBASE_REPLIES", replies.toUtf8());
        const QString doctor = tools.root() + QStringLiteral("/doctor");
        QDir().mkpath(doctor);
        QFile report(doctor + QStringLiteral("/1.txt"));
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write("[\xE2\x9C\x93] Flutter (Channel stable, 3.44.4)\n\n\xE2\x80\xA2 No issues found!\n");
        report.close();
        tools.setEnv("FAKE_FLUTTER_DOCTOR", doctor.toUtf8());
        tools.setEnv("FAKE_DART_LANGUAGE_SERVER", ORVANE_TEST_FIXTURES "/../support/fake_dart_language_server.mjs");
    }

    // Google's token endpoint and REST APIs on the loopback server; the
    // Firebase command line's OAuth client as the settings name it.
    void placeGoogle()
    {
        // All these APIs share the server's root address and are told apart by path alone. An API
        // the program newly calls needs its key in this list, or its requests would go to the
        // address the settings otherwise hold.
        for (const char* key : {SettingKey::googleFirebaseStorageApi, SettingKey::googleCloudStorageApi,
                                SettingKey::googleServiceUsageApi, SettingKey::googleResourceManagerApi,
                                SettingKey::googleFirestoreApi, SettingKey::googleRealtimeDatabaseApi,
                                SettingKey::googleComputeApi, SettingKey::googleIdentityToolkitApi,
                                SettingKey::googleStorageDownloadApi})
            AppSettings::instance().set(QString::fromLatin1(key), google.url(QString()));
        // Unlike the base addresses above, this setting takes the whole address with its path; the
        // sign-in check finds the exchange by that path.
        AppSettings::instance().set(QString::fromLatin1(SettingKey::googleOAuthTokenUrl), google.url(QStringLiteral("/token")));
        AppSettings::instance().set(QString::fromLatin1(SettingKey::firebaseCliOAuthClientId), QStringLiteral("road-client"));
        AppSettings::instance().set(QString::fromLatin1(SettingKey::firebaseCliOAuthClientSecret), QStringLiteral("road-secret"));
        // A request nobody planned for gets an error in the shape of Google's own, and still
        // appears among the recorded ones.
        google.setDefaultReply({404, R"({"error":{"message":"Not routed"}})"});
        const QByteArray claims = QJsonDocument(QJsonObject{{"email", googleAccount}, {"sub", "road-user"}}).toJson(QJsonDocument::Compact);
        // The three parts of a JWT joined by dots: header, claims, signature. The claims in the
        // middle carry the e-mail address that must end up in the credential file.
        const QByteArray idToken = base64Url(R"({"alg":"RS256"})") + '.' + base64Url(claims) + ".signature";
        // The two tokens differ so that a mix-up shows: the refresh token is looked for in the
        // credential file, the access token in the Authorization header of step 4's bucket
        // request.
        google.setRoute(QStringLiteral("POST"), QStringLiteral("/token"),
                        {200, QJsonDocument(QJsonObject{{"access_token", "road-access"},
                                                        {"refresh_token", "road-refresh"},
                                                        {"expires_in", 3600},
                                                        {"id_token", QString::fromLatin1(idToken)},
                                                        {"token_type", "Bearer"}})
                                  .toJson(QJsonDocument::Compact)});
        // The project has no Storage bucket until the program makes its default one.
        const QString project = QStringLiteral("/projects/") + firebaseProject;
        // Buckets are listed by two APIs, and both answer with none, so step 4 can look for the
        // POST that makes the default one.
        google.setRoute(QStringLiteral("GET"), QStringLiteral("/v1beta") + project + QStringLiteral("/buckets"),
                        {200, R"({"buckets":[]})"});
        google.setRoute(QStringLiteral("GET"), QStringLiteral("/storage/v1/b"), {200, R"({"items":[]})"});
        google.setRoute(QStringLiteral("POST"), QStringLiteral("/v1alpha") + project + QStringLiteral("/defaultBucket"),
                        {200, R"({"name":"projects/road-fire/defaultBucket",)"
                              R"("bucket":{"name":"projects/road-fire/buckets/road-fire.firebasestorage.app"}})"});
    }

    // The sign-in's request and answer: the browser was sent to Google's
    // page with the program's client, its loopback address and a PKCE
    // challenge, came back to the program's page, and the code was exchanged
    // once, with the verifier of that challenge, for the tokens the credential
    // file now holds, where the command line reads the account.
    void expectSignedInThroughTheLoopbackPage()
    {
        // An ASSERT here leaves only this helper, so the callers ask HasFatalFailure() afterwards.
        // The count also guards the first() below, which needs a list that is not empty.
        ASSERT_EQ(browser.opened.size(), 1) << "the browser was opened " << browser.opened.size() << " times";
        const QUrlQuery asked(browser.opened.first());
        EXPECT_EQ(asked.queryItemValue(QStringLiteral("client_id")), QStringLiteral("road-client"));
        EXPECT_EQ(asked.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
        EXPECT_EQ(asked.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        const QUrl redirect(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        EXPECT_EQ(redirect.host(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(redirect.port(), FirebaseOAuthLoopbackHelper::defaultPort);
        EXPECT_TRUE(browser.shownPage.contains(QStringLiteral("<h1>Signed in to Firebase</h1>")))
            << "the loopback page: " << browser.shownPage.left(400).toStdString();

        // A refresh of the tokens would be posted to the same endpoint. Exactly one request
        // therefore means that the code was sent once and that no refresh has happened so far.
        QList<RecordingHttpServer::Request> exchanges;
        for (const auto& request : google.requests())
            if (request.path == QLatin1String("/token"))
                exchanges << request;
        ASSERT_EQ(exchanges.size(), 1) << googleCalls().join(u',').toStdString();
        const QUrlQuery form(QString::fromUtf8(exchanges.first().body));
        EXPECT_EQ(form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), signInCode);
        EXPECT_EQ(form.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
        // OAuth has the exchange repeat the redirect address of the sign-in request, so the two
        // are compared whole, port and path included.
        EXPECT_EQ(form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), redirect.toString());
        const QByteArray verifier = form.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded).toLatin1();
        // The S256 rule of PKCE: the challenge is the Base64url form of the SHA-256 hash of the
        // verifier. The hash is taken over the verifier's characters as sent, without decoding
        // them first.
        EXPECT_EQ(QString::fromLatin1(base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256))),
                  asked.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded));

        // Text that is not JSON gives an empty object, and the two comparisons below then fail
        // with empty values instead of ending the test program.
        const QJsonObject stored = QJsonDocument::fromJson(readText(credentialFile()).toUtf8()).object();
        EXPECT_EQ(stored.value("tokens").toObject().value("refresh_token").toString(), QStringLiteral("road-refresh"));
        EXPECT_EQ(stored.value("user").toObject().value("email").toString(), googleAccount);
    }

    // The gear's settings on the Integrations section: its catalog, or null.
    IntegrationsCatalogWidget* openIntegrations()
    {
        // Needs an open editor, as its mode bar is used without a check. When the gear or the
        // settings do not appear the result is null, and the callers assert on that with the texts
        // then shown.
        ProjectEditorView* view = walk.editorView();
        // The gear is found by its character, the button's whole caption, so a new icon in the
        // mode bar has to be followed here.
        QAbstractButton* gear = road::buttonWithText(view->modeBar(), QString::fromUtf8("\u2699"));
        if (!gear)
            return nullptr;
        road::press(gear);
        OrvaneModalRoute* settings = nullptr;
        // The route is fetched anew on each poll and counts only once its section list exists,
        // since the list is used right after the wait.
        if (!waitFor([&] { return (settings = OrvaneModalRoute::topOf(&window)) && settings->findChild<QListWidget*>(); }))
            return nullptr;
        QListWidget* sections = settings->findChild<QListWidget*>();
        for (int row = 0; row < sections->count(); ++row)
            if (sections->item(row)->text().trimmed() == QLatin1String("Integrations")) {
                // The rectangle of a row is given in coordinates of the viewport, and a row
                // scrolled out of sight could not be hit, so the scrolling comes first.
                sections->scrollToItem(sections->item(row));
                // Item views take mouse events on their viewport, not on the list widget itself;
                // the rectangle is in the same coordinates.
                road::click(sections->viewport(), sections->visualItemRect(sections->item(row)).center());
            }
        IntegrationsCatalogWidget* catalog = nullptr;
        waitFor([&] { return (catalog = settings->findChild<IntegrationsCatalogWidget*>()) && catalog->isVisible(); });
        return catalog;
    }
    // The Firebase row's status and subtitle, as shown.
    static QString firebaseRow(IntegrationsCatalogWidget* catalog)
    {
        // A null catalog or a missing row gives an empty text, so callers can poll this while the
        // settings are still being built.
        QWidget* row = catalog ? catalog->findChild<QWidget*>(QStringLiteral("IntegrationRow_google")) : nullptr;
        if (!row)
            return {};
        QStringList texts;
        // The status comes first, so callers can test it with startsWith: "Connected" does not
        // match a row that begins with "Not connected", as contains might if letter case were
        // ignored.
        for (const char* name : {"IntegrationStatusText", "IntegrationSubtitle"})
            if (auto* label = row->findChild<QLabel*>(QString::fromLatin1(name)))
                texts << label->text();
        return texts.join(QStringLiteral(" | "));
    }

    // The Firebase project the restart's first start makes in the Connect
    // Firebase dialog; the account lists it once it exists (the fake command
    // line's answers are fixed, so it is listed from the start).
    static inline const QByteArray madeProjectListed = ",{\"projectId\":\"road-made-app\",\"displayName\":\"Road Made\"}";

    FakeToolBin tools;
    // Its requests pile up over the whole test, so the checks select them by method and path and
    // not by position.
    RecordingHttpServer google;
    BrowserStandIn browser;
};

// The steps build on one another: what a later step needs is an ASSERT and ends the test, while
// findings that leave the road passable are EXPECTs, so that one run reports several of them.
TEST_F(FirebaseRoad, TheCommandLineSignsInThroughTheLoopbackPageAndTheAgentProvisionsAndDeploys)
{
    // Without buffering, the lines already printed are not lost when the process crashes or is
    // killed in a step that hangs.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    road::ScriptedModelServer model;
    // One entry for each request to the model: two tool calls, then the text that ends the turn.
    // Step 4 waits for the words "are ready" of that text and expects exactly three requests.
    // Firestore and Storage get different locations, so swapped arguments would show.
    ASSERT_TRUE(model.start(QJsonArray{
        QJsonObject{{"toolCalls", QJsonArray{QJsonObject{{"name", "orvane_firebase_services"},
                                                         {"arguments", QJsonObject{{"services", QJsonArray{"firestore", "storage"}},
                                                                                   {"firestoreLocation", "eur3"},
                                                                                   {"storageLocation", "europe-west1"}}}}}}},
        QJsonObject{{"toolCalls", QJsonArray{QJsonObject{{"name", "orvane_firebase_deploy"},
                                                         {"arguments", QJsonObject{{"deploy", "deployFirestoreRulesAndIndexes"}}}}}}},
        QJsonObject{{"text", "Firestore and Storage are ready, and the Firestore rules are deployed."}},
    })) << "the scripted model server did not start";
    // Set before the walk starts the program, so that its first model request already goes to the
    // scripted server.
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelEndpointBaseUrl), model.baseUrl());
    AppSettings::instance().set(QString::fromLatin1(SettingKey::modelApiKey), QStringLiteral("road-model-key"));

    // Declared outside the blocks because steps 2 and 3 share it. The test does not own it, and
    // does not touch it after the click on Connect.
    FirebaseSetupDialogWidget* dialog = nullptr;
    {
        // The trace lasts until the end of its block, which is why each step has braces of its
        // own: a failure then names just one step.
        SCOPED_TRACE("step 1: a new account's Flutter app reaches the create screen's Firebase step");
        // The walk's methods return a text that says what went wrong, so comparing with QString()
        // both checks the step and prints the reason.
        ASSERT_EQ(walk.start(), QString());
        ASSERT_EQ(walk.signInNewUser(newAddress(QStringLiteral("ada")), QStringLiteral("Ada Lovelace")), QString());
        QString found;
        dialog = walk.flutterProjectToFirebaseStep(QStringLiteral("Road Fire App"), found);
        ASSERT_NE(dialog, nullptr) << found.toStdString();
    }

    {
        SCOPED_TRACE("step 2: nobody signed in, the step signs the command line in through the loopback page");
        // Both conditions are needed: being signed in does not say that the dialog has finished
        // its work, and step 3 presses a choice in it right away.
        ASSERT_TRUE(waitFor([&] { return dialog->isSignedIn() && !dialog->isConnecting(); }))
            << "not signed in; shown: " << shownTexts().toStdString() << "; Google was asked: "
            << googleCalls().join(u',').toStdString();
        expectSignedInThroughTheLoopbackPage();
        // A failed ASSERT inside the helper has returned only from the helper; without this the
        // road would go on after a failed sign-in.
        if (HasFatalFailure())
            return;
        // Asked through the program's own helper, so the credential file has to satisfy a reader
        // as well as hold the right values.
        EXPECT_TRUE(runTask(FirebaseCliHelper::isLoggedIn())) << "the command line does not see the sign-in: " << cliLog();
    }

    // The uid of the app's project in the program, not the id of the Firebase project; the link
    // document is stored under it.
    QString appProjectId;
    {
        SCOPED_TRACE("step 3: Use existing lists the account's project; Connect links it and the editor opens");
        auto* existing = dialog->findChild<OrvaneOptionChip*>(QStringLiteral("firebaseUseExisting"));
        ASSERT_NE(existing, nullptr);
        road::press(existing);
        // Exactly one entry, as the fake lists a single project when no phase is set. The button
        // is part of the condition because it is clicked next.
        ASSERT_TRUE(waitFor([&] {
            return dialog->projectList()->isVisible() && dialog->projectList()->count() == 1 && dialog->mainButton()->isEnabled();
        })) << "the account's project is not listed; shown: " << shownTexts().toStdString() << "; " << cliLog();
        EXPECT_EQ(dialog->projectList()->currentText(), QStringLiteral("Road Fire (road-fire)"));
        EXPECT_EQ(dialog->mainButton()->text(), QStringLiteral("Connect"));
        road::click(dialog->mainButton());
        // Three times the usual limit, since Connect runs two deploys and FlutterFire, each a
        // process of its own.
        ASSERT_TRUE(waitFor([&] { return walk.top<ProjectEditorView>() != nullptr; }, true, 3 * stepLimitMs))
            << "the editor did not open after the Firebase step; pages: " << walk.pages().join(u',').toStdString()
            << "; shown: " << shownTexts().toStdString() << "; " << cliLog();
        const auto& project = appContainer().read(projectController).selectedProject();
        ASSERT_TRUE(project.has_value());
        appProjectId = project->uid;

        // The link is read back from the store, so it has to be saved and not merely shown in the
        // dialog.
        const auto link = runTask(CRUDFirestore::getDocument(FirebaseConfigModel::collectionFor(appProjectId),
                                                             FirebaseConfigModel::documentId));
        ASSERT_TRUE(link.has_value()) << "no link document";
        EXPECT_EQ(link->value(QStringLiteral("firebaseProjectId")).toString(), firebaseProject);
        EXPECT_TRUE(link->value(QStringLiteral("isConnected")).toBool());
        const QStringList calls = cliCalls();
        // On a list, contains() compares whole entries: the logged line must match in full, with
        // the same arguments in the same order.
        EXPECT_TRUE(calls.contains(QStringLiteral("deploy --only auth --project road-fire"))) << cliLog();
        EXPECT_TRUE(calls.contains(QStringLiteral("deploy --only remoteconfig --project road-fire"))) << cliLog();
        const QString flutterfire = readText(shared() + QStringLiteral("/flutterfire.log"));
        EXPECT_TRUE(flutterfire.startsWith(QStringLiteral("configure ")) && flutterfire.contains(QStringLiteral("--project=road-fire")))
            << "FlutterFire was asked: " << flutterfire.toStdString();
    }

    {
        SCOPED_TRACE("step 4: a turn's agent provisions Firestore and Storage and deploys the Firestore rules and indexes");
        // The deploys of step 3 are already in the log; from this mark on only the calls of the
        // turn are counted.
        const qsizetype before = cliCalls().size();
        ASSERT_EQ(walk.sendPromptInNewChat(QStringLiteral("Give the app a database and file storage, then deploy the rules.")),
                  QString());
        ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
        // An idle assistant alone would not do, since none is busy before a turn begins either.
        // The words of the last scripted answer show that the turn got to its end.
        ASSERT_TRUE(waitFor([&] { return !assistant.anyTurnBusy() && road::transcript().contains(QStringLiteral("are ready")); }))
            << "the turn did not finish; model requests: " << model.requests().toStdString()
            << "; messages: " << road::transcript().toStdString();
        const QJsonArray seen = QJsonDocument::fromJson(model.requests().toUtf8()).array();
        // One request with the prompt and one after each of the two tool results. The ASSERT also
        // keeps the indexes below within the array.
        ASSERT_EQ(seen.size(), 3) << model.requests().toStdString();
        // Request 0 carries the prompt and has no tool result to check. Request 1 brings the
        // answer of the services tool, request 2 that of the deploy tool.
        for (int step : {1, 2}) {
            const QJsonObject answer =
                QJsonDocument::fromJson(seen.at(step).toObject().value("lastToolResult").toString().toUtf8()).object();
            EXPECT_TRUE(answer.value("success").toBool()) << "tool answer " << step << ": "
                                                         << seen.at(step).toObject().value("lastToolResult").toString().toStdString();
        }

        const QStringList calls = cliCalls().mid(before);
        // The log joins arguments with spaces, so "(default)", the id of Firestore's default
        // database, stands there without quotes. The location is the one from the model's tool
        // call.
        for (const QString& expected : {QStringLiteral("firestore:databases:create (default) --location eur3 --project road-fire"),
                                        QStringLiteral("deploy --only firestore:rules --project road-fire"),
                                        QStringLiteral("deploy --only storage --project road-fire"),
                                        QStringLiteral("deploy --only firestore:indexes --project road-fire")})
            EXPECT_TRUE(calls.contains(expected)) << "the command line was not asked: " << expected.toStdString() << "\n"
                                                  << calls.join(u'\n').toStdString();
        // The provisioning deploys the Firestore rules once, the deploy action again.
        EXPECT_EQ(calls.count(QStringLiteral("deploy --only firestore:rules --project road-fire")), 2) << calls.join(u'\n').toStdString();

        // The default bucket was made in the asked region, with the signed-in account's token.
        const QString created = QStringLiteral("/v1alpha/projects/road-fire/defaultBucket");
        // The checks inside the loop say nothing when no request matches; this flag turns that
        // case into a failure.
        bool made = false;
        for (const auto& request : google.requests())
            if (request.method == QLatin1String("POST") && request.encodedPath == created) {
                made = true;
                EXPECT_EQ(request.header("Authorization"), "Bearer road-access");
                EXPECT_EQ(QJsonDocument::fromJson(request.body).object().value("location").toString(),
                          QStringLiteral("europe-west1"));
            }
        EXPECT_TRUE(made) << "no default bucket was made; Google was asked: " << googleCalls().join(u',').toStdString();

        const QDir root(projectRoot());
        // This condition lets only signed-in users through, so the file must hold real rules and
        // not just exist.
        EXPECT_TRUE(readText(root.filePath(QStringLiteral("firestore.rules"))).contains(QStringLiteral("request.auth != null")));
        EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("storage.rules"))));
        // The Firebase command line finds the rules files through firebase.json, so the entries
        // must name the files just checked.
        const QJsonObject firebaseJson = QJsonDocument::fromJson(readText(root.filePath(QStringLiteral("firebase.json"))).toUtf8()).object();
        EXPECT_EQ(firebaseJson.value("firestore").toObject().value("rules").toString(), QStringLiteral("firestore.rules"));
        EXPECT_EQ(firebaseJson.value("storage").toObject().value("rules").toString(), QStringLiteral("storage.rules"));
        // The "default" entry of .firebaserc is the project the command line takes when a call
        // names none.
        EXPECT_EQ(QJsonDocument::fromJson(readText(root.filePath(QStringLiteral(".firebaserc"))).toUtf8())
                      .object().value("projects").toObject().value("default").toString(),
                  firebaseProject);
    }

    {
        SCOPED_TRACE("step 5: back on the dashboard, the account signs out");
        ASSERT_EQ(walk.backToDashboard(), QString());
        ASSERT_EQ(road::signOut(walk), QString());
    }
}

// Both starts use this name: ConnectPhase creates the project, and RestartPhase looks for its card
// on the dashboard.
const QString webProjectName = QStringLiteral("Road Linked Shop");
// The script prints this between single quotes, so an apostrophe in the text would end the shell
// string early.
const QString extensionMessage = QStringLiteral("Waved from the project");

// The first start: a web project connected to a new Firebase project from the
// integrations catalog; the project holds an extension of its own.
TEST_F(FirebaseRoad, ConnectPhase)
{
    // The starting test reads this output through a pipe, which the C library would otherwise
    // buffer in blocks; unbuffered, a start that hangs still shows how far it came.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    {
        SCOPED_TRACE("connect step 1: a new account's web project, with an extension of its own");
        ASSERT_EQ(walk.start(), QString());
        ASSERT_EQ(walk.signInNewUser(newAddress(QStringLiteral("grace")), QStringLiteral("Grace Hopper")), QString());
        ASSERT_EQ(walk.createWebProject(webProjectName), QString());
        // This phase only writes the extension and never runs its command; RestartPhase does that,
        // so the files have to survive the restart with the project.
        const QString folder = QDir(projectRoot()).filePath(QStringLiteral(".orvane/extensions/hello"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile manifest(folder + QStringLiteral("/orvane.extension.json"));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        // RestartPhase relies on these values: it waits for an extension with the id "hello" and
        // finds the command by its title.
        manifest.write(R"({"id": "hello", "contributes": {"commands": [{"id": "wave", "title": "Wave Hello", "script": "wave.sh"}]}})");
        manifest.close();
        QFile script(folder + QStringLiteral("/wave.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Run in its own folder, .orvane/extensions/hello, the script climbs three levels to the
        // project's root, where RestartPhase reads waved.txt. The >> adds one line for each run,
        // so the number of lines is the number of runs.
        script.write("echo '" + extensionMessage.toUtf8() + "'\necho \"$(pwd)\" >> ../../../waved.txt\n");
        script.close();
    }

    FirebaseSetupDialogWidget* dialog = nullptr;
    {
        SCOPED_TRACE("connect step 2: settings, Integrations: the Firebase row's Connect opens the Connect Firebase dialog");
        IntegrationsCatalogWidget* catalog = openIntegrations();
        ASSERT_NE(catalog, nullptr) << "no integrations catalog in the settings; shown: " << shownTexts().toStdString();
        ASSERT_TRUE(waitFor([&] { return firebaseRow(catalog).startsWith(QStringLiteral("Not connected")); }))
            << "the Firebase row: " << firebaseRow(catalog).toStdString();
        QPushButton* connectButton = nullptr;
        // The caption is compared whole, so a button such as "Disconnect" is not taken, and hidden
        // buttons are passed over because a click could not reach them.
        for (QPushButton* button : catalog->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Connect") && button->isVisible())
                connectButton = button;
        ASSERT_NE(connectButton, nullptr) << "the Firebase row has no Connect";
        road::click(connectButton);
        ASSERT_TRUE(waitFor([&] {
            // Looked up again on each poll, as the dialog need not exist yet when the click
            // returns; its button is asked only once the pointer is set.
            dialog = window.findChild<FirebaseSetupDialogWidget*>();
            return dialog && dialog->isVisible() && dialog->mainButton()->isVisible() && dialog->mainButton()->isEnabled();
        })) << "no Connect Firebase dialog; shown: " << shownTexts().toStdString();
        // The dialog has one main button whose caption follows its state: "Sign in" here,
        // "Connect" in step 4.
        EXPECT_EQ(dialog->mainButton()->text(), QStringLiteral("Sign in")) << "nobody is signed in yet";
    }

    {
        SCOPED_TRACE("connect step 3: Sign in signs the command line in through the loopback page");
        road::click(dialog->mainButton());
        // The name field belongs to the condition because step 4 types into it without a further
        // wait.
        ASSERT_TRUE(waitFor([&] { return dialog->isSignedIn() && dialog->nameField()->isVisible(); }))
            << "not signed in; shown: " << shownTexts().toStdString() << "; Google was asked: "
            << googleCalls().join(u',').toStdString();
        expectSignedInThroughTheLoopbackPage();
        if (HasFatalFailure())
            return;
    }

    {
        SCOPED_TRACE("connect step 4: Create new with a typed name and id; Connect makes and links the project");
        // No choice is pressed before this check: after the sign-in the dialog must already stand
        // on creating a project.
        EXPECT_EQ(dialog->mode(), FirebaseSetupDialogWidget::LinkMode::createNew);
        road::typeInto(dialog->nameField(), QStringLiteral("Road Made"));
        // The same id as in madeProjectListed: the fake's project list is fixed, so a project made
        // under another id would not be in it.
        road::typeInto(dialog->idField(), QStringLiteral("road-made-app"));
        ASSERT_TRUE(waitFor([&] { return dialog->mainButton()->isEnabled(); })) << shownTexts().toStdString();
        ASSERT_EQ(dialog->mainButton()->text(), QStringLiteral("Connect"));
        // The dialog may be deleted when it closes, and the plain pointer would then dangle.
        // QPointer turns null in that case, so the wait accepts a dialog that is gone as well as
        // one that is hidden.
        QPointer<FirebaseSetupDialogWidget> shown(dialog);
        road::click(dialog->mainButton());
        ASSERT_TRUE(waitFor([&] { return !shown || !shown->isVisible(); }, true, 3 * stepLimitMs))
            << "the dialog stays; shown: " << shownTexts().toStdString() << "; " << cliLog();
        const QStringList calls = cliCalls();
        // The display name is a single argument, but in the log its space looks like a separator.
        EXPECT_TRUE(calls.contains(QStringLiteral("projects:create road-made-app --display-name Road Made"))) << cliLog();
        EXPECT_TRUE(calls.contains(QStringLiteral("deploy --only remoteconfig --project road-made-app"))) << cliLog();
        const auto& project = appContainer().read(projectController).selectedProject();
        ASSERT_TRUE(project.has_value());
        const auto link = runTask(CRUDFirestore::getDocument(FirebaseConfigModel::collectionFor(project->uid),
                                                             FirebaseConfigModel::documentId));
        ASSERT_TRUE(link.has_value()) << "no link document";
        EXPECT_EQ(link->value(QStringLiteral("firebaseProjectId")).toString(), QStringLiteral("road-made-app"));
        EXPECT_EQ(link->value(QStringLiteral("firebaseProjectName")).toString(), QStringLiteral("Road Made"));
        EXPECT_TRUE(link->value(QStringLiteral("isConnected")).toBool());
    }
}

// The second start on the same home: the link is still there, the catalog
// says so, and the project's extension asks for trust once.
TEST_F(FirebaseRoad, RestartPhase)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    {
        SCOPED_TRACE("restart step 1: the program starts signed in and opens the project from its card");
        // Works because ConnectPhase ends without signing out and both starts use the same home.
        ASSERT_EQ(walk.startSignedIn(), QString());
        ASSERT_EQ(walk.openProjectCard({webProjectName, QStringLiteral("road_linked_shop")}), QString());
    }

    {
        SCOPED_TRACE("restart step 2: the integrations catalog shows the project connected to the Firebase project");
        IntegrationsCatalogWidget* catalog = openIntegrations();
        ASSERT_NE(catalog, nullptr) << "no integrations catalog in the settings; shown: " << shownTexts().toStdString();
        // The status alone would not show which project is linked; the name must be the one typed
        // in the first start.
        ASSERT_TRUE(waitFor([&] {
            const QString row = firebaseRow(catalog);
            return row.startsWith(QStringLiteral("Connected")) && row.contains(QStringLiteral("Road Made"));
        })) << "the Firebase row: " << firebaseRow(catalog).toStdString();
        OrvaneModalRoute* settings = OrvaneModalRoute::topOf(&window);
        // The key goes where a real keyboard would send it, to the focused widget, and to the
        // settings when nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : settings, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return OrvaneModalRoute::topOf(&window) == nullptr; })) << "the settings stay open";
    }

    // The script creates this file, so it does not exist before the first run; both rounds count
    // its lines.
    const QString waved = QDir(projectRoot()).filePath(QStringLiteral("waved.txt"));
    // The editor loads the project's extensions once it has opened the
    // folder; the palette lists the commands there are when it opens.
    ASSERT_TRUE(waitFor([] {
        for (const OrvaneExtensionManifest& extension : appContainer().read(orvaneExtensionHost).extensions())
            if (extension.id == QLatin1String("hello"))
                return true;
        return false;
    })) << "restart step 3: the project's extension was not loaded";
    // The two rounds differ only in the trust question: it must come in round 0 and stay away in
    // round 1.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "restart step 3: the palette runs the extension's command: trusted once, its line shown"
                                : "restart step 4: run again, nothing is asked and its line is shown again");
        QWidget* control = walk.editorView();
        // The focus may still be where the last dialog left it; the shortcut has to start from
        // inside the editor.
        control->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : control, Qt::Key_P,
                        Qt::ControlModifier | Qt::ShiftModifier);
        IdeCommandPaletteWidget* palette = nullptr;
        ASSERT_TRUE(waitFor([&] { return (palette = window.findChild<IdeCommandPaletteWidget*>()) && palette->isVisible(); }))
            << "Ctrl+Shift+P opened no palette";
        QLineEdit* query = palette->queryField()->lineEdit();
        ASSERT_TRUE(waitFor([&] { return query->hasFocus(); })) << "the palette's field has no focus";
        QTest::keyClicks(query, QStringLiteral("wave hello"));
        // Read right after the typing without a wait, so the palette has to filter while the keys
        // arrive. The list must not be empty for the at() below.
        ASSERT_FALSE(palette->results().isEmpty()) << "the palette lists no extension command";
        // Return runs the selected entry, so the selection is checked before the key is sent and
        // no other command can run by mistake.
        ASSERT_EQ(palette->results().at(palette->selectedIndex()).title, QStringLiteral("Wave Hello"));
        QTest::keyClick(query, Qt::Key_Return);
        if (round == 0) {
            QPushButton* trust = nullptr;
            ASSERT_TRUE(waitFor([&] {
                trust = window.findChild<QPushButton*>(QStringLiteral("orvane.dialogConfirm"));
                return trust && trust->isVisible();
            })) << "no trust question; shown: " << shownTexts().toStdString();
            // The file is missing until the script runs and then reads as empty, so any text here
            // means a run before the answer.
            EXPECT_TRUE(readText(waved).isEmpty()) << "the script ran before it was trusted";
            road::click(trust);
        }
        ASSERT_TRUE(waitFor([&] { return shownTexts().contains(extensionMessage); }))
            << "the script's line is not shown; shown: " << shownTexts().toStdString();
        // One line after round 0 and two after round 1; a higher count would mean that one Return
        // ran the script twice.
        EXPECT_EQ(readText(waved).count(u'\n'), round + 1) << "the script ran " << readText(waved).toStdString();
        // In round 0 this shows that the question closed after the answer, in round 1 that the
        // earlier answer still counts. A button that is hidden but not deleted is accepted.
        const QPushButton* asked = window.findChild<QPushButton*>(QStringLiteral("orvane.dialogConfirm"));
        EXPECT_TRUE(!asked || !asked->isVisible()) << "the trust question came again";
        // The snack bar goes before the next round looks for the line.
        ASSERT_TRUE(waitFor([&] { return !shownTexts().contains(extensionMessage); }))
            << "the script's line stays: " << shownTexts().toStdString();
    }
}

// One start of this program on `home`, in `phase`.
struct Start : road::ProgramStart {
    // The phase goes in twice: as the test to run and as the variable SetUp compares. If the two
    // did not agree, the chosen test would skip itself.
    Start(const QString& phase, const QString& home, const QString& folder)
        : ProgramStart(phase, home, folder,
                       phase == QLatin1String("connect") ? QStringLiteral("FirebaseRoad.ConnectPhase")
                                                         : QStringLiteral("FirebaseRoad.RestartPhase"),
                       {{QString::fromLatin1(phaseVariable), phase}, {QString::fromLatin1(folderVariable), folder}})
    {
    }
    // Runs to its end; empty when it passed, else its output.
    QString run()
    {
        if (!process.waitForStarted(stepLimitMs))
            return QStringLiteral("did not start");
        // The result is not needed here, as the state below tells a finished start from one that
        // ran out of time.
        process.waitForFinished(6 * stepLimitMs);
        const QString output = QString::fromUtf8(process.readAll());
        if (process.state() != QProcess::NotRunning)
            return QStringLiteral("did not end:\n") + output.right(8000);
        // The exit code is not enough: a start whose only test was skipped also ends with 0 but
        // reports "0 tests" as passed. The line with "1 test" proves that the phase really ran.
        if (process.exitCode() != 0 || !output.contains(QStringLiteral("[  PASSED  ] 1 test")))
            return output.right(12000);
        return {};
    }
};

// Uses no fixture: this process only starts the program twice, one after the other, and each start
// puts up its own fakes in SetUp.
TEST(FirebaseRoadRestart, AProjectConnectedFromTheCatalogStaysConnectedAfterARestartAndItsExtensionIsTrustedOnce)
{
    // Keeps a start from starting the program again in turn, should it ever run with a wider
    // selection of tests.
    if (!qEnvironmentVariableIsEmpty(phaseVariable))
        GTEST_SKIP() << "a start of the restart test";
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Both folders outlive the two starts, which is what makes the second a restart. They are
    // removed when the test returns, after the leftover processes below are gone.
    QTemporaryDir home;
    QTemporaryDir folder;
    ASSERT_TRUE(home.isValid() && folder.isValid());
    {
        // The block ends the life of this object before the second start is made, so the two never
        // share the home at the same time.
        Start connecting(QStringLiteral("connect"), home.path(), folder.path());
        const QString failed = connecting.run();
        // Without the project and the link of the first start the second has nothing to find, so a
        // failure ends the test here.
        ASSERT_EQ(failed, QString()) << "the first start failed:\n" << failed.toStdString();
    }
    {
        Start restarting(QStringLiteral("restart"), home.path(), folder.path());
        const QString failed = restarting.run();
        ASSERT_EQ(failed, QString()) << "the second start failed:\n" << failed.toStdString();
    }
    // As subreaper, this process inherits what the ended starts left running, such as tool
    // processes whose parent is gone. Each entry begins with the process id: "1234 node" gives
    // 1234.
    for (const QString& child : road::livingChildren())
        ::kill(pid_t(child.section(u' ', 0, 0).toLongLong()), SIGKILL);
    // A killed process stays in the process table until its parent collects it, which waitpid
    // does; without flags it waits until the child has really ended.
    for (const QString& child : road::livingChildren())
        ::waitpid(pid_t(child.section(u' ', 0, 0).toLongLong()), nullptr, 0);
}

} // namespace

#include "road_firebase_test.moc"
