/*
 * Runs ControllerEditorLanguage against scripted language servers, a fake machine that installs
 * and starts them, and a clock the tests move by hand. Attaching a project prepares its packages
 * or servers, starts the clients and reports each stage through changed, which the fixture records
 * as steps. Diagnostics travel from a scripted server through the controller into the analyzer
 * store of the app container, which outlives a single test. Waits such as the end of the analysis
 * pass and the restart backoff are reached by advancing the clock, followed by drainEvents where a
 * server start has to finish.
 */
#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "services/lsp/lsp_stdio_config.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/fake_editor_language_tooling.h"
#include "support/scripted_lsp_server.h"
#include "support/temp_tree.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace {

// What a listener sees at one emission of changed. Comparing the whole list of steps makes a
// missing, repeated or reordered notification fail a test, which a look at the final status would
// not.
struct Step {
    EditorLanguageStatus status;
    std::optional<QString> message;
    bool operator==(const Step&) const = default;
};

// GoogleTest finds this function by the type of its argument, so it has to stay in the namespace
// of Step. Without it a failed comparison would print raw bytes.
void PrintTo(const Step& step, std::ostream* out)
{
    *out << int(step.status) << " " << step.message.value_or("<none>").toStdString();
}

// A project folder, the scripted machine, and a stdio client over a scripted
// server for each start (by server id).
class LanguageController : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = temp.filePath("project");
        writeTreeFile(root + "/pubspec.yaml", "name: app\n");
        writeTreeFile(root + "/lib/main.dart", "void main() {}\n");
        // Runs for each client the machine creates. The key is the last part of the executable's
        // path, so a path ending in /dart is filed under dart. A restart replaces the entry, which
        // means that servers.value("dart") is the newest server and not the one that crashed.
        tooling->clientFor = [this](const LspServerLaunch& launch) -> std::shared_ptr<LspConfig> {
            auto server = std::make_shared<ScriptedLspServer>();
            // The protocol begins with initialize, and a client may not go on before it is
            // answered. Empty capabilities are enough for these tests.
            server->answer("initialize", QVariantMap{{"capabilities", QVariantMap{}}});
            servers.insert(launch.executable.section('/', -1), server);
            return std::make_shared<LspStdioConfig>(launch, server);
        };
        language.setTooling(tooling);
        QObject::connect(&language, &ControllerEditorLanguage::changed,
                         [this] { steps.append({language.status(), language.statusMessage()}); });
    }
    // Detaches while the fixture's members are still alive. It also empties the shared analyzer
    // store, so diagnostics of one test do not show up in the next.
    void TearDown() override { runTask(language.detach()); }

    // The task ends once the attach is through; the drain afterwards delivers events still queued,
    // so the checks that follow see a settled state.
    void attach(const QString& type)
    {
        runTask(language.attachProject(root, type));
        drainEvents();
    }
    // Sends the message as a notification, hence without an id, and gives the path as a file URI
    // as the protocol asks. The server must have been started before: an unknown id yields a null
    // pointer from the hash, which is dereferenced here.
    void publish(const QString& id, const QString& path, const QVariantList& diagnostics)
    {
        servers.value(id)->send({{"jsonrpc", "2.0"},
                                 {"method", "textDocument/publishDiagnostics"},
                                 {"params", QVariantMap{{"uri", QUrl::fromLocalFile(path).toString()},
                                                        {"diagnostics", diagnostics}}}});
        drainEvents();
    }
    // The store belongs to the app container and not to the fixture, so it is the same object the
    // controller writes to.
    static ControllerAnalyzer& store() { return appContainer().read(analyzerController); }

    QTemporaryDir temp;
    QString root;
    FakeClock clock;
    // Declared before language, so the fake clock is in force when the controller is constructed
    // and until after it is destroyed.
    FakeClockScope clockScope{clock};
    std::shared_ptr<FakeEditorLanguageTooling> tooling = std::make_shared<FakeEditorLanguageTooling>();
    QHash<QString, std::shared_ptr<ScriptedLspServer>> servers;
    ControllerEditorLanguage language;
    QList<Step> steps;
};

