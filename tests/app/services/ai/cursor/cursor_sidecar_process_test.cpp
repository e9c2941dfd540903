// The sidecar's lifecycle: starting the real sidecar program with its
// environment, reusing it, evicting a stale one of ours but never another
// program's listener, the immediate-exit text, refusing to recycle a sidecar
// at work, protected sessions and the lifecycle lock.

#include "remote/cursor/cursor_grpc_channel.h"
#include "controller/app_controllers/app_controllers.h"
#include "remote/cursor/cursor_grpc_client.h"
#include "remote/cursor/cursor_grpc_error.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "infra/settings/app_paths.h"
#include "services/runtime/bundled_cursor_sidecar_helper.h"
#include "services/runtime/bundled_node_helper.h"
#include "infra/process/safe_process_helper.h"
#include "infra/settings/app_settings.h"

#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/fake_agent_service.h"
#include "support/fake_clock.h"
#include "support/temp_tree.h"
#include "infra/locale/get_storage_helper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString repo = QDir::cleanPath(QStringLiteral(ORVANE_TEST_FIXTURES "/../.."));
const QString fixtureBin = QStringLiteral(ORVANE_TEST_FIXTURES "/bin");

// The text a lifecycle operation fails with.
template <class Run>
QString failureOf(Run run)
{
    try {
        run();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no failure>");
}

QMap<QString, QString> environmentOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    QMap<QString, QString> environment;
    if (!file.open(QIODevice::ReadOnly))
        return environment;
    for (const QByteArray& entry : file.readAll().split('\0')) {
        const int eq = entry.indexOf('=');
        if (eq > 0)
            environment.insert(QString::fromUtf8(entry.left(eq)), QString::fromUtf8(entry.mid(eq + 1)));
    }
    return environment;
}

// Installs from a source folder with a fake npm beside the machine's node;
// the sidecar listens on a socket in a private folder of each test's own.
class SidecarLifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        ASSERT_FALSE(node.isEmpty()) << "the machine's node is needed";
        QFile::link(node, m_bin.filePath(QStringLiteral("node")));
        QFile::copy(fixtureBin + QStringLiteral("/npm"), m_bin.filePath(QStringLiteral("npm")));
        BundledNodeHelper::setFixedCandidatesForTesting(QStringList{m_bin.filePath(QStringLiteral("node"))});
        BundledNodeHelper::clearProbeCacheForTesting();
        AppSettings::instance().set(QStringLiteral("sidecarSourceDirectory"), repo + QStringLiteral("/sidecar"));
        qputenv("FAKE_NPM_MODULES", (repo + QStringLiteral("/sidecar/node_modules")).toUtf8());
        runTask(BundledCursorSidecarHelper::clearManagedRuntime());
        sidecar().resetForTesting();
        CursorGrpcChannel::setSocketPath(socketPath());
    }

    QString socketPath() const { return m_runtime.filePath(QStringLiteral("agent.sock")); }

    void TearDown() override
    {
        sidecar().resetForTesting();
        for (const auto& stub : m_stubs)
            stub->kill(SIGKILL);
        CursorGrpcChannel::setSocketPath(QString());
        BundledNodeHelper::setFixedCandidatesForTesting(std::nullopt);
        for (const char* name : {"FAKE_NPM_MODULES", "CURSOR_API_KEY", "NODE_OPTIONS", "FAKE_NODE_VERSION", "FAKE_NODE_RUN_EXIT",
                                 "FAKE_NODE_RUN_STDERR", "FAKE_NODE_RUN_SLEEP", "ORVANE_MODEL_API_KEY"})
            qunsetenv(name);
        AppSettings::reload();
    }

    template <class T>
    T run(QCoro::Task<T> task)
    {
        return runTaskWaiting(std::move(task), [](const bool& done) { return processEventsWhile([&done] { return !done; }, 60000); });
    }

    // A listener on the test's socket that answers Health with `version` to
    // calls carrying `token`; not a child of the lifecycle.
    std::shared_ptr<OrvaneProcess> startStub(const QString& token, const QString& version, int activeRuns = 0)
    {
        ProcessOptions options;
        options.environment = QMap<QString, QString>{
            {QStringLiteral("CURSOR_SIDECAR_GRPC_SOCKET"), socketPath()},
            {QStringLiteral("ORVANE_SIDECAR_LAUNCH_TOKEN"), token},
            {QStringLiteral("STUB_VERSION"), version},
            {QStringLiteral("STUB_ACTIVE_RUNS"), QString::number(activeRuns)},
        };
        auto stub = run(SafeProcessHelper::start(m_bin.filePath(QStringLiteral("node")),
                                                 {repo + QStringLiteral("/tests/support/stub_sidecar.mjs")}, options));
        auto said = std::make_shared<QByteArray>();
        stub->standardOutput().listen(nullptr, [said](const QByteArray& chunk) { said->append(chunk); });
        EXPECT_TRUE(processEventsWhile([&] { return !said->contains("listening") && !stub->hasExited(); }));
        m_stubs << stub;
        return stub;
    }

    // A node the sidecar cannot run on: the fake one, reporting `version`.
    void useFakeNode(const char* version)
    {
        const QString node = m_bin.filePath(QStringLiteral("node"));
        QFile::remove(node);
        QFile::copy(fixtureBin + QStringLiteral("/node"), node);
        BundledNodeHelper::clearProbeCacheForTesting();
        qputenv("FAKE_NODE_VERSION", version);
    }

    CursorSidecarProcess& sidecar() { return agent.sidecar(); }

    QTemporaryDir m_bin;
    QTemporaryDir m_runtime;
    QList<std::shared_ptr<OrvaneProcess>> m_stubs;
    CursorAgentRuntime agent{appContainer().read(localKeyValueStore)};
};

