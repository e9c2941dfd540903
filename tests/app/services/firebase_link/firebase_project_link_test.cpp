// Linking a user's project to a Firebase project: the connect and reconnect
// flows with their progress, the project creation retries, the link
// document, and where a project's linked Firebase project is found.

#include "firebase_link_fixture.h"

#include "controller/app_wiring/project_deletion_app_neighbours.h"
#include "infra/error/error_text.h"
#include "controller/dashboard_controller/project_deletion_neighbours.h"
#include "services/firebase/linked_firebase_projects.h"
#include "services/project/firebase_console_launcher_helper.h"
#include "services/project/linked_firebase_projects_of_setup.h"
#include "services/runtime/firebase_cli_projects.h"
#include "support/fake_clock.h"
#include "support/fake_tool_bin.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace firebase_link_test;

namespace {

using Steps = QList<std::pair<QString, double>>;

// The arguments of one connect run. The defaults describe a new project under an id that the log
// checks below repeat. Tests fill it by position, as in {false, name, id}, so the field order
// matters.
struct Connect {
    bool createNew = true;
    QString name = QStringLiteral("Shop App");
    QString id = QStringLiteral("orvane-shop-p10000-1234");
};

// Runs a connect; the failure's message, or none on success.
std::optional<QString> connect(const Connect& c, Steps* steps = nullptr, bool* gateDuring = nullptr)
{
    // A setup exception becomes the returned message. An exception of another type leaves this
    // helper and fails the test that called it.
    try {
        runTask(FirebaseProjectSetupHelper::connectProject(
            c.createNew, c.name, c.id, QStringLiteral("p1"),
            [&](const QString& message, double fraction) {
                // Both out parameters may be null. The callback captures by reference, which works
                // because runTask gives back the result before this function returns.
                if (steps)
                    steps->append({message, fraction});
                // Overwritten on every progress call, so the caller sees the gate's state at the
                // last reported step, not at the first.
                if (gateDuring)
                    *gateDuring = FirebaseProjectSetupProgressGate::isActive(QStringLiteral("p1"));
            },
            QStringLiteral("shop"), QStringLiteral("/work/shop")));
    } catch (const FirebaseProjectSetupException& error) {
        return error.message();
    }
    // None stands for success, which lets a test compare the whole outcome in one expectation.
    return std::nullopt;
}

// Creates the missing parent folders first, since opening a file for writing does not. WriteOnly
// also empties an existing file, so a second call for the same path replaces its content.
void writeLinkFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A fatal assertion in a helper returns from the helper alone; the calling test is marked
    // failed but runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class FirebaseLink : public FirebaseLinkFixture {};

// Runs the full path for a new project and checks it from three sides: the progress reported, the
// outside calls logged by the scripted doubles, and the link document left in the store.
TEST_F(FirebaseLink, ANewProjectIsCreatedWiredAndRecordedStepByStep)
{
    // The document starts out naming another project, disconnected and with app ids of its own, so
    // the checks at the end can tell replaced fields from kept ones.
    storeLink({{"firebaseProjectId", "old-one"}, {"isConnected", false}, {"appIds", QVariantMap{{"a", "b"}}}});
    Steps steps;
    bool gateDuring = false;
    EXPECT_EQ(connect({}, &steps, &gateDuring), std::nullopt);
    // The fractions are compared as exact doubles and in order. A step that is added, moved or
    // reworded has to be changed here too.
    EXPECT_EQ(steps, (Steps{{"Starting Firebase setup…", 0.05},
                            {"Creating Firebase project…", 0.12},
                            {"Waiting for project provisioning…", 0.28},
                            {"Linking FlutterFire…", 0.42},
                            {"Enabling sign-in providers…", 0.52},
                            {"Preparing Remote Config…", 0.62},
                            {"Deploying Remote Config…", 0.78},
                            {"Saving connection prefs…", 0.86},
                            {"Saving connection…", 0.92},
                            {"Firebase connected", 1.0}}));
    // The last step reported is the one at 1.0, so the gate is still held while "Firebase
    // connected" is announced and is released after it.
    EXPECT_TRUE(gateDuring);
    EXPECT_FALSE(FirebaseProjectSetupProgressGate::isActive(QStringLiteral("p1")));
    // Pending events run before the log is read, so work that the connect leaves queued is counted
    // as well.
    drainEvents();
    EXPECT_TRUE(log.has("flutterfire orvane-shop-p10000-1234 Shop App,shop"));
    EXPECT_TRUE(log.has("deployAuth orvane-shop-p10000-1234 dev@example.com"));
    EXPECT_TRUE(log.has("apple orvane-shop-p10000-1234 com.example.shop.ios")); // iOS is among the platforms
    EXPECT_TRUE(log.has("deployRemoteConfig orvane-shop-p10000-1234"));
    EXPECT_TRUE(log.has("cloudSave p1"));
    EXPECT_TRUE(log.has("bindingSync p1 orvane-shop-p10000-1234"));
    const QVariantMap link = storedLink();
    EXPECT_EQ(link.value("firebaseProjectId"), QVariant("orvane-shop-p10000-1234"));
    EXPECT_EQ(link.value("firebaseProjectName"), QVariant("Shop App"));
    EXPECT_EQ(link.value("isConnected"), QVariant(true));
    EXPECT_EQ(link.value("remoteConfigSeeded"), QVariant(true));
    // The app ids belonged to old-one. Linking a different project empties the map instead of
    // carrying them over.
    EXPECT_EQ(link.value("appIds"), QVariant(QVariantMap()));
    // The time itself depends on the clock, so the type alone is checked: the store holds a
    // date-time value, not text.
    EXPECT_EQ(link.value("updatedAt").typeId(), QMetaType::QDateTime);
}

// The same stored id takes two routes here, and createNew decides between them: a short refresh
// when it is false, the ten-step connect when it is true.
TEST_F(FirebaseLink, TheRecordedProjectIsOnlyRefreshedUnlessANewOneIsAskedFor)
{
    // remoteConfigSeeded starts as false so that the refresh can be shown to leave it alone and
    // the full connect to set it.
    storeLink({{"firebaseProjectId", "shop-live"},
               {"firebaseProjectName", "Shop Live"},
               {"isConnected", true},
               {"remoteConfigSeeded", false}});
    Steps steps;
    // The id is padded with spaces and still matches the stored shop-live, so it is trimmed before
    // the comparison.
    EXPECT_EQ(connect({false, QStringLiteral(" "), QStringLiteral(" shop-live ")}, &steps), std::nullopt);
    // Four steps instead of ten: the refresh goes from 0.12 straight to 0.72, because nothing is
    // created, wired or deployed.
    EXPECT_EQ(steps, (Steps{{"Starting Firebase setup…", 0.05},
                            {"Refreshing Firebase connection…", 0.12},
                            {"Saving connection…", 0.72},
                            {"Firebase connected", 1.0}}));
    // The refresh does not even ask for the sign-in state, so a recorded link can be refreshed
    // while signed out.
    EXPECT_FALSE(log.has("isLoggedIn"));
    EXPECT_FALSE(log.has("flutterfire"));
    // The folder is still pinned to the project, under the trimmed id.
    EXPECT_TRUE(log.has("pin shop-live /work/shop"));
    QVariantMap link = storedLink();
    EXPECT_EQ(link.value("firebaseProjectName"), QVariant("Shop Live")); // a blank name keeps the stored one
    EXPECT_EQ(link.value("remoteConfigSeeded"), QVariant(false));

    // Asking for a new project runs the whole connect, even for that id.
    tools->existing = {QStringLiteral("shop-live")};
    // The callback appends, so without clearing, the second run would be counted on top of the
    // first four steps.
    steps.clear();
    EXPECT_EQ(connect({true, QStringLiteral("Shop"), QStringLiteral("shop-live")}, &steps), std::nullopt);
    // The count is enough to tell the routes apart, as the texts of the ten steps are checked in
    // the test above.
    EXPECT_EQ(steps.size(), 10);
    // The log was not cleared, but the check above found no such entry after the refresh, so this
    // one comes from the second run.
    EXPECT_TRUE(log.has("isLoggedIn"));
    EXPECT_EQ(storedLink().value("remoteConfigSeeded"), QVariant(true));
}

// Each row breaks one stage of the connect, from the sign-in check to the Remote Config
// deployment, and expects that stage's message, a free gate and an untouched link.
TEST_F(FirebaseLink, AFailedConnectSaysWhyReleasesTheGateAndLeavesTheLinkAsItWas)
{
    struct Row {
        const char* name;
        // Changes the fresh doubles for this row. It gets both, because some failures come from
        // the command line tools and others from the app's own deployments.
        std::function<void(ScriptedTools&, ScriptedApp&)> arrange;
        bool createNew;
        QString message;
    };
    // Two kinds of message are covered for failing commands: a permission error is turned into a
    // sentence for the user, while an output that is not recognised, such as "boom", is passed on
    // as it is.
    const QList<Row> rows{
        {"signed out", [](ScriptedTools& t, ScriptedApp&) { t.loggedIn = false; }, true,
         FirebaseProjectSetupHelper::signInFirstText},
        {"not on the account", [](ScriptedTools&, ScriptedApp&) {}, false,
         "Firebase project \"orvane-shop-p10000-1234\" was not found on your account."},
        {"never visible", [](ScriptedTools& t, ScriptedApp&) { t.waitFailure = FirebaseCliProjects::notVisibleText("x"); },
         true, FirebaseCliProjects::notVisibleText("x")},
        {"no e-mail", [](ScriptedTools& t, ScriptedApp&) { t.email = QStringLiteral(""); }, true,
         FirebaseProjectSetupHelper::noAccountEmailText},
        {"FlutterFire fails",
         [](ScriptedTools&, ScriptedApp& a) { a.flutterFire = {1, QString(), "Error: permission denied"}; }, true,
         "Your Google account does not have permission to change this Firebase project."},
        {"Remote Config fails", [](ScriptedTools&, ScriptedApp& a) { a.remoteDeploy = {2, "boom", QString()}; }, true,
         "boom"},
    };
    // The stored id differs from the one the rows connect, so no row can end in the short refresh.
    // Stored once, it also has to survive all the rows.
    storeLink({{"firebaseProjectId", "before"}, {"isConnected", false}});
    for (const Row& row : rows) {
        // Names the row in a failure's output, as the expectations below share the same source
        // lines for every row.
        SCOPED_TRACE(row.name);
        *tools = ScriptedTools(log);
        *app = ScriptedApp(log);
        // Runs after both doubles are replaced by new ones. Otherwise loggedIn = false from the
        // first row would still hold and hide the failures that later rows are about.
        row.arrange(*tools, *app);
        Connect c;
        c.createNew = row.createNew;
        EXPECT_EQ(connect(c), std::optional<QString>(row.message));
        // The gate has to be freed on the exception path too, not just after the last step.
        EXPECT_FALSE(FirebaseProjectSetupProgressGate::isActive(QStringLiteral("p1")));
        // The link is saved after the Remote Config deployment, so even the row that fails latest
        // leaves "before" in place.
        EXPECT_EQ(storedLink().value("firebaseProjectId"), QVariant("before"));
    }
    // A duplicate redirect of the sign-in providers is no failure.
    *tools = ScriptedTools(log);
    *app = ScriptedApp(log);
    // The command exits with 1 here, yet the connect goes on: this particular error text is
    // tolerated, where the nonzero exits in the rows above end the connect.
    app->authDeploy = {1, QString(), "duplicate redirect"};
    EXPECT_EQ(connect({}), std::nullopt);
}

// A clash over an id has two meanings. If the id is among the account's own projects the creation
// counts as done; otherwise another id is tried, up to three creates in all.
TEST_F(FirebaseLink, CreationTakesATakenIdOfTheAccountAndGivesUpAfterThreeClashes)
{
    const FirebaseCliResult taken{1, QString(), "Error: project id is already taken"};
    // The id is taken by the user's own project: created.
    tools->creates = {taken};
    // The create is refused, but the id is found in the account's list, so the connect carries on
    // with it as if it had just been created.
    tools->existing = {QStringLiteral("orvane-shop-p10000-1234")};
    EXPECT_EQ(connect({}), std::nullopt);

    // Three clashes with somebody else's projects: three creates, then the message.
    log.calls.clear();
    // With the account's list empty, the same refusal now means that the id belongs to somebody
    // else.
    tools->existing.clear();
    // One scripted refusal for each attempt, so the run ends by reaching its limit and not by a
    // create that succeeds.
    tools->creates = {taken, taken, taken};
    EXPECT_EQ(connect({}), std::optional<QString>(FirebaseProjectSetupHelper::uniqueIdText));
    // Collects the ids in the order they were tried. Section 1 of a logged call is its second
    // word, which follows "create".
    QStringList creates;
    for (const QString& call : log.calls)
        if (call.startsWith(QStringLiteral("create ")))
            creates << call.section(QLatin1Char(' '), 1, 1);
    // Fatal, because the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(creates.size(), 3);
    EXPECT_EQ(creates[0], "orvane-shop-p10000-1234");
    // The retries use derived ids, with the project id and a counter from zero as the seed: p1-0,
    // then p1-1. As the derivation is repeatable, the expected ids can be computed here.
    EXPECT_EQ(creates[1], FirebaseProjectSetupHelper::deriveFirebaseProjectId("Shop App", "p1-0"));
    EXPECT_EQ(creates[2], FirebaseProjectSetupHelper::deriveFirebaseProjectId("Shop App", "p1-1"));

    // A refusal for lack of sign-in asks to sign in; another says the CLI's error.
    tools->creates = {{1, QString(), "Error: Failed to authenticate, have you run firebase login?"}};
    // The sign-in check has passed by now, so this covers a sign-in that turns out to be invalid
    // at the create itself.
    EXPECT_EQ(connect({}), std::optional<QString>(FirebaseProjectSetupHelper::signInFirstText));
}

// An id has the form orvane-name-tail. The tail is six characters from the seed and four digits,
// and a long name is cut so that the tail survives whole.
TEST(FirebaseProjectId, IsDerivedFromTheNameAndSeedAndKeepsTheSeedWhenCut)
{
    // Segments are lower-case letters and digits joined by single hyphens, so a cut that left a
    // hyphen at the end of the name would show up here as a double one.
    const QRegularExpression shape(QStringLiteral("^orvane-[a-z0-9]+(-[a-z0-9]+)*-[a-z0-9]{6}[0-9]{4}$"));
    struct Row {
        QString name;
        QString seed;
        QString start;
    };
    // The seed AB-12 keeps just its 12 and is filled with zeros to 120000. A name without usable
    // characters becomes app. "abcdefghijk-lm" is cut to "abcdefghijk", without the hyphen at the
    // cut.
    for (const Row& row : {Row{"My App!", "AB-12", "orvane-my-app-120000"}, Row{"", "p1", "orvane-app-p10000"},
                           Row{"!!!", "p1", "orvane-app-p10000"},
                           Row{"A very long name for a shop", "seed42", "orvane-a-very-long-seed42"},
                           Row{"abcdefghijk-lm", "s", "orvane-abcdefghijk-s00000"}}) {
        SCOPED_TRACE(row.name.toStdString());
        const QString id = FirebaseProjectSetupHelper::deriveFirebaseProjectId(row.name, row.seed);
        EXPECT_TRUE(id.startsWith(row.start)) << id.toStdString();
        // The prefix takes 7 characters, the tail 10 and the hyphen before it 1, which leaves 12
        // of the 30 for the name.
        EXPECT_LE(id.size(), 30);
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        // The four digits are derived as well, not random: the same name and seed give the same id
        // again.
        EXPECT_EQ(id, FirebaseProjectSetupHelper::deriveFirebaseProjectId(row.name, row.seed));
    }
    // Two seeds that differ only past the sixth character still give two ids.
    EXPECT_NE(FirebaseProjectSetupHelper::deriveFirebaseProjectId("A very long name for a shop", "project-1"),
              FirebaseProjectSetupHelper::deriveFirebaseProjectId("A very long name for a shop", "project-2"));
}

// The files are written from the weakest source to the strongest, so each valid one has to take
// over from the one before it. The stored document then outranks them all.
TEST_F(FirebaseLink, TheLinkedProjectComesFromTheDocumentThenTheProjectsOwnFiles)
{
    QTemporaryDir folder;
    const QString root = folder.path();
    writeLinkFile(root + "/lib/firebase_options.dart", "static const web = FirebaseOptions(projectId: 'from-dart');");
    EXPECT_EQ(FirebaseProjectSetupHelper::readLocalFirebaseProjectId(root), std::optional<QString>("from-dart"));
    // The id inside the file is padded with spaces and comes back trimmed.
    writeLinkFile(root + "/android/app/google-services.json", R"({"project_info": {"project_id": " from-android "}})");
    EXPECT_EQ(FirebaseProjectSetupHelper::readLocalFirebaseProjectId(root), std::optional<QString>("from-android"));
    // A file that cannot be parsed is passed over and the next source is used; it does not end the
    // search or raise an error.
    writeLinkFile(root + "/.firebaserc", "{ not json");
    EXPECT_EQ(FirebaseProjectSetupHelper::readLocalFirebaseProjectId(root), std::optional<QString>("from-android"));
    writeLinkFile(root + "/.firebaserc", R"({"projects": {"default": "from-rc"}})");
    EXPECT_EQ(FirebaseProjectSetupHelper::readLocalFirebaseProjectId(root), std::optional<QString>("from-rc"));
    // A folder that does not exist gives none, like one without Firebase files.
    EXPECT_EQ(FirebaseProjectSetupHelper::readLocalFirebaseProjectId(root + "/missing"), std::nullopt);

    // No document is stored for p1 yet, so the result comes from .firebaserc and carries no name.
    EXPECT_EQ(runTask(FirebaseProjectSetupHelper::resolveLinkedFirebaseProject(root, "p1")),
              FirebaseLinkedProjectInfo::of("from-rc"));
    // A disconnected document still names its project, which wins.
    storeLink({{"firebaseProjectId", " shop-live "}, {"firebaseProjectName", "Shop"}, {"isConnected", false}});
    EXPECT_EQ(runTask(FirebaseProjectSetupHelper::resolveLinkedFirebaseProject(root, "p1")),
              FirebaseLinkedProjectInfo::of("shop-live", "Shop"));
    // Finding the project and being connected are separate questions: the document above still
    // yields shop-live but does not count as connected.
    EXPECT_FALSE(runTask(FirebaseProjectSetupHelper::isFirebaseConnected("p1")));

    // The program's own wiring reads the same link: the account deletion
    // dialog and project deletion.
    const std::optional<FirebaseProjectLink> link = runTask(applicationLinkedFirebaseProjects()->loadConfig("p1"));
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->connected);
    // The loaded link keeps the id exactly as stored, spaces included. Trimming happens on
    // resolving, as the project deletion check below shows.
    EXPECT_EQ(link->firebaseProjectId, " shop-live ");
    EXPECT_EQ(runTask(applicationProjectDeletionNeighbours().firebase->resolveLinkedFirebaseProject(root, "p1")),
              std::optional<QString>("shop-live"));
}