const QVariantMap errorAtStart{{"severity", 1},
                               {"message", "Undefined name"},
                               {"range", QVariantMap{{"start", QVariantMap{{"line", 2}, {"character", 4}}}}}};

} // namespace

TEST_F(LanguageController, AttachingAFlutterProjectResolvesPackagesThenStartsOnlyTheDartServer)
{
    tooling->needsPubGet = true;
    tooling->pubGetFails = true; // printed and passed over
    attach("flutter_app");
    // Attaching first resets to idle, even on a fresh controller. Ready here means that the server
    // runs: the message still speaks of analysing, as the first pass is open.
    const QList<Step> expected{
        {EditorLanguageStatus::idle, std::nullopt},
        {EditorLanguageStatus::starting, "Starting language services\u2026"},
        {EditorLanguageStatus::starting, "Resolving Dart packages\u2026"},
        {EditorLanguageStatus::ready, "Analysing project\u2026"},
    };
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(tooling->pubGets, 1);
    EXPECT_EQ(tooling->installs, 0);
    EXPECT_EQ(language.runningServerIds(), QStringList{"dart"});
    ASSERT_EQ(tooling->started.size(), 1);
    const LspServerLaunch& launch = tooling->started[0];
    EXPECT_EQ(launch.languageId, "dart");
    EXPECT_EQ(launch.workspacePath, root);
    // A missing option would be an invalid QVariant, which is not equal to false, so this also
    // checks that the option is really sent.
    EXPECT_EQ(launch.initializationOptions.value("onlyAnalyzeProjectsWithOpenFiles"), false);
    EXPECT_EQ(launch.initializationOptions.value("suggestFromUnimportedLibraries"), true);
    EXPECT_FALSE(language.isWorkspaceAnalysisReady()); // waiting for the Dart server's analysis

    // The same root written differently, while ready: nothing happens.
    steps.clear();
    runTask(language.attachProject(root + "/./", "flutter_app"));
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_EQ(tooling->started.size(), 1);
}

TEST_F(LanguageController, AttachingAWebProjectInstallsAndStartsItsServersAndIsReadyAtOnce)
{
    attach("web_basic");
    const QList<Step> expected{
        {EditorLanguageStatus::idle, std::nullopt},
        {EditorLanguageStatus::starting, "Starting language services\u2026"},
        {EditorLanguageStatus::starting, "Preparing web language servers\u2026"},
        {EditorLanguageStatus::ready, "Analysing project\u2026"},
    };
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(tooling->installs, 1);
    // Servers are resolved in the order of the project type's list, while runningServerIds below
    // gives them sorted by name.
    EXPECT_EQ(tooling->resolved, (QStringList{"typescript", "html", "css", "json"}));
    EXPECT_EQ(language.runningServerIds(), (QStringList{"css", "html", "json", "typescript"}));
    EXPECT_TRUE(tooling->started[0].initializationOptions.isEmpty());
    EXPECT_EQ(tooling->started[0].languageId, "typescript");
    // No Dart server runs, so there is no first analysis pass to wait for.
    EXPECT_TRUE(language.isWorkspaceAnalysisReady());
}

