/*
 * Drives ControllerDebug through web and Flutter runs, with fakes in place of the project roots,
 * the web preview and the Flutter tool, and with a clock the test moves by hand. A web start is
 * launched without being awaited and stays suspended at the gate of the fake preview, so a second
 * start, a stop or a burst of log lines can be placed in the middle of it. Settling the gate with
 * true or false then lets the run go live or fail. The checks read the session, the performance
 * controller that follows the same run, and the calls the fakes recorded.
 */
#include "controller/debug_controller/controller_debug.h"
#include "controller/preview_performance_controller/controller_preview_performance.h"

#include "support/debug_controller_fakes.h"
#include "support/fake_clock.h"
#include "support/process_wait.h"

#include <QFileInfo>

#include <csignal>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Answers every reading with nullopt, so the performance controller gets no process figures and
// the tests do not depend on what runs on the machine.
class NoRigBuildStats final : public PreviewBuildStatsSource {
public:
    QCoro::Task<std::optional<PreviewBuildProcessStats>> readTree(std::optional<QString>, qint64) override
    {
        co_return std::nullopt;
    }
};

// The order of the members matters, as C++ builds them from top to bottom and destroys them in
// reverse. The clock has to exist before the scope that refers to it, and performance before
// debug, which keeps a plain pointer to it and is therefore destroyed first.
struct Rig {
    FakeClock clock;
    FakeClockScope scope{clock};
    std::shared_ptr<FakeDebugProjectRoots> projects = std::make_shared<FakeDebugProjectRoots>();
    std::shared_ptr<FakeDebugWebPreview> web = std::make_shared<FakeDebugWebPreview>();
    std::shared_ptr<FakeDebugFlutterTool> flutter = std::make_shared<FakeDebugFlutterTool>();
    ControllerPreviewPerformance performance{std::make_shared<NoRigBuildStats>()};
    ControllerDebug debug{{projects, web, flutter}, &performance};
    // Counts emissions of changed. A start emits too, so tests compare with a value read earlier
    // and not with a fixed number.
    int notifications = 0;

    Rig()
    {
        QObject::connect(&debug, &ControllerDebug::changed, [this] { ++notifications; });
    }
    // Returns while the start may still be waiting at the web gate. Run drainEvents before reading
    // done or the session, or the coroutine may not have got that far.
    std::shared_ptr<Launched<void>> startWeb(PreviewTargetPlatform platform = PreviewTargetPlatform::chrome)
    {
        return launch(debug.startDebug(u"/p/site"_s, u"web_basic"_s, platform));
    }
};

} // namespace

TEST(ControllerDebug, AWebRunGoesLiveAndASecondStartIsRefused)
{
    Rig rig;
    auto first = rig.startWeb(PreviewTargetPlatform::edge);
    drainEvents();
    EXPECT_EQ(rig.debug.session().state, DebugSessionState::starting);
    EXPECT_EQ(rig.debug.targetPlatform(), PreviewTargetPlatform::chrome); // Edge runs as Chrome on the web
    EXPECT_EQ(rig.performance.phase(), PreviewPerformancePhase::preparing);

    // The gate is still closed here, so done can only be true because the second start returned
    // without waiting. It is dropped, not queued: the preview still counts one start.
    auto refused = rig.startWeb();
    drainEvents();
    EXPECT_TRUE(refused->done);
    EXPECT_EQ(rig.web->starts, 1);

    rig.web->gate.settle(true);
    drainEvents();
    ASSERT_TRUE(first->done);
    const DebugSessionModel& session = rig.debug.session();
    EXPECT_EQ(session.state, DebugSessionState::running);
    EXPECT_EQ(session.previewUrl, u"http://127.0.0.1:3850/"_s);
    EXPECT_EQ(session.vmServiceUrl, u"http://127.0.0.1:9223"_s);
    EXPECT_EQ(session.deviceId, u"chrome"_s);
    EXPECT_EQ(session.logLines.last(), "Debug ready at http://127.0.0.1:3850/");
    EXPECT_EQ(rig.performance.phase(), PreviewPerformancePhase::running);

    // The same refusal must hold in the running state, not just while starting.
    auto again = rig.startWeb();
    drainEvents();
    EXPECT_TRUE(again->done);
    EXPECT_EQ(rig.web->starts, 1);
}