// Disconnecting switches off the connection flag and removes the folder's binding, but keeps the
// rest of the document.
TEST_F(FirebaseLink, DisconnectKeepsWhatIsKnownAndDeleteNeedsASignIn)
{
    storeLink({{"firebaseProjectId", "shop-live"},
               {"firebaseProjectName", "Shop"},
               {"isConnected", true},
               {"remoteConfigSeeded", true},
               {"appIds", QVariantMap{{"android", "1:2"}}}});
    runTask(FirebaseProjectSetupHelper::disconnectFromApp("p1", QStringLiteral("/work/shop")));
    const QVariantMap link = storedLink();
    EXPECT_EQ(link.value("isConnected"), QVariant(false));
    EXPECT_EQ(link.value("firebaseProjectId"), QVariant("shop-live"));
    EXPECT_EQ(link.value("remoteConfigSeeded"), QVariant(true));
    EXPECT_EQ(link.value("appIds"), QVariant(QVariantMap{{"android", "1:2"}}));
    EXPECT_TRUE(log.has("removeBinding /work/shop"));

    // A blank id returns at once: not even the sign-in state is asked for.
    runTask(FirebaseProjectSetupHelper::deleteLinkedFirebaseProject("  "));
    EXPECT_FALSE(log.has("authState"));
    // An account that needs to sign in again is refused with an exception, before the delete
    // command is reached.
    tools->state = FirebaseCliAuthState::needsReauth;
    EXPECT_THROW(runTask(FirebaseProjectSetupHelper::deleteLinkedFirebaseProject("shop-live")),
                 FirebaseProjectSetupException);
    EXPECT_FALSE(log.has("delete "));
    tools->state = FirebaseCliAuthState::authenticated;
    // Signed in again, the same call goes through, and the padded id reaches the command trimmed.
    runTask(FirebaseProjectSetupHelper::deleteLinkedFirebaseProject(" shop-live "));
    EXPECT_TRUE(log.has("delete shop-live"));
}