TEST_F(LanguageController, ServersThatCannotRunEndInAFailureNotInReady)
{
    // One row for each way to end without a server. The machine function sets up a fresh fake
    // before the attach, so counts and failures do not carry over from one row to the next.
    struct Case {
        const char* name;
        QString root;
        QString type;
        std::function<void(FakeEditorLanguageTooling&)> machine;
        EditorLanguageStatus status;
        QString message;
    };
    const QList<Case> cases{
        {"root of spaces", "   ", "flutter_app", [](FakeEditorLanguageTooling&) {}, EditorLanguageStatus::noRoot,
         "No project root on disk"},
        {"flutter without dart", root, "flutter_app",
         [](FakeEditorLanguageTooling& t) { t.unavailable = {"dart"}; }, EditorLanguageStatus::serverFailed,
         "Dart language server unavailable"},
        {"dart that fails to start", root, "flutter_game",
         [](FakeEditorLanguageTooling& t) { t.failingStart = {"dart"}; }, EditorLanguageStatus::serverFailed,
         "Dart language server unavailable"},
        {"web without node", root, "web_premium",
         [](FakeEditorLanguageTooling& t) {
             t.installAnswer = false;
             t.unavailable = {"typescript", "html", "css", "json"};
         },
         EditorLanguageStatus::serverFailed,
         "Language servers unavailable \u2014 the web language servers could not be installed"},
    };
    for (const Case& c : cases) {
        auto machine = std::make_shared<FakeEditorLanguageTooling>();
        c.machine(*machine);
        language.setTooling(machine);
        runTask(language.attachProject(c.root, c.type));
        EXPECT_EQ(language.status(), c.status) << c.name;
        EXPECT_EQ(language.statusMessage(), c.message) << c.name;
        EXPECT_TRUE(language.runningServerIds().isEmpty()) << c.name;
        // Holds for the row with failingStart too: started lists the starts that gave a client,
        // not the attempts.
        EXPECT_TRUE(machine->started.isEmpty()) << c.name;
        // Web projects try the installation once, even when it fails; Flutter projects and the
        // blank root do not ask for it.
        EXPECT_EQ(machine->installs, c.type.startsWith("web") ? 1 : 0) << c.name;
        EXPECT_FALSE(language.isWorkspaceAnalysisReady()) << c.name;
    }
    // A retry after a failure starts over and can succeed.
    language.setTooling(tooling);
    runTask(language.attachProject(root, "flutter_app"));
    EXPECT_EQ(language.status(), EditorLanguageStatus::ready);
}

TEST_F(LanguageController, TheDartPassCompletes700msAfterTheLastBusyPeriodOrAfter180s)
{
    attach("flutter_app");
    // Refers to the server of the first attach only. The second attach below replaces the entry in
    // the hash, so the reference must not be used after that.
    ScriptedLspServer& dart = *servers.value("dart");
    dart.progress("begin");
    drainEvents();
    EXPECT_TRUE(store().isAnalyzing());
    dart.progress("end");
    drainEvents();
    EXPECT_FALSE(store().isAnalyzing());
    // 500 ms of the 700 ms wait are used up when the server gets busy again. Were the first wait
    // not cancelled, it would end 200 ms into the next advance; instead the count starts anew and
    // the pass completes 1200 ms after the first end.
    clock.advance(500ms);
    dart.progress("begin"); // busy again before the idle wait ended
    dart.progress("end");
    drainEvents();
    clock.advance(699ms);
    EXPECT_FALSE(language.initialAnalysisPassComplete());
    clock.advance(1ms);
    EXPECT_TRUE(language.isWorkspaceAnalysisReady());
    EXPECT_EQ(language.statusMessage(), "Language services ready");

    // A Dart server that never reports progress: the fallback ends the pass.
    runTask(language.detach());
    attach("flutter_app");
    // The fallback is counted from this attach: 179 s are not enough, and one more second makes
    // 180.
    clock.advance(179s);
    EXPECT_FALSE(language.initialAnalysisPassComplete());
    clock.advance(1s);
    EXPECT_TRUE(language.initialAnalysisPassComplete());
}