TEST(SidecarEnvironment, HeapRuleSecretAndSignalNotes)
{
    struct HeapRow {
        QString given;
        QString expected;
    };
    const QList<HeapRow> heap{
        {QString(), QStringLiteral("--max-old-space-size=8192")},
        {QStringLiteral("  --trace-warnings "), QStringLiteral("--trace-warnings --max-old-space-size=8192")},
        {QStringLiteral("--max-old-space-size=2048"), QStringLiteral("--max-old-space-size=2048")},
    };
    for (const HeapRow& row : heap)
        EXPECT_EQ(CursorSidecarProcess::withNodeHeapLimit(row.given), row.expected) << qPrintable(row.given);

    const QList<std::pair<int, QString>> notes{
        {6, QStringLiteral(" [SIGABRT \u2014 Node/native abort, not Orvane SIGTERM]")},
        {9, QStringLiteral(" [SIGKILL]")},
        {15, QStringLiteral(" [SIGTERM \u2014 likely Orvane recycle]")},
        {134, QStringLiteral(" [128+SIGABRT]")},
        {143, QStringLiteral(" [128+SIGTERM]")},
        {1, QString()},
    };
    for (const auto& [code, note] : notes)
        EXPECT_EQ(CursorSidecarProcess::signalNote(code), note) << code;

    // Secrets an inherited environment brings are taken out; they travel on the input only.
    const QMap<QString, QString> base{{QStringLiteral("CURSOR_API_KEY"), QStringLiteral("host")},
                                      {QStringLiteral("ORVANE_MODEL_NAME"), QStringLiteral("inherited")},
                                      {QStringLiteral("ORVANE_MODEL_API_KEY"), QStringLiteral("inherited-key")},
                                      {QStringLiteral("AI_TURN_RUN_SECRET"), QStringLiteral("inherited-secret")},
                                      {QStringLiteral("ORVANE_SIDECAR_LAUNCH_TOKEN"), QStringLiteral("inherited-token")},
                                      {QStringLiteral("ORVANE_RUN_USAGE_URL"), QStringLiteral("http://127.0.0.1:9/inherited")}};
    AppSettings::instance().set(QStringLiteral("aiTurnRunSecret"), QStringLiteral("  "));
    AppSettings::instance().set(QStringLiteral("modelApiKey"), QString());
    const auto environment = CursorSidecarProcess::sidecarEnvironment(base, QStringLiteral("/run/x/agent.sock"));
    for (const char* name : {"CURSOR_API_KEY", "ORVANE_MODEL_API_KEY", "AI_TURN_RUN_SECRET", "ORVANE_SIDECAR_LAUNCH_TOKEN"})
        EXPECT_FALSE(environment.contains(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(environment.contains(QStringLiteral("ORVANE_MODEL_NAME"))) << "only the settings choose the model";
    EXPECT_EQ(environment.value(QStringLiteral("CURSOR_SIDECAR_GRPC_SOCKET")), QStringLiteral("/run/x/agent.sock"));
    // The backend's address for the runs' usage reports is the program's, and
    // there is none without a configured backend.
    AppSettings::instance().set(QStringLiteral("endpointTemplate"), QString());
    AppSettings::instance().set(QStringLiteral("endpointHostSuffix"), QString());
    EXPECT_FALSE(CursorSidecarProcess::sidecarEnvironment(base, QStringLiteral("/s")).contains(CursorSidecarProcess::runUsageVariable));
    AppSettings::instance().set(QStringLiteral("endpointTemplate"), QStringLiteral("http://127.0.0.1:4321/{name}"));
    EXPECT_EQ(CursorSidecarProcess::sidecarEnvironment(base, QStringLiteral("/s")).value(CursorSidecarProcess::runUsageVariable),
              QStringLiteral("http://127.0.0.1:4321/report-ai-run-usage"));
    // A blank setting: the sidecar gets this installation's own run secret.
    const QString ownSecret = AppSettings::instance().aiTurnRunSecret();
    EXPECT_EQ(ownSecret.size(), 66);
    EXPECT_EQ(CursorSidecarProcess::sidecarSecrets(QStringLiteral("tok")),
              "{\"launchToken\":\"tok\",\"runSecret\":\"" + ownSecret.toUtf8() + "\"}\n");
    AppSettings::instance().set(QStringLiteral("aiTurnRunSecret"), QStringLiteral(" s3 "));
    AppSettings::instance().set(QStringLiteral("modelApiKey"), QStringLiteral("mk"));
    EXPECT_EQ(CursorSidecarProcess::sidecarSecrets(QStringLiteral("tok")),
              QByteArray("{\"launchToken\":\"tok\",\"modelApiKey\":\"mk\",\"runSecret\":\"s3\"}\n"));
    AppSettings::reload();
}

TEST_F(SidecarLifecycle, StartsTheInstalledSidecarWithItsEnvironmentAndReusesIt)
{
    qputenv("CURSOR_API_KEY", "host-agent-key");
    qputenv("NODE_OPTIONS", "--trace-warnings");
    // The model key as the program's own environment may set it.
    qputenv("ORVANE_MODEL_API_KEY", "model-key-51");
    AppSettings::reload();
    AppSettings::instance().set(QStringLiteral("sidecarSourceDirectory"), repo + QStringLiteral("/sidecar"));
    ASSERT_EQ(AppSettings::instance().value(QStringLiteral("modelApiKey")), QStringLiteral("model-key-51"));
    AppSettings::instance().set(QStringLiteral("aiTurnRunSecret"), QStringLiteral("run-secret-51"));
    AppSettings::instance().set(QStringLiteral("modelEndpointBaseUrl"), QStringLiteral("http://127.0.0.1:9/v1"));
    ConsoleCapture console;

    run(sidecar().ensureRunning());
    ASSERT_TRUE(sidecar().hasChild());
    const qint64 pid = sidecar().childPid();
    const QString token = sidecar().launchToken();
    EXPECT_GE(token.size(), 32);

    // What the sidecar was started with is readable to every process of the
    // user (its commands too): no secret is in it.
    const QMap<QString, QString> environment = environmentOf(pid);
    EXPECT_EQ(environment.value(QStringLiteral("CURSOR_SIDECAR_GRPC_SOCKET")), socketPath());
    EXPECT_EQ(environment.value(QStringLiteral("NODE_OPTIONS")), QStringLiteral("--trace-warnings --max-old-space-size=8192"));
    EXPECT_EQ(environment.value(QStringLiteral("ORVANE_MODEL_ENDPOINT_BASE_URL")), QStringLiteral("http://127.0.0.1:9/v1"));
    EXPECT_FALSE(environment.contains(QStringLiteral("CURSOR_API_KEY"))) << "the host's agent key is not inherited";
    for (const QString& value : environment)
        for (const QString& secret : {token, QStringLiteral("run-secret-51"), QStringLiteral("model-key-51")})
            EXPECT_FALSE(value.contains(secret)) << qPrintable(value);
    EXPECT_TRUE(QFileInfo(socketPath()).exists());
    EXPECT_EQ(QFileInfo(m_runtime.path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    for (const QString& line : console.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("run-secret-51"))) << qPrintable(line);
        EXPECT_FALSE(line.contains(token)) << qPrintable(line);
    }

    // Where its agent's commands run: without the program's folders and the
    // user's home, and where there is no sandbox under the command reaper.
    const QJsonArray hidden = QJsonDocument::fromJson(environment.value(QStringLiteral("ORVANE_AGENT_HIDDEN_FOLDERS")).toUtf8()).array();
    for (const QString& folder : {AppPaths::configDir(), AppPaths::dataDir(), AppPaths::runtimeDir(), qEnvironmentVariable("HOME")})
        EXPECT_TRUE(hidden.contains(QDir::cleanPath(folder))) << qPrintable(folder);
    EXPECT_TRUE(QFileInfo(environment.value(QStringLiteral("ORVANE_AGENT_REAPER"))).isExecutable());
    EXPECT_EQ(environment.value(QStringLiteral("ORVANE_AGENT_BRIDGE_FOLDER")), AppPaths::dataDir() + "/agent-bridge")
        << "where the bridge's address is, out of the project";
    // Its input stays open while the program lives: only the program's end
    // (a kill -9 included) closes it, and the sidecar takes that for the sign.
    const auto linkOf = [](const QString& path) {
        char target[256] = {};
        const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
        return size > 0 ? QString::fromLocal8Bit(target, size) : QString();
    };
    const QString input = linkOf(QStringLiteral("/proc/%1/fd/0").arg(pid));
    EXPECT_TRUE(input.startsWith(QStringLiteral("pipe:"))) << qPrintable(input);
    bool holdsInput = false;
    for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot))
        holdsInput = holdsInput || linkOf(QStringLiteral("/proc/self/fd/") + fd) == input;
    EXPECT_TRUE(holdsInput) << "the program holds the sidecar's input";
    // Only the sidecar this program started is sent calls.
    EXPECT_TRUE(sidecar().isSidecarProcess(pid));
    EXPECT_FALSE(sidecar().isSidecarProcess(::getpid()));

    EXPECT_EQ(run(agent.grpc().health()).version, QStringLiteral("2.0.17"));
    run(sidecar().ensureRunning());
    EXPECT_EQ(sidecar().childPid(), pid) << "a healthy sidecar is reused";

    // It reads the model settings at its start: once they change, an idle one starts again.
    AppSettings::instance().set(QStringLiteral("modelEndpointBaseUrl"), QStringLiteral("http://127.0.0.1:10/v1"));
    run(sidecar().ensureRunning());
    ASSERT_TRUE(sidecar().hasChild());
    EXPECT_NE(sidecar().childPid(), pid);
    EXPECT_EQ(environmentOf(sidecar().childPid()).value(QStringLiteral("ORVANE_MODEL_ENDPOINT_BASE_URL")),
              QStringLiteral("http://127.0.0.1:10/v1"));
    EXPECT_TRUE(console.contains(QStringLiteral("model settings changed")));
}

