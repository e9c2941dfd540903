// The named Firebase deploy actions over a fake Firebase command line: the
// names, what each runs, the failure texts, the agent's refusal of open rules
// and the analytics events of a run.

#include "services/ide/firebase_deploy_actions_helper.h"

#include "orvane/platform/firebase/analytics.h"
#include "orvane/platform/plugin_registry.h"
#include "support/coro_test.h"
#include "support/firebase_cli_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Action = FirebaseDeployAction;

// Stands in for the analytics service and keeps each logged event as "name:kind", in the order of
// logging. The other calls finish at once and leave no trace, so the tests see events alone.
class RecordingAnalytics final : public orvane::platform::firebase::Analytics {
public:
    QStringList events;
    QCoro::Task<void> setAnalyticsCollectionEnabled(bool) override { co_return; }
    QCoro::Task<void> setDefaultEventParameters(QVariantMap) override { co_return; }
    QCoro::Task<void> logEvent(QString name, std::optional<QVariantMap> parameters) override
    {
        // Missing parameters and a missing "kind" both give an empty text after the colon. An
        // event deploy_started with kind "firebase" is kept as "deploy_started:firebase", the form
        // the tests compare.
        events << name + u':' + parameters.value_or(QVariantMap()).value(QStringLiteral("kind")).toString();
        co_return;
    }
    QCoro::Task<void> logScreenView(QString) override { co_return; }
    QCoro::Task<void> setUserId(std::optional<QString>) override { co_return; }
};

// Makes the parent folders first, as opening a file for writing does not create them, and
// truncates, so a second call for the same path replaces the text.
void writeRulesFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
}

// Gives each test a fresh project folder, a fake command line and an empty event list. Actions run
// for real against the folder, and the tests look at the result or failure text, the logged
// commands and the recorded events.
class FirebaseDeployActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry is one object for the whole process, so every test registers its own
        // recorder before an action runs. It is registered under the interface type, while the
        // fixture keeps the concrete type to read the events.
        orvane::platform::PluginRegistry::instance().registerService<orvane::platform::firebase::Analytics>(m_analytics);
    }
    FirebaseDeployRequest request() const
    {
        FirebaseDeployRequest r;
        // The spaces around the id are deliberate: the expected commands end in "--project
        // demo-app", so each comparison of commands also checks that the id is trimmed.
        r.firebaseProjectId = QStringLiteral(" demo-app ");
        r.projectRoot = m_project.path();
        r.packageName = QStringLiteral("my_app");
        return r;
    }
    // The result, or the text of the failure.
    std::variant<FirebaseDeployActionResult, QString> run(Action action, FirebaseDeployRequest r)
    {
        try {
            // Only the deploy exception becomes a text. Another kind of exception leaves this
            // method and fails the test, so it can't pass for an expected refusal.
            return runTask(FirebaseDeployActionsHelper::run(action, r));
        } catch (const FirebaseDeployActionException& error) {
            return QString::fromUtf8(error.what());
        }
    }
    // std::get throws when the action succeeded, so a test that expects a failure can't go on with
    // a result by mistake.
    QString failure(Action action) { return std::get<QString>(run(action, request())); }
    QString path(const QString& relative) const { return m_project.filePath(relative); }

    FirebaseCliFixture cli;
    QTemporaryDir m_project;
    std::shared_ptr<RecordingAnalytics> m_analytics = std::make_shared<RecordingAnalytics>();
};

TEST(FirebaseDeployNames, SeventeenActionsByTheirExactNames)
{
    QStringList names;
    for (Action action : FirebaseDeployActionsHelper::actions())
        names << FirebaseDeployActionsHelper::nameOf(action);
    EXPECT_EQ(names.size(), 17);
    EXPECT_EQ(names.first(), QStringLiteral("setupMissingBackends"));
    EXPECT_EQ(names.last(), QStringLiteral("relinkFlutterfire"));
    // Spaces around a name are ignored but its case is not: "  deployFunctions " is found,
    // "deployfunctions" is not.
    EXPECT_EQ(FirebaseDeployActionsHelper::fromName(QStringLiteral("  deployFunctions ")), Action::deployFunctions);
    EXPECT_EQ(FirebaseDeployActionsHelper::fromName(QStringLiteral("deployfunctions")), std::nullopt);
    EXPECT_EQ(FirebaseDeployActionsHelper::titleOf(Action::syncEverything),
              QStringLiteral("Deploy all rules, indexes & Remote Config"));
    // A text that only names an object tells the user nothing, so the general sentence takes its
    // place.
    EXPECT_EQ(FirebaseDeployActionsHelper::userFacingErrorMessage(
                  std::make_exception_ptr(std::runtime_error("Instance of 'Thing'"))),
              QStringLiteral("Firebase action failed. Check the task panel or try again."));
}

TEST_F(FirebaseDeployActions, WithoutASignInEveryActionFailsBeforeTouchingAFile)
{
    cli.signOut();
    for (Action action : {Action::syncFirebaseJson, Action::deployFunctions, Action::setupMissingBackends})
        EXPECT_EQ(failure(action), QStringLiteral("Not signed in to Firebase: Sign in from Connect Firebase, then try again."));
    // Syncing firebase.json is the action that would write this file, so its absence shows that
    // the sign-in is checked before the write.
    EXPECT_FALSE(QFileInfo::exists(path("firebase.json")));
    FirebaseDeployRequest unlinked = request();
    // An id of spaces alone counts as no project. The command line is still signed out here, yet
    // the message speaks of the project, so the link is checked before the sign-in.
    unlinked.firebaseProjectId = QStringLiteral(" ");
    EXPECT_EQ(std::get<QString>(run(Action::syncFirebaseJson, unlinked)),
              QStringLiteral("No Firebase project linked: Use Connect Firebase to link or create a project."));
    // Three actions in the loop and the unlinked one make four. A run refused before its first
    // command still logs both its start and its failure.
    EXPECT_EQ(m_analytics->events.count(QStringLiteral("deploy_started:firebase")), 4);
    EXPECT_EQ(m_analytics->events.count(QStringLiteral("deploy_failed:firebase")), 4);
}