TEST(ControllerDebug, AStopDuringTheStartEndsStoppedAndTheLateStartStaysQuiet)
{
    Rig rig;
    auto starting = rig.startWeb();
    drainEvents();
    // The start is still held at the gate, so the stop has to reach a preview session that the
    // start has not yet received.
    auto stopping = launch(rig.debug.stopDebug());
    drainEvents();
    ASSERT_TRUE(stopping->done);
    EXPECT_EQ(rig.debug.session().state, DebugSessionState::stopped);
    EXPECT_EQ(rig.debug.session().logLines.last(), "Debug session stopped.");
    EXPECT_EQ(rig.web->created->stops, 1); // the session created meanwhile is stopped

    // The late start may not add a line, not even its ready message, so the whole log is compared
    // and not just the last entry.
    const QStringList log = rig.debug.session().logLines;
    rig.web->gate.settle(true);
    drainEvents();
    ASSERT_TRUE(starting->done);
    EXPECT_EQ(rig.debug.session().state, DebugSessionState::stopped);
    EXPECT_EQ(rig.debug.session().logLines, log);
    EXPECT_EQ(rig.web->created->stops, 2); // the returned session is stopped again
    EXPECT_EQ(rig.performance.phase(), PreviewPerformancePhase::stopped);
}

TEST(ControllerDebug, AFailedRunKeepsFailedThroughAStop)
{
    Rig rig;
    auto starting = rig.startWeb();
    // Settled before any event is drained, so the start finds its answer waiting and fails in a
    // single drain.
    rig.web->gate.settle(false);
    drainEvents();
    ASSERT_TRUE(starting->done);
    EXPECT_EQ(rig.debug.session().state, DebugSessionState::failed);
    EXPECT_EQ(rig.debug.session().errorMessage, u"Project folder not found"_s);
    EXPECT_EQ(rig.debug.session().logLines.last(), "Debug failed: Project folder not found");
    EXPECT_EQ(rig.performance.phase(), PreviewPerformancePhase::failed);
    EXPECT_EQ(rig.performance.errorMessage(), u"Project folder not found"_s);

    // Nothing left to stop: the stop leaves the failed session untouched.
    const QStringList log = rig.debug.session().logLines;
    awaitReal(rig.debug.stopDebug());
    EXPECT_EQ(rig.debug.session().logLines, log);
    EXPECT_EQ(rig.debug.session().state, DebugSessionState::failed);
}

TEST(ControllerDebug, AFlutterRunWithoutAdapterFailsAsABadState)
{
    Rig rig;
    // Without a project type the run takes the Flutter path, where the web runs of the other tests
    // pass web_basic. The windows target is not kept: it becomes Chrome, with web-server as the
    // device.
    auto starting = launch(rig.debug.startDebug(u"/p/app"_s, std::nullopt, PreviewTargetPlatform::windows));
    drainEvents();
    ASSERT_TRUE(starting->done);
    EXPECT_EQ(rig.debug.targetPlatform(), PreviewTargetPlatform::chrome);
    EXPECT_EQ(rig.debug.session().deviceId, u"web-server"_s);
    EXPECT_EQ(rig.debug.session().state, DebugSessionState::failed);
    EXPECT_EQ(rig.debug.session().errorMessage, u"Bad state: The Dart debug adapter failed to start."_s);
    EXPECT_EQ(rig.flutter->releasedPorts, QList<int>{3847}); // freed before the launch
    EXPECT_EQ(rig.performance.targetDisplayLabel(), u"Chrome (web)"_s);
}