TEST_F(SidecarLifecycle, EvictsAStaleSidecarOfOursButNeverAnotherProgramsListener)
{
    ConsoleCapture console;
    sidecar().setLaunchToken(QStringLiteral("earlier-run-token"));
    auto stale = startStub(QStringLiteral("earlier-run-token"), QStringLiteral("2.0.16"));
    CursorSidecarProcess::Testing::recordStartedByAnEarlierRun(stale->pid());
    run(sidecar().ensureRunning());
    EXPECT_TRUE(processEventsWhile([&] { return !stale->hasExited(); })) << "our stale sidecar is stopped";
    EXPECT_TRUE(sidecar().hasChild());
    EXPECT_NE(sidecar().launchToken(), QStringLiteral("earlier-run-token")) << "each start has a fresh token";
    EXPECT_TRUE(console.contains(QStringLiteral("AiCursorSidecar: recycle cause=version")));

    sidecar().resetForTesting();
    QFile::remove(socketPath());
    auto foreign = startStub(QStringLiteral("another-programs-token"), QStringLiteral("2.0.17"));
    EXPECT_EQ(failureOf([&] { run(sidecar().ensureRunning()); }),
              QStringLiteral("The AI runtime's socket %1 is in use by another program").arg(socketPath()));
    EXPECT_FALSE(foreign->hasExited()) << "a listener that is not ours is never signalled";
    EXPECT_FALSE(sidecar().hasChild());
    // Nor is one recorded by an earlier run whose process has since gone,
    // when a new process with that pid listens.
    CursorSidecarProcess::Testing::recordStartedByAnEarlierRun(foreign->pid(), 1);
    EXPECT_FALSE(sidecar().isSidecarProcess(foreign->pid()));
    EXPECT_FALSE(processEventsWhile([&] { return !foreign->hasExited(); }, 300));
}

