// The Flutter SDK's virtual devices through the fake flutter and the fake
// Android emulator program: the listing's table, launches watched for three
// seconds on the test clock, and the creation of a default device.

#include "services/runtime/flutter_emulators_helper.h"

#include "services/runtime/orvane_shell_environment_helper.h"

#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/fake_android_sdk.h"
#include "support/fake_clock.h"
#include "support/fake_tool_bin.h"
#include "support/process_wait.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString fixtureBin = QStringLiteral(ORVANE_TEST_FIXTURES "/bin");

// A missing file reads as an empty string. Tests count on that when they expect no calls, because
// the fake's log need not exist then.
QString readEmulatorFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeEmulatorFile(const QString& path, const QString& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
}

QStringList idsOf(const QList<FlutterEmulatorInfo>& emulators)
{
    QStringList ids;
    for (const FlutterEmulatorInfo& emulator : emulators)
        ids << emulator.id;
    return ids;
}

// The fake flutter on the tools' path, resolved as the user's SDK, and the
// emulators it lists kept in a file.
class FlutterEmulators : public ::testing::Test {
protected:
    void SetUp() override
    {
        OrvaneShellEnvironmentHelper::setLocatorForTesting(fixtureBin + u"/which"_s);
        m_tools.addFlutterSdk();
        // The fixture's which answers with this value, so the fake flutter is found as if it were
        // on the user's path. Setting it to an empty text is how a test takes the SDK away.
        m_tools.setEnv("FAKE_WHICH_flutter", (m_tools.folder() + u"/flutter"_s).toUtf8());
        m_tools.setEnv("FAKE_FLUTTER_EMULATORS", emulatorsFile().toUtf8());
        m_tools.setEnv("FAKE_FLUTTER_LOG", flutterLog().toUtf8());
    }
    void TearDown() override
    {
        // What a launch left running is the test's to end.
        for (const auto& process : FlutterEmulatorsHelper::Testing::runningLaunches())
            process->kill(SIGKILL);
        // The kill only sends the signal; a launch leaves the list once its exit has been noticed.
        // Without the wait, a leftover would be counted among the running launches of the next
        // test.
        EXPECT_TRUE(waitUntil([] { return FlutterEmulatorsHelper::Testing::runningLaunches().isEmpty(); }));
        OrvaneShellEnvironmentHelper::setLocatorForTesting(std::nullopt);
    }

    QString emulatorsFile() const { return m_work.path() + u"/emulators.txt"_s; }
    QString flutterLog() const { return m_work.path() + u"/flutter.log"_s; }
    // The emulator commands the fake flutter was given (the SDK's own
    // version checks left out), one a line.
    QString emulatorCalls() const
    {
        // The lines are kept whole and in order, so a comparison with the expected text also
        // catches an extra, missing or repeated call.
        QString calls;
        for (const QString& line : readEmulatorFile(flutterLog()).split(u'\n', Qt::SkipEmptyParts))
            if (line.startsWith(u"emulators"_s))
                calls += line + u'\n';
        return calls;
    }
    QString emulatorLog() const { return m_work.path() + u"/emulator.log"_s; }

    // Runs a launch to its end: the test clock moves only to the three-second
    // watch, and only when `watchPasses` says the emulator keeps running.
    FlutterEmulatorLaunchResult launch(const QString& id, bool isIos, bool watchPasses)
    {
        // The leading colons are needed because this method's own name hides the free function.
        // That one starts the coroutine and returns at once, which leaves the test free to move
        // the clock while the launch waits.
        auto running = ::launch(FlutterEmulatorsHelper::launchEmulator(id, isIos));
        // With a horizon of zero the clock stands still, so the launch can finish only through the
        // exit of the process and not because the watch ran out.
        const auto horizon = watchPasses ? std::chrono::milliseconds(FlutterEmulatorsHelper::androidLaunchWatch)
                                         : std::chrono::milliseconds(0);
        EXPECT_TRUE(driveUntil(m_clock, [&] { return running->done; }, horizon));
        // An exception from the coroutine is kept in the state object; throwing it again makes the
        // test fail with the original reason instead of an empty result.
        if (running->error)
            std::rethrow_exception(running->error);
        return running->value.value_or(FlutterEmulatorLaunchResult{});
    }