TEST(ControllerDebug, TheLogKeepsItsLast200LinesAndNotifiesOncePerBurst)
{
    Rig rig;
    auto starting = rig.startWeb();
    drainEvents();
    ASSERT_TRUE(rig.web->lastHost);
    // Read after the start has been drained, so that the notifications of the start itself are not
    // counted with those of the burst.
    const int before = rig.notifications;
    for (int i = 1; i <= 201; ++i)
        rig.web->lastHost->appendLog(u"line %1"_s.arg(i));
    const QStringList& log = rig.debug.session().logLines;
    ASSERT_EQ(log.size(), 200);
    EXPECT_EQ(log.first(), "line 2");
    EXPECT_EQ(log.last(), "line 201");
    EXPECT_EQ(rig.notifications, before); // deferred
    // The fake clock stands still during the loop, so all 201 lines fall into one waiting period
    // and together give a single notification.
    rig.clock.advance(ControllerDebug::notifyCoalescing);
    EXPECT_EQ(rig.notifications, before + 1);
    EXPECT_EQ(rig.performance.logLines().last(), "line 201"); // mirrored
    // Lets the suspended start run to its end while the rig still exists.
    rig.web->gate.settle(true);
    drainEvents();
}

TEST(ControllerDebug, ADeviceChoiceIsKeptPerCanonicalProjectFolder)
{
    Rig rig;
    // Three spellings lead to one canonical folder. The backslash form used below has no entry of
    // its own, yet it must end at the same key.
    rig.projects->roots = {{u"/w/app"_s, u"/w/app"_s}, {u"/w/app/"_s, u"/w/app"_s}, {u"/w"_s, u"/w/app"_s}};
    rig.debug.selectDevice(u"emulator-5554"_s, u"\\w\\app"_s);
    int notes = rig.notifications;

    // Chosen through another spelling, pixel replaces emulator-5554 instead of being stored beside
    // it, so all four lookups below give pixel.
    rig.debug.selectDevice(u"pixel"_s, u"/w"_s);
    EXPECT_EQ(rig.notifications, notes + 1);
    for (const QString& folder : {u"/w/app"_s, u"/w/app/"_s, u"\\w\\app"_s, u"/w"_s})
        EXPECT_EQ(rig.debug.selectedDeviceForRoot(folder), u"pixel"_s) << folder.toStdString();
    EXPECT_EQ(rig.debug.selectedDeviceForRoot(u"/other"_s), std::nullopt);

    notes = rig.notifications;
    rig.debug.selectDevice(u"web-server"_s, u"/w/app/"_s); // the default drops the choice
    EXPECT_EQ(rig.notifications, notes + 1);
    EXPECT_EQ(rig.debug.selectedDeviceForRoot(u"/w"_s), std::nullopt);
    rig.debug.selectDevice(std::nullopt, u"/w"_s); // nothing stored: no notification
    EXPECT_EQ(rig.notifications, notes + 1);
}