TEST_F(SidecarLifecycle, AnImmediateExitNamesTheCodeTheSignalAndTheOutput)
{
    // A node that dies at once (a script starts in far less than the watch,
    // also on a loaded machine).
    useFakeNode("v22.13.1");
    qputenv("FAKE_NODE_RUN_EXIT", "134");
    qputenv("FAKE_NODE_RUN_STDERR", "boom");

    EXPECT_EQ(failureOf([&] { run(sidecar().ensureRunning()); }),
              QStringLiteral("Sidecar exited immediately (code 134) [128+SIGABRT]: boom"));
    EXPECT_FALSE(sidecar().hasChild());
}

// The sidecar needs AbortSignal.any (Node.js 20.3.0): one minimum, the same
// in its package.json, checked before it starts, also when the setting
// nodeMinimumVersion admits an older node for other tools.
TEST_F(SidecarLifecycle, ANodeTooOldForTheSidecarIsNamedBeforeItStarts)
{
    QFile package(repo + QStringLiteral("/sidecar/package.json"));
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    EXPECT_TRUE(package.readAll().contains("\"node\": \">=" + BundledCursorSidecarHelper::minimumNodeVersion.toUtf8() + "\""));
    EXPECT_EQ(AppSettings::instance().value(QStringLiteral("nodeMinimumVersion")), BundledCursorSidecarHelper::minimumNodeVersion);

    useFakeNode("v20.1.0");
    AppSettings::instance().set(QStringLiteral("nodeMinimumVersion"), QStringLiteral("18.0.0"));
    EXPECT_EQ(failureOf([&] { run(sidecar().ensureRunning()); }),
              QStringLiteral("The AI assistant needs Node.js 20.3.0 or later; the Node.js found (%1) is version 20.1.0. "
                             "Open Runtime setup to install a newer one.")
                  .arg(m_bin.filePath(QStringLiteral("node"))));
    EXPECT_FALSE(sidecar().hasChild());
}

