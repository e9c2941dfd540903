// The Flutter launch through a scripted debug adapter (tests/support's fake,
// started by the fake flutter tool): what is launched, how the adapter's
// events move the session, and what a teardown frees.

#include "controller/debug_controller/controller_debug.h"
#include "controller/preview_performance_controller/controller_preview_performance.h"

#include "support/debug_controller_fakes.h"
#include "support/fake_clock.h"
#include "support/process_wait.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Answers every read with nullopt, so the performance controller never gets process numbers and no
// real process tree is looked at during a test.
class NoBuildStats final : public PreviewBuildStatsSource {
public:
    QCoro::Task<std::optional<PreviewBuildProcessStats>> readTree(std::optional<QString>, qint64) override
    {
        co_return std::nullopt;
    }
};

// A Flutter run of a temporary project, its adapter scripted by `scenario`.
struct FlutterRig {
    // Prepares everything but starts nothing, so a test can still change the fakes, the
    // environment or the project between construction and start().
    explicit FlutterRig(const char* scenario)
    {
        folder = project.path();
        QFile pubspec(QDir(folder).filePath(u"pubspec.yaml"_s));
        EXPECT_TRUE(pubspec.open(QIODevice::WriteOnly));
        pubspec.write("name: harbor\n");
        environment = {{u"FAKE_FLUTTER_DAP"_s, QStringLiteral(ORVANE_TEST_FIXTURES "/../support/fake_debug_adapter.mjs")},
                       {u"FAKE_DAP_LOG"_s, logDir.filePath(u"received.jsonl"_s)},
                       {u"FAKE_DAP_LAUNCH"_s, QString::fromLatin1(scenario)},
                       {u"FAKE_DAP_FRAME"_s, folder + u"/lib/pages/home.dart"_s}};
        // The lambda captures the rig and reads `environment` only when the adapter is started, so
        // later edits to the map still reach the fake. It also ties the lambda to this object's
        // address, so a rig must stay where it was built.
        flutter->adapter = [this](QString workingFolder) {
            return DartDebugAdapterClient::start(environment, QStringLiteral(ORVANE_TEST_FIXTURES "/bin/flutter"),
                                                 workingFolder);
        };
    }
    // Ends a session that a test left open, while the clock, the fakes and the temporary folders
    // still exist. After an explicit stopDebug() or an adapter that ended by itself there is no
    // client, and nothing is awaited.
    ~FlutterRig()
    {
        if (debug.hasDapClient())
            awaitReal(debug.stopDebug());
    }

    // Returns without waiting for the launch to finish. The handle is kept so that a test can
    // watch `done`; it is null until this call.
    void start() { started = launch(debug.startDebug(folder, std::nullopt)); }
    bool waitFor(const std::function<bool()>& done) { return waitUntil(done, 15000); }
    bool logged(const QString& line) const { return debug.session().logLines.contains(line); }
    // Reads back the requests the fake adapter logged, one JSON object per line, keeping those
    // with the given command in order of arrival. The file is read afresh on each call because it
    // grows while the adapter runs, which lets waitFor poll this method. A missing file gives an
    // empty list, the same answer as a request that was never sent.
    QList<QVariantMap> received(const QString& command) const
    {
        QList<QVariantMap> out;
        QFile file(logDir.filePath(u"received.jsonl"_s));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty()) {
                // A line that is not complete JSON parses to an empty map, which has no command to
                // match, so it is skipped and a later call can pick it up.
                const QVariantMap message = QJsonDocument::fromJson(line).toVariant().toMap();
                if (message.value(u"command"_s) == command)
                    out << message;
            }
        return out;
    }

    // Members are destroyed in reverse order, so the order here matters: the folders outlive the
    // controllers, `scope` goes before the clock it refers to, and `debug` goes before
    // `performance`, whose address it holds.
    QTemporaryDir project;
    QTemporaryDir logDir;
    QString folder;
    QMap<QString, QString> environment;
    FakeClock clock;
    FakeClockScope scope{clock};
    std::shared_ptr<FakeDebugProjectRoots> projects = std::make_shared<FakeDebugProjectRoots>();
    std::shared_ptr<FakeDebugWebPreview> web = std::make_shared<FakeDebugWebPreview>();
    std::shared_ptr<FakeDebugFlutterTool> flutter = std::make_shared<FakeDebugFlutterTool>();
    ControllerPreviewPerformance performance{std::make_shared<NoBuildStats>()};
    ControllerDebug debug{{projects, web, flutter}, &performance};
    std::shared_ptr<Launched<void>> started;
};

} // namespace