TEST(ControllerDebug, TheBrowserGetsAThrowAwayProfileAndRemoteDebuggingOnlyDuringARun)
{
    Rig rig;
    rig.web->browser = u"/opt/browser/chrome"_s;
    const QString address = u"http://127.0.0.1:3850/"_s;
    const auto open = [&](const QString& url) { return awaitReal(rig.debug.openExternalBrowser(url)); };
    // The profile folder of a launch's arguments.
    const auto profileOf = [](const QStringList& arguments) {
        // The prefix is 16 characters long, hence mid(16): --user-data-dir=/tmp/x gives /tmp/x. An
        // empty result means that no profile was passed.
        for (const QString& argument : arguments)
            if (argument.startsWith(u"--user-data-dir="_s))
                return argument.mid(16);
        return QString();
    };

    // Text that is no address is turned down before a browser is launched, so no arguments are
    // recorded.
    EXPECT_FALSE(open(u"not an address"_s));
    EXPECT_TRUE(rig.web->browserArguments.isEmpty());

    // Without a run the browser is started without a debugging port, and
    // closed again at once with its profile.
    EXPECT_FALSE(open(address));
    ASSERT_EQ(rig.web->browserArguments.size(), 1);
    const QStringList idle = rig.web->browserArguments.last();
    EXPECT_FALSE(idle.join(u' ').contains(u"remote-debugging"_s));
    EXPECT_EQ(idle.last(), address);
    EXPECT_FALSE(profileOf(idle).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(profileOf(idle)));
    EXPECT_EQ(rig.web->browsers.last()->signalsSent, QList<int>{SIGTERM});

    auto starting = rig.startWeb();
    rig.web->gate.settle(true);
    drainEvents();
    ASSERT_TRUE(rig.debug.isSessionActive());
    // Two rounds, so that the second launch meets a browser that is still running and has to
    // replace it.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(open(address));
        const QStringList active = rig.web->browserArguments.last();
        EXPECT_EQ(active.first(), u"--remote-debugging-port=9223"_s);
        EXPECT_EQ(active.last(), address);
        const QString profile = profileOf(active);
        EXPECT_TRUE(QFileInfo(profile).isDir()) << "the profile stands while the browser runs";
        // Compares with the launch before: in the first round entry 1 with the idle entry 0, in
        // the second entry 2 with entry 1. A profile is thus not used twice in a row.
        EXPECT_NE(profile, profileOf(rig.web->browserArguments.value(rig.web->browserArguments.size() - 2)));
    }
    // The second launch ended the first browser and took its profile away.
    const QList<QStringList>& launches = rig.web->browserArguments;
    // Entry 0 is the launch without a run, so entry 1 is the first browser of this run.
    EXPECT_FALSE(QFileInfo::exists(profileOf(launches.value(1))));
    EXPECT_EQ(rig.web->browsers.value(1)->signalsSent, QList<int>{SIGTERM});

    awaitReal(rig.debug.stopDebug());
    EXPECT_FALSE(QFileInfo::exists(profileOf(launches.last()))) << "a stop takes the last profile away";
    EXPECT_EQ(rig.web->browsers.last()->signalsSent, QList<int>{SIGTERM});
}

// A browser that ends with a code other than 0 never showed the preview: the
// run goes on serving it and the log says why; a browser the user closed
// (code 0) stops the run.
TEST(ControllerDebug, ABrowserThatCannotStartIsReportedAndOnlyAClosedOneStopsTheRun)
{
    Rig rig;
    rig.web->browser = u"/opt/browser/chrome"_s;
    const QString address = u"http://127.0.0.1:3850/"_s;
    auto starting = rig.startWeb();
    rig.web->gate.settle(true);
    drainEvents();
    ASSERT_TRUE(rig.debug.isSessionActive());

    ASSERT_TRUE(awaitReal(rig.debug.openExternalBrowser(address)));
    // The log takes over only the message of this line: the bracketed prefix with time and source
    // file is cut off, as the expected text below shows.
    rig.web->browsers.last()->err("[12:12:0101/120000.000000:ERROR:zygote_host_impl_linux.cc(100)] Running as root "
                                  "without --no-sandbox is not supported. See https://crbug.com/638180.\n");
    rig.web->browsers.last()->end(1);
    drainEvents();
    EXPECT_TRUE(rig.debug.isSessionActive()) << "the preview is still served";
    EXPECT_EQ(rig.debug.session().previewUrl, address);
    const QStringList log = rig.debug.session().logLines;
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.at(log.size() - 2), "Chrome could not start (exit code 1): Running as root without --no-sandbox is "
                                      "not supported. See https://crbug.com/638180.");
    EXPECT_EQ(log.last(), "The preview is still served at " + address + ": open the address in a browser.");

    // The failed browser does not block the run: another one can be opened in the same session.
    ASSERT_TRUE(awaitReal(rig.debug.openExternalBrowser(address)));
    rig.web->browsers.last()->end(0);
    drainEvents();
    EXPECT_FALSE(rig.debug.isSessionActive()) << "a browser the user closed ends the run";
    // Looked up with contains and not as the last line, since a stop writes a closing line of its
    // own.
    EXPECT_TRUE(rig.debug.session().logLines.contains(u"Preview tab closed \u2014 stopping preview."_s));
}