    FakeClock m_clock;
    // Declared after the clock it refers to, so it is destroyed first and never outlives it.
    FakeClockScope m_clockScope{m_clock};
    QTemporaryDir m_work;
    FakeToolBin m_tools;
};

TEST(FlutterEmulatorsListing, RowsAfterTheHeaderWithFourColumnsOfAKnownPlatform)
{
    const QString noHeader = u"pixel • Pixel • Google • android\n"_s;
    EXPECT_TRUE(FlutterEmulatorsHelper::parseFlutterEmulatorsListOutput(noHeader).isEmpty());

    // The row before the header and the one after the "To run" hint look valid but lie outside the
    // table. Blank lines do not end it, a row of three columns is skipped, and so is one with a
    // platform other than android or ios.
    const QString output = u"3 available emulators:\n"
                           u"stray • row • before • android\n"
                           u"Id • Name • Manufacturer • Platform   \n"
                           u"\n"
                           u"pixel_7 • Pixel 7 • Google • Android   \n"
                           u"   \n"
                           u"three • columns • only\n"
                           u"tv • Some TV • Acme • fuchsia\n"
                           u"apple_ios_simulator • iOS Simulator • Apple • ios\n"
                           u"To run an emulator, run 'flutter emulators --launch <emulator id>'.\n"
                           u"after • the • hints • android\n"_s;
    const QList<FlutterEmulatorInfo> emulators = FlutterEmulatorsHelper::parseFlutterEmulatorsListOutput(output);
    // The platform is stored trimmed and in lower case, so "Android" with trailing blanks becomes
    // "android", while the name keeps its capitals.
    EXPECT_EQ(emulators, (QList<FlutterEmulatorInfo>{{u"pixel_7"_s, u"Pixel 7"_s, u"Google"_s, u"android"_s},
                                                     {u"apple_ios_simulator"_s, u"iOS Simulator"_s, u"Apple"_s, u"ios"_s}}));
    EXPECT_TRUE(FlutterEmulatorsHelper::parseFlutterEmulatorsListOutput(
                    u"Id • Name • Manufacturer • Platform\nTo create one…\nx • y • z • ios\n"_s)
                    .isEmpty());
}

TEST_F(FlutterEmulators, TheListingRunsTheToolAndIsEmptyOnEveryFailure)
{
    writeEmulatorFile(emulatorsFile(), u"pixel_7 • Pixel 7 • Google • android\napple_ios_simulator • iOS Simulator • Apple • ios\n"_s);
    EXPECT_EQ(idsOf(runTask(FlutterEmulatorsHelper::listEmulators())), (QStringList{u"pixel_7"_s, u"apple_ios_simulator"_s}));
    EXPECT_EQ(emulatorCalls(), u"emulators\n"_s);

    // A tool that hangs is stopped at the listing's limit.
    m_tools.setEnv("FAKE_FLUTTER_FAIL", "emulators-hang");
    ConsoleCapture console;
    // Started without waiting, because the limit runs on the test clock and passes only while
    // driveUntil moves it. The two minutes are an upper bound for that movement, not the limit
    // itself.
    auto hanging = ::launch(FlutterEmulatorsHelper::listEmulators());
    ASSERT_TRUE(driveUntil(m_clock, [&] { return hanging->done; }, std::chrono::minutes(2)));
    // A hang gives an empty list and a console line; the caller gets no exception.
    EXPECT_TRUE(hanging->value->isEmpty());
    EXPECT_TRUE(console.contains(u"FlutterEmulatorsHelper.listEmulators: "_s));

    // No SDK at all.
    console.clear();
    // The hang mode is still set, so the text about the missing runtime also shows that the lookup
    // failed before the tool was started.
    m_tools.setEnv("FAKE_WHICH_flutter", "");
    EXPECT_TRUE(runTask(FlutterEmulatorsHelper::listEmulators()).isEmpty());
    EXPECT_TRUE(console.contains(u"FlutterEmulatorsHelper.listEmulators: Flutter preview runtime not found."_s));
}