TEST(ControllerDebugFlutter, AWebServerRunLaunchesTheEntryFileOpensTheBrowserOnceAndContinuesTheEntryStop)
{
    FlutterRig rig("web");
    rig.start();
    // On a timeout the session log is printed, since it tells how far the launch came.
    ASSERT_TRUE(rig.waitFor([&] { return rig.debug.session().vmServiceUrl.has_value(); }))
        << rig.debug.logLines().join(u'\n').toStdString();

    const QList<QVariantMap> launches = rig.received(u"launch"_s);
    // Must be an ASSERT: first() on an empty list is undefined.
    ASSERT_EQ(launches.size(), 1);
    const QVariantMap arguments = launches.first().value(u"arguments"_s).toMap();
    // A web run launches the prepared entry file under build, unlike the device run below, which
    // launches lib/main.dart.
    EXPECT_EQ(arguments.value(u"program"_s), rig.folder + u"/build/orvane_preview_main.dart"_s);
    EXPECT_EQ(arguments.value(u"toolArgs"_s).toStringList(),
              (QStringList{u"-d"_s, u"web-server"_s, u"--web-port=3847"_s, u"--web-hostname=127.0.0.1"_s,
                           u"--web-launch-url=http://127.0.0.1:3847/"_s, u"--disable-service-auth-codes"_s}));
    EXPECT_EQ(rig.projects->prepared, QStringList{rig.folder + u"|app"_s});

    const DebugSessionModel& session = rig.debug.session();
    EXPECT_EQ(session.state, DebugSessionState::running);
    EXPECT_EQ(session.previewUrl, u"http://127.0.0.1:3847/"_s);
    EXPECT_EQ(rig.debug.logLines().count(u"Opening preview in browser…"_s), 1); // two matching lines, one opening
    EXPECT_TRUE(rig.logged(u"Debug launching on web-server (http://127.0.0.1:3847/)"_s));
    // A wait of its own, because the VM service address may be known before the continue request
    // shows up in the adapter's log.
    ASSERT_TRUE(rig.waitFor([&] { return !rig.received(u"continue"_s).isEmpty(); })); // the entry stop goes on
    EXPECT_EQ(rig.received(u"continue"_s).first().value(u"arguments"_s).toMap().value(u"threadId"_s), 1);
    EXPECT_FALSE(rig.debug.session().pausedFilePath);

    awaitReal(rig.debug.stopDebug());
    EXPECT_FALSE(rig.debug.hasDapClient());
    EXPECT_EQ(rig.flutter->releasedPorts.count(3847), 2); // before the launch and at the teardown
}

TEST(ControllerDebugFlutter, ADeviceRunLaunchesMainDirectlyAndAPauseOpensTheFileInTheProject)
{
    FlutterRig rig("pause");
    // The device has to be chosen before start(), as it decides the program, the tool arguments
    // and whether a port is freed first.
    rig.debug.selectDevice(u"emulator-5554"_s, rig.folder);
    rig.start();
    ASSERT_TRUE(rig.waitFor([&] { return rig.debug.session().state == DebugSessionState::paused; }))
        << rig.debug.logLines().join(u'\n').toStdString();

    // value(0) yields an empty map when no launch was logged, so the checks below fail with a
    // readable difference instead of crashing.
    const QVariantMap arguments = rig.received(u"launch"_s).value(0).value(u"arguments"_s).toMap();
    EXPECT_EQ(arguments.value(u"program"_s), rig.folder + u"/lib/main.dart"_s);
    EXPECT_EQ(arguments.value(u"toolArgs"_s).toStringList(), (QStringList{u"-d"_s, u"emulator-5554"_s}));
    EXPECT_TRUE(rig.projects->prepared.isEmpty());
    EXPECT_TRUE(rig.flutter->releasedPorts.isEmpty());

    const DebugSessionModel& session = rig.debug.session();
    EXPECT_FALSE(session.previewUrl);
    // The adapter reports the absolute path from FAKE_DAP_FRAME; the session keeps it relative to
    // the project folder.
    EXPECT_EQ(session.pausedFilePath, u"lib/pages/home.dart"_s);
    EXPECT_EQ(session.pausedLine, 12);
    EXPECT_EQ(rig.debug.stackFrames().size(), 2); // the frame without a valid id is dropped
    EXPECT_TRUE(rig.logged(u"Paused (breakpoint) at lib/pages/home.dart:12"_s));
    EXPECT_EQ(rig.projects->opened, QStringList{u"lib/pages/home.dart:12:4"_s});
    // The stack is asked for on thread 2, where the web run continued thread 1, so a fixed thread
    // id would not pass both tests.
    EXPECT_EQ(rig.received(u"stackTrace"_s).value(0).value(u"arguments"_s).toMap().value(u"threadId"_s), 2);
    EXPECT_FALSE(rig.logged(u"Opening preview in browser…"_s));

    awaitReal(rig.debug.stopDebug());
    EXPECT_EQ(rig.flutter->releasedPorts, QList<int>{3847}); // freed at the teardown of a device run too
}

TEST(ControllerDebugFlutter, APauseOutsideTheProjectNamesTheFrameAndOpensNothing)
{
    FlutterRig rig("pause");
    // Replaces the path set by the constructor with one outside the project folder.
    rig.environment.insert(u"FAKE_DAP_FRAME"_s, u"/sdk/packages/flutter/lib/src/widgets/framework.dart"_s);
    rig.start();
    ASSERT_TRUE(rig.waitFor([&] { return rig.debug.session().state == DebugSessionState::paused; }));
    EXPECT_TRUE(rig.logged(u"Paused (breakpoint) at main:12"_s));
    EXPECT_FALSE(rig.debug.session().pausedFilePath);
    EXPECT_TRUE(rig.projects->opened.isEmpty());
}