TEST_F(FirebaseLink, TheConsoleOpensOnTheLinkedProjectOrItsHomePage)
{
    QList<QUrl> opened;
    // The opener replaces the real browser call for the whole process. It refers to the local
    // list, so it must be taken out again before the test ends.
    FirebaseConsoleLauncherHelper::setOpenerForTesting([&](const QUrl& url) {
        opened << url;
        return true;
    });
    // Nothing is linked yet, so the home page is opened. The result is what the opener returned.
    EXPECT_TRUE(runTask(FirebaseConsoleLauncherHelper::openConsole(QStringLiteral("p1"))));
    storeLink({{"firebaseProjectId", "shop-live"}, {"isConnected", true}});
    runTask(FirebaseConsoleLauncherHelper::openConsole(QStringLiteral("p1")));
    // Without a project id the home page is opened, although p1 is linked by now.
    runTask(FirebaseConsoleLauncherHelper::openConsole(std::nullopt));
    FirebaseConsoleLauncherHelper::setOpenerForTesting(nullptr);
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://console.firebase.google.com/"),
                                   QUrl("https://console.firebase.google.com/project/shop-live/overview"),
                                   QUrl("https://console.firebase.google.com/")}));
}

// Covers the parser on its own first, then the same listing read from a command, where errors are
// handled differently.
TEST(FirebaseCliProjectList, KeepsEachIdOnceNamesBlankOnesByIdAndSortsByName)
{
    // Five entries give three projects: the one without an id is dropped, and the second zeta
    // loses to the first, so "Again" never appears.
    const QList<FirebaseProjectSummary> projects = FirebaseCliProjects::parseProjectList(R"({"result": [
        {"projectId": "zeta", "displayName": "Zeta"},
        {"displayName": "No id"},
        {"projectId": "alpha-1", "displayName": "  "},
        {"projectId": "zeta", "displayName": "Again"},
        {"projectId": "beta", "displayName": "Beta"}]})");
    QStringList texts;
    for (const FirebaseProjectSummary& project : projects)
        texts << project.text();
    // The order is case-sensitive: Beta and Zeta come before alpha-1, whose blank name was
    // replaced by its id.
    EXPECT_EQ(texts, (QStringList{"Beta (beta)", "Zeta (zeta)", "alpha-1 (alpha-1)"}));
    // An object without a result list is an empty listing, whereas a document that is not an
    // object raises an exception.
    EXPECT_TRUE(FirebaseCliProjects::parseProjectList("{}").isEmpty());
    EXPECT_THROW(FirebaseCliProjects::parseProjectList("[1]"), std::exception);

    // Through the command line: a failed or unreadable listing is empty.
    FakeToolBin bin;
    QTemporaryDir installed;
    const QString cli = installed.filePath(QStringLiteral("firebase"));
    QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/bin/firebase"), cli);
    // The copy needs the owner's execute permission, or it could not be started as a program.
    QFile::setPermissions(cli, QFile::permissions(cli) | QFileDevice::ExeOwner);
    // The command is looked up in this temporary folder. The setting outlives the test unless it
    // is reset, and the folder does not.
    FirebaseCliHelper::setInstallFoldersForTesting(QStringList{installed.path()});
    bin.setEnv("FAKE_FIREBASE_STDOUT", R"({"result": [{"projectId": "shop-live"}]})");
    EXPECT_TRUE(runTask(FirebaseCliProjects::projectExists("shop-live")));
    // The parser would throw on this text; listProjects turns it into an empty list.
    bin.setEnv("FAKE_FIREBASE_STDOUT", "not json");
    EXPECT_TRUE(runTask(FirebaseCliProjects::listProjects()).isEmpty());
    // A valid listing again, so that the exit code set next is the sole reason for the project not
    // being found.
    bin.setEnv("FAKE_FIREBASE_STDOUT", R"({"result": [{"projectId": "shop-live"}]})");
    bin.setEnv("FAKE_FIREBASE_EXIT", "1");
    EXPECT_FALSE(runTask(FirebaseCliProjects::projectExists("shop-live")));
    FirebaseCliHelper::setInstallFoldersForTesting(std::nullopt);
}