TEST_F(FlutterEmulators, AnAndroidLaunchIsWatchedForThreeSecondsAndExplainsAnEarlyExit)
{
    FakeAndroidSdk sdk;
    sdk.setEnv("FAKE_EMULATOR_LOG", emulatorLog().toUtf8());
    const QString systemImage = u"Could not find the system image for pixel_7. Install it in Android Studio, or "
                                u"create a Orvane emulator instead."_s;
    struct Case {
        const char* mode;
        bool keepsRunning;
        bool ok;
        QString message;
    };
    // The second field decides whether the clock may run through the watch. "boot" outlives it and
    // counts as launched. The others exit early, which is not a failure as such: "again" is ok
    // because the device already runs. "fail" hands on the program's own words, and "silent",
    // which leaves none, falls back to the general text.
    for (const Case& c : {Case{"boot", true, true, u"Launched pixel_7."_s},
                          Case{"panic", false, false, systemImage},
                          Case{"again", false, true, u"Emulator is already running."_s},
                          Case{"fail", false, false, u"emulator: the fake was told to fail"_s},
                          Case{"silent", false, false, u"Could not launch pixel_7."_s}}) {
        SCOPED_TRACE(c.mode);
        sdk.setEnv("FAKE_EMULATOR_MODE", QByteArray(c.mode));
        const FlutterEmulatorLaunchResult result = launch(u"pixel_7"_s, false, c.keepsRunning);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.message, c.message);
        // Only the booted one stays held (it came first and runs on).
        EXPECT_TRUE(waitUntil([] { return FlutterEmulatorsHelper::Testing::runningLaunches().size() == 1; }));
    }
    // The emulator runs on after the watch; its handle goes when it exits.
    const auto running = FlutterEmulatorsHelper::Testing::runningLaunches();
    ASSERT_EQ(running.size(), 1);
    EXPECT_FALSE(running.first()->hasExited());
    // Ending the process from outside shows that the handle is still observed after the launch has
    // returned its result.
    running.first()->kill(SIGKILL);
    EXPECT_TRUE(waitUntil([] { return FlutterEmulatorsHelper::Testing::runningLaunches().isEmpty(); }));

    // Started from the SDK's emulator folder with the SDK in front.
    const QString root = sdk.root();
    // A single arg call fills in every %1. With a root of /sdk the text ends in
    // path=/sdk/emulator:/sdk/platform-tools, which puts the SDK's own programs first in the
    // search.
    const QString expected = u"-avd pixel_7 | cwd=%1/emulator | home=%1 | root=%1 | path=%1/emulator:%1/platform-tools\n"_s.arg(root);
    // The first log line belongs to the "boot" case. section drops the line break, so it is added
    // again for the comparison.
    EXPECT_EQ(readEmulatorFile(emulatorLog()).section(u'\n', 0, 0) + u'\n', expected);
    // Five cases with one line each, so no launch was tried twice.
    EXPECT_EQ(readEmulatorFile(emulatorLog()).count(u'\n'), 5);
    EXPECT_TRUE(emulatorCalls().isEmpty()) << "Android devices are started without the tool";
}

TEST_F(FlutterEmulators, IdsThatCouldReadAsOptionsOrPathsStartNothing)
{
    FakeAndroidSdk sdk;
    sdk.setEnv("FAKE_EMULATOR_LOG", emulatorLog().toUtf8());
    // The ids become program arguments: one with a leading dash would be read as an option, and
    // "../pixel" could lead out of the folder of devices. The empty id is refused as well, with
    // nothing between "launch" and the colon in its message.
    for (const QString& id : {u"-wipe-data"_s, u"../pixel"_s, u"a b"_s, u""_s, u".hidden"_s}) {
        // Both kinds are tried because they end in different programs, the emulator and the
        // flutter tool, and the check has to come before either.
        for (const bool isIos : {false, true}) {
            SCOPED_TRACE((id + (isIos ? u" ios"_s : u" android"_s)).toStdString());
            const FlutterEmulatorLaunchResult result = launch(id, isIos, false);
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.message, u"Could not launch "_s + id + u": not a valid emulator id."_s);
        }
    }
    // The fake emulator writes this file when it starts, so its absence proves more than the
    // refusal text does.
    EXPECT_FALSE(QFile::exists(emulatorLog()));
    EXPECT_TRUE(emulatorCalls().isEmpty());
    // The counterpart: capitals, digits, underscore, dash and dot are fine inside an id, so
    // ordinary device names are not shut out.
    EXPECT_TRUE(FlutterEmulatorsHelper::isLaunchableId(u"Pixel_7_API_35-x86.64"_s));
}