TEST(ControllerDebugFlutter, AnAdapterThatEndsEarlyFailsWithTheBuildLogsSummaryAndLaterItStops)
{
    {
        // Each scenario gets its own rig in its own block, so one adapter and its log are gone
        // before the next begins.
        FlutterRig rig("build-fails");
        rig.start();
        ASSERT_TRUE(rig.waitFor([&] { return rig.debug.session().state == DebugSessionState::failed; }));
        // The same summary must reach the session, the last log line and the performance
        // controller.
        EXPECT_EQ(rig.debug.session().errorMessage, u"Target file \"lib/main.dart\" not found."_s);
        EXPECT_EQ(rig.debug.logLines().last(), u"Target file \"lib/main.dart\" not found."_s);
        EXPECT_EQ(rig.performance.errorMessage(), u"Target file \"lib/main.dart\" not found."_s);
        EXPECT_FALSE(rig.debug.hasDapClient());
    }
    {
        FlutterRig rig("exit");
        rig.start();
        ASSERT_TRUE(rig.waitFor([&] { return rig.debug.session().state == DebugSessionState::stopped; }))
            << rig.debug.logLines().join(u'\n').toStdString();
        EXPECT_TRUE(rig.logged(u"Debuggee terminated."_s));
        // An ordinary end differs from the failure above by the stopped state together with an
        // absent error message.
        EXPECT_FALSE(rig.debug.session().errorMessage);
    }
    {
        FlutterRig rig("refuse");
        rig.start();
        ASSERT_TRUE(rig.waitFor([&] { return rig.debug.session().state == DebugSessionState::failed; }));
        EXPECT_EQ(rig.debug.session().errorMessage, u"Flutter launch request failed."_s);
    }
}

TEST(ControllerDebugFlutter, PackagesAreResolvedFirstAndTheirFailuresNeverStopTheLaunch)
{
    FlutterRig rig("exit");
    QFile pubspec(QDir(rig.folder).filePath(u"pubspec.yaml"_s));
    ASSERT_TRUE(pubspec.open(QIODevice::WriteOnly | QIODevice::Truncate));
    pubspec.write("name: test\n"); // collides with package:test
    // Closing flushes the new name to disk before the launch reads it; the file object itself
    // lives until the end of the test.
    pubspec.close();
    rig.flutter->packagesOutOfDate = true;
    // Exit code 1 with padded output: the log line expected below has neither the leading spaces
    // nor the newline.
    rig.flutter->pubGetResult = {1, u"  Because harbor depends on nothing that exists, version solving failed.\n"_s};
    rig.start();
    ASSERT_TRUE(rig.waitFor([&] { return rig.debug.session().state == DebugSessionState::stopped; }));
    const QStringList log = rig.debug.logLines();
    const qsizetype renaming = log.indexOf(u"Renaming the Dart package so it does not collide with package:test…"_s);
    const qsizetype resolving = log.indexOf(u"Resolving Dart packages…"_s);
    const qsizetype failed = log.indexOf(u"Because harbor depends on nothing that exists, version solving failed."_s);
    // indexOf gives -1 for a missing line, so this check anchors the chain: each later index must
    // exceed a found one, which proves presence as well as order.
    EXPECT_GE(renaming, 0);
    EXPECT_GT(resolving, renaming);
    EXPECT_GT(failed, resolving);
    // The adapter's end is logged after the failed resolution, so the launch did go on. A missing
    // line would give -1 and fail here too.
    EXPECT_LT(failed, log.indexOf(u"Debuggee terminated."_s));
    EXPECT_EQ(rig.projects->renamed, QStringList{rig.folder + u"|app"_s});
    EXPECT_EQ(rig.flutter->pubGets, QStringList{rig.folder});
}

TEST(ControllerDebugFlutter, AProjectWhoseMainStartsNoAppFailsBeforeTheAdapterStarts)
{
    FlutterRig rig("web");
    rig.projects->previewEntry = std::nullopt;
    rig.start();
    // Waits for the start task itself to finish, so that the check for an unsent initialize is not
    // made too early.
    ASSERT_TRUE(rig.waitFor([&] { return rig.started->done; }));
    EXPECT_EQ(rig.debug.session().state, DebugSessionState::failed);
    EXPECT_EQ(rig.debug.session().errorMessage,
              u"Bad state: Could not prepare the preview entrypoint (lib/main.dart missing?)."_s);
    // The log adds "Debug failed: " in front of the message that the session holds bare.
    EXPECT_EQ(rig.debug.logLines().last(),
              u"Debug failed: Bad state: Could not prepare the preview entrypoint (lib/main.dart missing?)."_s);
    EXPECT_TRUE(rig.received(u"initialize"_s).isEmpty());
}