TEST_F(FirebaseDeployActions, EachActionRunsItsCommandsAndSaysWhatItUpdated)
{
    // These are the only rules in the project, so the sync has one target to deploy. They ask for
    // a signed-in user and so pass the check for open rules.
    writeRulesFile(path("storage.rules"), "rules_version = '2';\nallow read: if request.auth != null;\n");
    const auto synced = std::get<FirebaseDeployActionResult>(run(Action::syncEverything, request()));
    EXPECT_EQ(synced.title, QStringLiteral("Synced to Firebase"));
    EXPECT_EQ(synced.detail, QStringLiteral("Updated: firebase.json, Storage rules"));
    EXPECT_EQ(cli.calls(), (QStringList{"deploy --only storage --project demo-app"}));
    EXPECT_EQ(m_analytics->events, (QStringList{"deploy_started:firebase", "deploy_succeeded:firebase"}));

    // The sync left no Firestore file behind, so the combined action has nothing to send and fails
    // instead of reporting an empty success.
    EXPECT_EQ(failure(Action::deployFirestoreRulesAndIndexes),
              QStringLiteral("Nothing to deploy: Add firestore.rules or firestore.indexes.json to the project."));

    struct Case {
        Action action;
        const char* command;
        const char* title;
    };
    for (const Case& c : {Case{Action::deployFirestoreIndexes, "deploy --only firestore:indexes --project demo-app", "Firestore indexes deployed"},
                          Case{Action::deployFunctions, "deploy --only functions --project demo-app", "Cloud Functions deployed"},
                          Case{Action::deployRemoteConfig, "deploy --only remoteconfig --project demo-app", "Remote Config deployed"}}) {
        // Without this the log would still hold the commands of the sync and of earlier cases, and
        // the comparison with a single command would fail.
        cli.clearLog();
        const auto done = std::get<FirebaseDeployActionResult>(run(c.action, request()));
        EXPECT_EQ(done.title, QString::fromUtf8(c.title));
        EXPECT_EQ(cli.calls(), QStringList{QString::fromLatin1(c.command)});
    }
    // The test never wrote this template; the actions above put it there.
    EXPECT_TRUE(QFileInfo::exists(path("remoteconfig.template.json")));

    // A failing command: the friendly text of its output after the title.
    cli.reply("deploy --only firestore:rules*", 1, "Error: rules do not compile");
    // The star in the pattern takes in the rest of the command, such as the project option. Exit
    // code 1 makes the action fail, and the message is the title, a colon and the command's
    // output.
    EXPECT_EQ(failure(Action::deployAllSecurityRules), QStringLiteral("Deploy failed: Error: rules do not compile"));

    // Functions need no region; without a functions folder they are skipped.
    const auto functions = std::get<FirebaseDeployActionResult>(run(Action::provisionCloudFunctions, request()));
    EXPECT_EQ(functions.title, QStringLiteral("Enable Cloud Functions"));
    // A skipped step is reported in the detail of a successful result; it does not turn the run
    // into a failure.
    EXPECT_TRUE(functions.detail->contains("Cloud Functions skipped — no functions/ directory yet."));
    // The request carries no region. The action hands the question back to the agent and does not
    // pick a location itself.
    EXPECT_EQ(failure(Action::provisionFirestore),
              QStringLiteral("Region required: Ask the user in chat where this should live, then retry. Do not default to "
                             "the United States."));
}

TEST_F(FirebaseDeployActions, TheAgentsDeploysRefuseRulesThatLetAnyoneIn)
{
    writeRulesFile(path("firestore.rules"), "service cloud.firestore {\n  match /{d=**} {\n    allow read, write: if true;\n  }\n}\n");
    // One open read on a single child is enough for the refusal, although the message speaks of
    // reading and writing.
    writeRulesFile(path("database.rules.json"), R"({"rules":{"users":{".read":true}}})");
    // The two combined actions are held to the same check as the single one. Both rules files are
    // open here, and the message names firestore.rules.
    for (Action action : {Action::deployFirestoreRules, Action::deployAllSecurityRules, Action::syncEverything})
        EXPECT_TRUE(failure(action).contains("firestore.rules lets anyone read and write")) << failure(action).toStdString();
    EXPECT_TRUE(failure(Action::deployDatabaseRules).contains("database.rules.json lets anyone read and write"));
    // The log is filtered because other commands may have run; what matters is that no deploy was
    // started.
    EXPECT_TRUE(cli.calls().filter("deploy").isEmpty());

    // The same rules from the program's own interface are deployed.
    FirebaseDeployRequest own = request();
    // The request() helper leaves the caller at its default, which the refusals above show to be
    // treated as the agent. Only this field differs from the refused request.
    own.caller = FirebaseProvisionCaller::interface;
    EXPECT_EQ(std::get<FirebaseDeployActionResult>(run(Action::deployFirestoreRules, own)).title,
              QStringLiteral("Firestore rules deployed"));
}

} // namespace