// A sidecar that starts but never answers fails the start after the 90-second
// deadline on the application's clock, not before, and not by a count of polls.
TEST_F(SidecarLifecycle, ASidecarThatNeverAnswersFailsAfterTheStartDeadline)
{
    useFakeNode("v22.13.1");
    qputenv("FAKE_NODE_RUN_SLEEP", "600");
    FakeClock clock;
    FakeClockScope clockScope{clock};
    // Measured from the start of the child: the install before it runs real
    // processes while the fake clock moves on.
    std::optional<qint64> started;
    std::optional<qint64> failedAt;
    QString failure;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            auto running = sidecar().ensureRunning();
            co_await running;
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        failedAt = clock.monotonicMs() - started.value_or(clock.monotonicMs());
    };
    auto task = body();
    QElapsedTimer wall;
    wall.start();
    while (!failedAt && wall.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!started && sidecar().hasChild())
            started = clock.monotonicMs();
        // Before the child runs, the install and the version check run real
        // processes with time limits on this clock: it moves slower than the
        // wall then, so a loaded machine cannot time them out.
        if (!failedAt && clock.activeTimers() > 0)
            clock.advance(std::chrono::milliseconds(started ? 100 : 1));
    }
    ASSERT_TRUE(failedAt) << "still waiting after two minutes of wall time";
    EXPECT_TRUE(failure.startsWith(QStringLiteral("AI runtime did not start within 90s."))) << qPrintable(failure);
    EXPECT_TRUE(sidecar().hasChild()) << "the process itself is still there";
    EXPECT_GE(*failedAt, 90000);
    EXPECT_LT(*failedAt, 90000 + 5000);
}

// Against the in-process fake service, on a clock that moves in 10 ms steps
// while the code waits on it.
class SidecarDecisions : public ::testing::Test {
protected:
    void SetUp() override
    {
        sidecar().resetForTesting();
        // No sidecar an earlier test installed is there to start.
        runTask(BundledCursorSidecarHelper::clearManagedRuntime());
    }
    void TearDown() override
    {
        sidecar().resetForTesting();
    }