TEST_F(LanguageController, OnlyTheDartServerCompletesThePassWhileItRuns)
{
    attach("flutter_app");
    // The yaml server is not started by the attach. Looking up a file it is responsible for starts
    // it on demand.
    std::shared_ptr<LspConfig> yaml = runTask(language.lspConfigForRelativePath("pubspec.yaml"));
    ASSERT_TRUE(yaml);
    EXPECT_EQ(language.runningServerIds(), (QStringList{"dart", "yaml"}));
    servers.value("yaml")->progress("begin");
    servers.value("yaml")->progress("end");
    drainEvents();
    // Far more than the 700 ms idle wait, so a pass completed by the yaml server's progress would
    // show here.
    clock.advance(5s);
    EXPECT_FALSE(language.initialAnalysisPassComplete());
    // A server outside the project type's list is never started.
    EXPECT_FALSE(runTask(language.lspConfigForRelativePath("web/index.html")));
}

TEST_F(LanguageController, OneProcessPerServerUnderConcurrentAttachesAndLookups)
{
    // Holds the server start open until release, so all three callers are under way before any of
    // them can finish.
    tooling->holdStarts = true;
    // The outer optional tells a lookup that has not answered yet from one that answered with no
    // client.
    std::optional<std::shared_ptr<LspConfig>> looked;
    int attaches = 0;
    // The lambda captures nothing and takes what it needs as parameters. Parameters are kept in
    // the coroutine's frame, whereas captures live in the lambda object, which for the temporary
    // lambda below is gone before the coroutine resumes.
    const auto attachCounting = [](ControllerEditorLanguage& l, QString r, int& done) -> QCoro::Task<void> {
        auto attaching = l.attachProject(r, "flutter_app");
        co_await attaching;
        ++done;
    };
    auto first = attachCounting(language, root, attaches);
    auto second = attachCounting(language, root, attaches); // the bootstrap and the retry banner at once
    auto lookup = [](ControllerEditorLanguage& l, std::optional<std::shared_ptr<LspConfig>>& out) -> QCoro::Task<void> {
        auto asking = l.lspConfigForRelativePath("lib/main.dart");
        out = co_await asking;
    }(language, looked);
    drainEvents();
    EXPECT_EQ(attaches, 0);
    tooling->release();
    // The condition says how long to go on waiting: until both attaches have returned and the
    // lookup has answered.
    ASSERT_TRUE(processEventsWhile([&] { return attaches < 2 || !looked; }));
    EXPECT_EQ(tooling->started.size(), 1);
    EXPECT_EQ(language.status(), EditorLanguageStatus::ready);
    ASSERT_TRUE(*looked);
    EXPECT_EQ(language.runningServerIds(), QStringList{"dart"});
}