// Measures the polling on a fake clock, so the ninety seconds pass without real waiting.
TEST(FirebaseCliProjectWait, PollsAtOnceThenEveryThreeSecondsForNinetySeconds)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    QList<qint64> polls;
    // Kept in a named variable because a coroutine lambda reads its captures from the lambda
    // object, which has to live until the wait is over.
    const auto never = [&](QString) -> QCoro::Task<bool> {
        polls << clock.monotonicMs();
        co_return false;
    };
    std::optional<QString> failure;
    bool done = false;
    // The wait is wrapped in a coroutine so that the test can start it, get control back at its
    // first suspension and then move the clock itself.
    auto waiting = [&]() -> QCoro::Task<void> {
        try {
            auto waiting = FirebaseCliProjects::waitForProject("shop", never);
            co_await waiting;
        } catch (const FirebaseProjectNotVisible& error) {
            failure = ErrorText::of(error);
        }
        done = true;
    };
    auto task = waiting();
    // The first poll has run before the call returned. The fallback of -1 makes a missing poll
    // fail the assertion below instead of reading past the end of an empty list.
    const qint64 start = polls.value(0, -1);
    ASSERT_EQ(start, clock.monotonicMs());
    clock.advance(std::chrono::seconds(90));
    ASSERT_TRUE(done);
    // Polls fall at 0, 3, 6 and so on up to 87 seconds, which makes 30. At 90 the wait gives up
    // without asking again.
    EXPECT_EQ(polls.size(), 30);
    // 29 gaps of 3000 ms lie between the first poll and the last.
    EXPECT_EQ(polls.last() - start, 87000);
    EXPECT_EQ(failure, FirebaseCliProjects::notVisibleText("shop"));

    // A project that shows up ends the wait at that poll.
    polls.clear();
    int asked = 0;
    // Answers no twice and yes at the third call, which comes 6 seconds after the first.
    const auto third = [&](QString) -> QCoro::Task<bool> { co_return ++asked == 3; };
    done = false;
    auto waitingForThird = [&]() -> QCoro::Task<void> {
        auto waiting = FirebaseCliProjects::waitForProject("shop", third);
        co_await waiting;
        done = true;
    };
    auto second = waitingForThird();
    // Six seconds cover the polls at 0, 3 and 6, so the wait ends here, long before its limit.
    clock.advance(std::chrono::seconds(6));
    EXPECT_TRUE(done);
    EXPECT_EQ(asked, 3);
}