TEST_F(FlutterEmulators, WithoutAnEmulatorProgramAnAndroidLaunchAsksForTheSdk)
{
    // Points the Android tools' folder of virtual devices at the test's own directory. The
    // variable is set directly and not through m_tools, so the test removes it again itself.
    qputenv("ANDROID_AVD_HOME", m_work.path().toUtf8());
    const FlutterEmulatorLaunchResult result = launch(u"pixel_7"_s, false, false);
    qunsetenv("ANDROID_AVD_HOME");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, u"Android emulator tools were not found. Download the Android SDK, then try again."_s);
}

TEST_F(FlutterEmulators, TheIosSimulatorIsLaunchedThroughTheTool)
{
    // The watch does not apply here: the clock stays still, and the result comes when the tool has
    // ended.
    FlutterEmulatorLaunchResult result = launch(u"apple_ios_simulator"_s, true, false);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, u"Launched apple_ios_simulator."_s);
    EXPECT_EQ(emulatorCalls(), u"emulators --launch apple_ios_simulator\n"_s);

    m_tools.setEnv("FAKE_FLUTTER_FAIL", "emulators-launch");
    result = launch(u"apple_ios_simulator"_s, true, false);
    EXPECT_FALSE(result.ok);
    // A failing tool gives the same general sentence as an Android emulator that exits without a
    // word.
    EXPECT_EQ(result.message, u"Could not launch apple_ios_simulator."_s);
}

TEST_F(FlutterEmulators, CreatingPicksTheFirstFreeNameAndReportsItsSteps)
{
    FakeAndroidSdk sdk;
    // The plain name and the one ending in _2 are taken, so the search goes on to _3. Numbering
    // starts at 2, as the plain name counts as the first.
    writeEmulatorFile(emulatorsFile(), u"orvane_phone • Orvane phone • Google • android\n"
                               u"orvane_phone_2 • Orvane phone 2 • Google • android\n"_s);
    QList<std::pair<double, QString>> steps;
    const FlutterEmulatorCreateResult result = runTask(FlutterEmulatorsHelper::createDefaultAndroidEmulator(
        [&](double fraction, const QString& message) { steps.append({fraction, message}); }));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.emulatorId, u"orvane_phone_3"_s);
    EXPECT_EQ(result.message, u"Android emulator created."_s);
    // The list is compared as a whole, so a step that is missing, repeated or out of order fails.
    EXPECT_EQ(steps, (QList<std::pair<double, QString>>{{0.85, u"Emulator image ready"_s},
                                                        {0.9, u"Creating emulator…"_s},
                                                        {0.95, u"Starting emulator…"_s},
                                                        {1.0, u"Done"_s}}));
    // The first listing finds the names in use, and a second one follows the creation. The new
    // name must not be chosen without the first, or it could collide with an existing device.
    EXPECT_EQ(emulatorCalls(), u"emulators\nemulators --create --name orvane_phone_3\nemulators\n"_s);
}

TEST_F(FlutterEmulators, AFailedCreationSaysWhatTheToolMissed)
{
    // Without the managed SDK the emulator packages are not completed and the
    // tool is asked anyway.
    m_tools.setEnv("FAKE_FLUTTER_FAIL", "emulators-create");
    QList<double> fractions;
    const FlutterEmulatorCreateResult result = runTask(FlutterEmulatorsHelper::createDefaultAndroidEmulator(
        [&](double fraction, const QString&) { fractions << fraction; }));
    EXPECT_FALSE(result.ok);
    // No id is given on failure, so a caller has nothing it could try to launch.
    EXPECT_EQ(result.emulatorId, std::nullopt);
    EXPECT_EQ(result.message, u"Android system image is still installing or missing. Wait for the download to "
                              u"finish, then try again."_s);
    // The 0.85 step of the successful run is absent because no packages were completed, and
    // nothing follows 0.9 because the creation failed there.
    EXPECT_EQ(fractions, QList<double>{0.9});
    // The file of emulators was never written, so the listing is empty and the name needs no
    // number. After the failure the tool is not asked for a second listing.
    EXPECT_EQ(emulatorCalls(), u"emulators\nemulators --create --name orvane_phone\n"_s);
}

} // namespace