TEST_F(LanguageController, DiagnosticsOfTheProjectReachTheStoreOncePerFrame)
{
    attach("flutter_app");
    int notified = 0;
    QObject::connect(&language, &ControllerEditorLanguage::changed, [&] { ++notified; });
    // Two messages are sent before events are drained. They give one notification but raise the
    // revision twice, and the empty list for b.dart counts as an update although it adds nothing
    // to the store.
    servers.value("dart")->send({{"jsonrpc", "2.0"},
                                 {"method", "textDocument/publishDiagnostics"},
                                 {"params", QVariantMap{{"uri", QUrl::fromLocalFile(root + "/lib/main.dart").toString()},
                                                        {"diagnostics", QVariantList{errorAtStart}}}}});
    servers.value("dart")->send({{"jsonrpc", "2.0"},
                                 {"method", "textDocument/publishDiagnostics"},
                                 {"params", QVariantMap{{"uri", QUrl::fromLocalFile(root + "/lib/b.dart").toString()},
                                                        {"diagnostics", QVariantList{}}}}});
    drainEvents();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(language.diagnosticsRevision(), 2);
    ASSERT_EQ(store().diagnostics().size(), 1);
    EXPECT_EQ(store().diagnostics()[0], (AnalyzerDiagnosticModel{"lib/main.dart", 3, 5, "Undefined name", "error", 1, "dart"}));
    // A path with backslashes finds the same entry as lib/main.dart.
    EXPECT_EQ(language.lspDiagnosticsForRelative("lib\\main.dart").size(), 1);

    // Outside the project, or not a diagnostics message: nothing changes.
    publish("dart", temp.filePath("elsewhere/x.dart"), {errorAtStart});
    servers.value("dart")->send({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", "x"}});
    drainEvents();
    EXPECT_EQ(language.diagnosticsRevision(), 2);

    // Detaching stops the server and empties the store.
    runTask(language.detach());
    // The closed input is how the scripted server shows that it was told to stop.
    EXPECT_TRUE(servers.value("dart")->stdinClosed);
    EXPECT_TRUE(store().diagnostics().isEmpty());
    EXPECT_EQ(language.diagnosticsRevision(), 0);
    EXPECT_EQ(language.status(), EditorLanguageStatus::idle);
}

TEST_F(LanguageController, RestartingServersStartsThemAgainAndReopensThePass)
{
    runTask(language.restartServers({"dart"})); // no project: nothing
    EXPECT_TRUE(tooling->started.isEmpty());
    attach("flutter_app");
    // Sets the pass to complete by hand, so that a restart which opens it again can be told from
    // one that does nothing.
    language.setInitialAnalysisPassCompleteForTesting(true);
    // An empty list means no server, not all of them, so the pass stays complete.
    runTask(language.restartServers({}));
    EXPECT_TRUE(language.initialAnalysisPassComplete());

    runTask(language.restartServers({"dart"}));
    EXPECT_EQ(tooling->started.size(), 2);
    EXPECT_EQ(language.statusMessage(), "Restarting language services\u2026");
    EXPECT_FALSE(language.initialAnalysisPassComplete());
    // The restarted server reports no progress, so the pass ends through the 180 s fallback,
    // counted anew from the restart.
    clock.advance(180s);
    EXPECT_TRUE(language.initialAnalysisPassComplete());
}

TEST_F(LanguageController, ADetachDuringAStartLeavesNoServerRunningAndTheNextAttachStartsAfresh)
{
    tooling->holdStarts = true;
    bool done = false;
    auto attaching = [](ControllerEditorLanguage& l, QString r, bool& finished) -> QCoro::Task<void> {
        auto running = l.attachProject(r, "flutter_app");
        co_await running;
        finished = true;
    }(language, root, done);
    drainEvents();
    // The detach has to finish although the start is still held. The attach, resumed by the
    // release, must then notice that its project is gone, stop the server it receives and leave
    // the status idle.
    runTask(language.detach()); // leaving the project while the server starts
    tooling->release();
    ASSERT_TRUE(processEventsWhile([&] { return !done; }));
    EXPECT_EQ(language.status(), EditorLanguageStatus::idle);
    EXPECT_TRUE(language.runningServerIds().isEmpty());
    EXPECT_TRUE(servers.value("dart")->stdinClosed); // the late server was stopped

    attach("flutter_app");
    EXPECT_EQ(language.status(), EditorLanguageStatus::ready);
    EXPECT_EQ(language.runningServerIds(), QStringList{"dart"});
}

// A server that crashes is no longer handed out; it starts again after 1 s,
// 2 s, then 4 s, and after three restarts in a row it stays stopped and the
// user is told once. A server that ran for two minutes before failing starts
// its count again; a new attach clears everything.
TEST_F(LanguageController, AFailedServerIsRestartedWithBackoffThenGivenUpWithANotice)
{
    attach("flutter_app");
    QStringList notices;
    QObject::connect(&language, &ControllerEditorLanguage::serverStopped,
                     [&](const QString& notice) { notices << notice; });
    const auto crash = [&] {
        servers.value("dart")->exit(139);
        drainEvents();
    };
    // A lookup can itself start a server, so this checks two things during a wait: that no dead
    // client comes back and that the lookup does not start a new one early.
    const auto handedOut = [&] { return runTask(language.lspConfigForRelativePath("lib/main.dart")) != nullptr; };
    ASSERT_TRUE(handedOut());

    crash();
    EXPECT_TRUE(language.runningServerIds().isEmpty());
    EXPECT_FALSE(handedOut()) << "the dead client is not handed out, and no start jumps the wait";
    EXPECT_EQ(tooling->started.size(), 1);
    // One millisecond short of the first wait, so a restart that comes too early is caught by the
    // count below.
    clock.advance(999ms);
    EXPECT_EQ(tooling->started.size(), 1);
    clock.advance(1ms);
    drainEvents();
    EXPECT_EQ(tooling->started.size(), 2);
    EXPECT_TRUE(handedOut());

    // Two minutes of work: the next failure waits 1 s again.
    clock.advance(2min);
    crash();
    clock.advance(1s);
    drainEvents();
    EXPECT_EQ(tooling->started.size(), 3);
    // The crash before this loop already used the 1 s wait of the new row, so 2 s and 4 s follow.
    // Together with the attach and the two earlier restarts that makes five starts.
    for (const auto wait : {2s, 4s}) {
        crash();
        clock.advance(wait - 1ms);
        EXPECT_FALSE(handedOut());
        clock.advance(1ms);
        drainEvents();
        EXPECT_TRUE(handedOut());
    }
    EXPECT_EQ(tooling->started.size(), 5);
    EXPECT_TRUE(notices.isEmpty());

    crash();
    // Longer than any of the waits, so a fourth restart would have happened by now.
    clock.advance(1min);
    drainEvents();
    EXPECT_EQ(tooling->started.size(), 5);
    EXPECT_FALSE(handedOut());
    const QString notice = "Dart Analysis Server stopped working and was not started again after 3 tries. Open the "
                           "project again to "
                           "restart it.";
    EXPECT_EQ(notices, QStringList{notice});
    EXPECT_EQ(language.stoppedServerNotice(), notice);

    // Giving up lasts until the project is left: the detach and new attach clear the notice and
    // the server can be handed out again.
    runTask(language.detach());
    attach("flutter_app");
    EXPECT_EQ(language.stoppedServerNotice(), std::nullopt);
    EXPECT_TRUE(handedOut());
}

// A restart that cannot start counts as one more failure: the waits grow and
// the last one ends in the notice, never in a start at every lookup.
TEST_F(LanguageController, RestartsThatCannotStartEndInTheNoticeToo)
{
    attach("flutter_app");
    QStringList notices;
    QObject::connect(&language, &ControllerEditorLanguage::serverStopped,
                     [&](const QString& notice) { notices << notice; });
    servers.value("dart")->exit(139);
    drainEvents();
    // Set after the first crash, so the attach succeeds and each restart fails.
    tooling->failingStart.insert("dart");
    // Failed starts do not appear in started, so the attempts are counted by how often the server
    // was resolved.
    const int resolvedBefore = int(tooling->resolved.size());
    // The crash leads to a try after 1 s; its failure to one after 2 s, and that to one after 4 s.
    // The notice must still be absent at the beginning of every round and comes with the failure
    // of the third try.
    for (const auto wait : {1s, 2s, 4s}) {
        EXPECT_EQ(runTask(language.lspConfigForRelativePath("lib/main.dart")), nullptr);
        EXPECT_TRUE(notices.isEmpty());
        clock.advance(wait);
        drainEvents();
    }
    EXPECT_EQ(int(tooling->resolved.size()) - resolvedBefore, 3) << "one start per try, none per lookup";
    EXPECT_EQ(notices.size(), 1);
    // After the notice a lookup answers with no client and makes no further attempt, so the count
    // stays at 3.
    EXPECT_EQ(runTask(language.lspConfigForRelativePath("lib/main.dart")), nullptr);
    EXPECT_EQ(int(tooling->resolved.size()) - resolvedBefore, 3);
}