    template <class T>
    T run(QCoro::Task<T> task)
    {
        return runTaskWaiting(std::move(task), [this](const bool& done) { return stepUntil([&done] { return done; }); });
    }
    bool stepUntil(const std::function<bool()>& done)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done() && elapsed.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!done() && clock.activeTimers() > 0)
                clock.advance(std::chrono::milliseconds(10));
        }
        return done();
    }
    void answerHealth(const QString& version, int activeRuns)
    {
        service.on(QStringLiteral("Health"), [version, activeRuns](const QVariantMap&) {
            if (version.isEmpty())
                throw std::runtime_error("down");
            return QVariantMap{{QStringLiteral("version"), version}, {QStringLiteral("activeRuns"), activeRuns}};
        });
    }

    CursorSidecarProcess& sidecar() { return agent.sidecar(); }

    FakeClock clock;
    FakeClockScope clockScope{clock};
    FakeAgentService service;
    ConsoleCapture console;
    CursorAgentRuntime agent{appContainer().read(localKeyValueStore)};
};

TEST_F(SidecarDecisions, ReusesAHealthySidecarAndNeverRecyclesOneAtWork)
{
    run(sidecar().ensureRunning());
    EXPECT_FALSE(sidecar().hasChild()) << "a healthy sidecar already listening is used as it is";

    answerHealth(QStringLiteral("2.0.16"), 1);
    EXPECT_EQ(failureOf([&] { run(sidecar().ensureRunning()); }),
              QStringLiteral("AI runtime is not responding. Open Runtime setup \u2192 reinstall AI assistant, then retry."));
    EXPECT_TRUE(run(sidecar().appearsWedgedOrBusy()));
    run(sidecar().forceRestart());
    run(sidecar().resetForProjectOpen());
    EXPECT_TRUE(console.contains(QStringLiteral("forceRestart: skipped")));
    EXPECT_TRUE(console.contains(QStringLiteral("resetForProjectOpen: skipped \u2014 live work")));
    EXPECT_FALSE(console.contains(QStringLiteral("recycle cause=")));
    EXPECT_FALSE(sidecar().hasChild());
}

TEST_F(SidecarDecisions, ProtectedSessionsDeferOneReloadUntilTheLastEnds)
{
    answerHealth(QString(), 0);
    sidecar().beginProtectedSession();
    sidecar().beginProtectedSession();
    run(sidecar().reloadIfUnhealthy(QStringLiteral("grpc_client")));
    EXPECT_TRUE(console.contains(QStringLiteral("reloadIfUnhealthy: deferred (cause=grpc_client protected=2)")));

    sidecar().endProtectedSession();
    drainEvents();
    EXPECT_EQ(console.count(QStringLiteral("recycling AI runtime")), 0);
    sidecar().endProtectedSession();
    // The reload runs now; without an installable sidecar it ends in a logged failure.
    EXPECT_TRUE(stepUntil([this] { return console.contains(QStringLiteral("CursorSidecarProcess.reloadIfUnhealthy failed")); }));
    sidecar().endProtectedSession();
    drainEvents();
    EXPECT_EQ(sidecar().protectedSessions(), 0);
    EXPECT_EQ(console.count(QStringLiteral("reloadIfUnhealthy: recycling AI runtime (cause=grpc_client)")), 1);
}

TEST_F(SidecarDecisions, TheLockRunsOperationsInCallOrderAndSurvivesAFailure)
{
    answerHealth(QString(), 0);
    sidecar().beginProtectedSession();
    std::optional<QString> firstFailure;
    bool secondDone = false;
    // Named, so that the captures outlive the coroutine.
    auto firstBody = [&]() -> QCoro::Task<void> {
        try {
            auto running = sidecar().ensureRunning(false);
            co_await running;
            firstFailure = QString();
        } catch (const std::exception& error) {
            firstFailure = QString::fromUtf8(error.what());
        }
    };
    auto first = firstBody();
    auto secondBody = [&]() -> QCoro::Task<void> {
        auto resetting = sidecar().resetForProjectOpen();
        co_await resetting;
        secondDone = true;
    };
    auto second = secondBody();
    ASSERT_TRUE(stepUntil([&] { return firstFailure && secondDone; }));

    EXPECT_EQ(*firstFailure, QStringLiteral("AI runtime is not responding (turn in progress). Open Runtime setup \u2192 reinstall AI "
                                            "assistant, then retry."));
    const QStringList lines = console.lines();
    const auto indexOf = [&lines](const QString& fragment) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(fragment))
                return i;
        return -1;
    };
    const int refused = indexOf(QStringLiteral("ensureRunning: unhealthy \u2014 refusing restart"));
    const int skipped = indexOf(QStringLiteral("resetForProjectOpen: skipped \u2014 protected=1"));
    ASSERT_GE(refused, 0);
    EXPECT_GT(skipped, refused) << "the second operation waited for the first, which failed";
    sidecar().endProtectedSession();
}

} // namespace
