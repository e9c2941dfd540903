// The Flutter project's road as one scripted run through the real windows:
// sign-in with a new local account, a new Flutter app made by the Flutter
// tool from the create screen (connected to Firebase at its Firebase step)
// and opened again from its card on the dashboard, lib/main.dart opened from the explorer, a declaration typed below its last
// line without its ';' shown under Problems by the Dart analysis server and cleared once the
// ';' is typed, then the preview started from the run toolbar, served on the
// web-server device and opened in the browser, and stopped again; last, back
// on the dashboard, the language server has ended. Beside it, the device
// manager opened from the preview's target menu lists the fake SDK's
// emulators and launches one.
//
// Without a Flutter SDK the fake one of tests/fixtures stands in: its
// `flutter` creates the project and resolves its packages, its debug adapter
// serves the project's web folder, and its `dart language-server` speaks the
// protocol over stdio. Where a `flutter` is on the PATH the same road runs
// against it, else that run is skipped and says so. The browser is a stand-in
// in both (no window opens on the machine that runs the road).
//
// Everything happens through clicks and keys on the widgets; the screens' own
// objects are only read. Every failure names its step.

#include "road_fixture.h"
#include "road_walk.h"

#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/debug_controller/controller_debug.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "services/runtime/bundled_flutter_sdk_helper.h"
#include "services/runtime/orvane_runtime_version_helper.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/popup_menu/orvane_popup_menu_action_row.h"
#include "widgets/preview/device_manager_dialog.h"
#include "widgets/preview/preview_run_toolbar_widget.h"
#include "widgets/preview/preview_target_platform_dropdown.h"
#include "widgets/project_editor_view/bottom_panel/problems_panel_widget.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/scrivel/scrivel_control.h"

#include "support/fake_tool_bin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using road::click;
using road::portFree;
using road::readText;
using road::shownTexts;
using road::stepLimitMs;

const QString email = QStringLiteral("ada@engines.example");
const QString userName = QStringLiteral("Ada Lovelace");
const QString projectName = QStringLiteral("Road Flutter");
const QString mainFile = QStringLiteral("lib/main.dart");
const QString unfinished = QStringLiteral("final roadCount = 7");
const QString expected = QStringLiteral("Expected to find ';'.");
const QString previewAddress = QStringLiteral("http://127.0.0.1:3847");

// A `flutter` on the PATH that is not one of this checkout's fakes, of at
// least the version the program pins (an older one the program would replace
// with a download of its own); else why there is none.
std::optional<QString> realFlutter(QString& whyNot)
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("flutter"));
    if (found.isEmpty() || QFileInfo(found).canonicalFilePath().startsWith(QDir(ORVANE_TEST_FIXTURES).canonicalPath())) {
        whyNot = QStringLiteral("no Flutter SDK on the PATH: the road ran against the fake SDK only");
        return std::nullopt;
    }
    QProcess probe;
    probe.start(found, {QStringLiteral("--version")});
    probe.waitForFinished(stepLimitMs);
    const std::optional<QString> version =
        OrvaneRuntimeCliHelper::parseFlutterVersion(QString::fromUtf8(probe.readAllStandardOutput()));
    const QString pin = BundledFlutterSdkHelper::requiredPinVersion();
    if (!version || !OrvaneRuntimeVersionHelper::isAtLeast(*version, pin)) {
        whyNot = QStringLiteral("the Flutter SDK at %1 is %2, older than %3: the road ran against the fake SDK only")
                     .arg(found, version.value_or(QStringLiteral("of no known version")), pin);
        return std::nullopt;
    }
    return found;
}

// The living children of this process whose command line holds `word`.
QStringList childrenRunning(const QString& word)
{
    QStringList found;
    for (const QString& child : road::livingChildren()) {
        const QString pid = child.section(u' ', 0, 0);
        QString command = readText(QStringLiteral("/proc/%1/cmdline").arg(pid));
        command.replace(QChar(u'\0'), u' ');
        if (command.contains(word))
            found << pid + QStringLiteral(" ") + command.trimmed();
    }
    return found;
}

class FlutterRoad : public road::RoadFixture {
protected:
    bool waitFor(const std::function<bool()>& condition, bool moveClock = true, int limitMs = stepLimitMs)
    {
        return walk.waitFor(condition, moveClock, limitMs);
    }
    ProjectEditorView* view() const { return walk.editorView(); }
    QString projectRoot() const
    {
        return appContainer().read(ideSessionController).lastExportPath().value_or(QString());
    }
    QString browserLog() const { return readText(tools.root() + QStringLiteral("/browser.log")); }
    // What the fake SDK was asked, for failure messages.
    std::string sdkCalls() const
    {
        return readText(tools.root() + QStringLiteral("/flutter.log")).right(1500).toStdString();
    }

    // The browser stand-in in front of PATH, for both SDKs.
    void placeBrowser()
    {
        tools.add(QStringLiteral("browser"), QStringLiteral("google-chrome"));
        tools.setEnv("FAKE_BROWSER_LOG", (tools.root() + QStringLiteral("/browser.log")).toUtf8());
    }

    // The fake SDK in front of PATH: its doctor finds nothing to repair, its
    // debug adapter serves the project's web folder, its dart runs the fake
    // language server. The cloud tools and the Firebase command line of the
    // Flutter profile are fakes too.
    void placeFakeSdk()
    {
        tools.addFlutterSdk();
        tools.add(QStringLiteral("gcloud"));
        tools.add(QStringLiteral("firebase"));
        // The Firebase command line is signed in, in a home of the road's own
        // (a login name without an account entry makes HOME the home), and
        // its account has one project.
        const QString home = tools.root() + QStringLiteral("/home");
        QDir().mkpath(home + QStringLiteral("/.config/configstore"));
        QFile credentials(home + QStringLiteral("/.config/configstore/firebase-tools.json"));
        ASSERT_TRUE(credentials.open(QIODevice::WriteOnly));
        credentials.write(R"({"tokens": {"refresh_token": "road-refresh"}, "user": {"email": "road@example.com"}})");
        credentials.close();
        tools.setEnv("HOME", home.toUtf8());
        tools.setEnv("USER", "orvane-road-no-such-user");
        tools.setEnv("FAKE_FIREBASE_ACCOUNT", "road@example.com");
        tools.setEnv("FAKE_FIREBASE_STDOUT", R"({"result": [{"projectId": "road-app", "displayName": "Road App"}]})");
        // An SDK named by FLUTTER_ROOT would come before the one on the PATH.
        if (qEnvironmentVariableIsSet("FLUTTER_ROOT"))
            tools.setEnv("FLUTTER_ROOT", QByteArray());
        const QString doctor = tools.root() + QStringLiteral("/doctor");
        QDir().mkpath(doctor);
        QFile report(doctor + QStringLiteral("/1.txt"));
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write("[\xE2\x9C\x93] Flutter (Channel stable, 3.44.4)\n[\xE2\x9C\x93] Chrome - develop for the web\n\n"
                     "\xE2\x80\xA2 No issues found!\n");
        report.close();
        tools.setEnv("FAKE_FLUTTER_DOCTOR", doctor.toUtf8());
        tools.setEnv("FAKE_FLUTTER_LOG", (tools.root() + QStringLiteral("/flutter.log")).toUtf8());
        tools.setEnv("FAKE_FLUTTER_DAP", ORVANE_TEST_FIXTURES "/../support/fake_debug_adapter.mjs");
        tools.setEnv("FAKE_DAP_LAUNCH", "serve");
        tools.setEnv("FAKE_DART_LANGUAGE_SERVER", ORVANE_TEST_FIXTURES "/../support/fake_dart_language_server.mjs");
    }

    // The error the analysis server reports for the typed line of lib/main.dart, as Problems lists it.
    std::optional<CodeIssue> shownError() const
    {
        ProblemsPanelWidget* panel = walk.problems();
        if (!panel)
            return std::nullopt;
        for (const CodeIssue& issue : panel->issues())
            if (issue.file == mainFile && issue.type == CodeIssueType::error && issue.line == typedLine)
                return issue;
        return std::nullopt;
    }

    // Waits until the file on disk holds what the editor shows.
    bool saved()
    {
        const QString path = QDir(projectRoot()).filePath(mainFile);
        return waitFor([&] { return readText(path) == walk.editor()->text(); });
    }

    // The page the preview serves at `address`, or an empty text while it serves none.
    static QString servedPage(const QString& address)
    {
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(address + QStringLiteral("/"))));
        QElapsedTimer elapsed;
        elapsed.start();
        while (!reply->isFinished() && elapsed.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QString body = reply->error() == QNetworkReply::NoError ? QString::fromUtf8(reply->readAll()) : QString();
        delete reply;
        return body;
    }

    void walkTheRoad();

    int typedLine = 0;

    FakeToolBin tools;
};

void FlutterRoad::walkTheRoad()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    {
        SCOPED_TRACE("step 1: sign-in and a new Flutter app from the create screen");
        ASSERT_EQ(walk.start(), QString());
        ASSERT_EQ(walk.signInNewUser(email, userName), QString());
        ASSERT_EQ(walk.createFlutterProject(projectName), QString()) << sdkCalls();
        ASSERT_NE(view(), nullptr);
        ASSERT_TRUE(QFileInfo(QDir(projectRoot()).filePath(QStringLiteral("pubspec.yaml"))).isFile())
            << "no pubspec.yaml in " << projectRoot().toStdString() << "; the tool was asked: " << sdkCalls();
    }

    {
        SCOPED_TRACE("step 2: back on the dashboard, the project's card opens it");
        ASSERT_EQ(walk.backToDashboard(), QString());
        ASSERT_EQ(walk.openProjectCard({projectName, QStringLiteral("road_flutter")}), QString());
    }

    {
        SCOPED_TRACE("step 3: lib/main.dart edited; a declaration without its ';' shows under Problems");
        ASSERT_EQ(walk.openFromExplorer(mainFile), QString());
        const QString before = walk.editor()->text();
        QWidget* control = walk.editor()->control();
        control->setFocus();
        // After the file's last line, below its imports and classes.
        ASSERT_TRUE(before.endsWith(u'\n')) << before.right(80).toStdString();
        typedLine = int(before.count(u'\n')) + 1;
        QTest::keyClick(control, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(control, unfinished);
        ASSERT_EQ(walk.editor()->text(), before + unfinished)
            << "the editor holds: " << walk.editor()->text().right(120).toStdString();
        ASSERT_TRUE(saved()) << "the edit was not saved";
        std::optional<CodeIssue> issue;
        ASSERT_TRUE(waitFor([&] { return (issue = shownError()).has_value(); }))
            << "no error under Problems; it shows: "
            << (walk.problems() ? walk.problems()->emptyText().toStdString() : std::string("no Problems panel")) << "; "
            << appContainer().read(analyzerController).diagnostics().size() << " diagnostics; "
            << walk.listedProblems().toStdString();
        EXPECT_EQ(issue->message, expected) << walk.listedProblems().toStdString();
    }

    {
        SCOPED_TRACE("step 4: the ';' typed at the end of the line clears the error");
        QWidget* control = walk.editor()->control();
        QTest::keyClick(control, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(control, QStringLiteral(";"));
        ASSERT_TRUE(walk.editor()->text().endsWith(QStringLiteral("\n") + unfinished + QStringLiteral(";")))
            << "the editor holds: " << walk.editor()->text().right(120).toStdString();
        ASSERT_TRUE(saved()) << "the fix was not saved";
        ASSERT_TRUE(waitFor([&] { return !shownError().has_value(); }))
            << "the fixed error stays under Problems: " << walk.listedProblems().toStdString();
    }

    ControllerDebug& debug = appContainer().read(debugController);
    const auto runLog = [&] { return debug.logLines().join(u'\n').right(2000).toStdString(); };
    {
        SCOPED_TRACE("step 5: the preview started from the run toolbar runs, is served and opens in the browser");
        ASSERT_TRUE(waitFor([&] { return walk.runToolbarButton(QStringLiteral("Run preview")) != nullptr; }))
            << "no Run preview; shown: " << shownTexts().toStdString();
        click(walk.runToolbarButton(QStringLiteral("Run preview")));
        PreviewRunToolbarWidget* toolbar = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (PreviewRunToolbarWidget* each : view()->findChildren<PreviewRunToolbarWidget*>())
                if (each->isVisible() && each->statusLabel() == QStringLiteral("Live"))
                    toolbar = each;
            return toolbar && walk.runToolbarButton(QStringLiteral("Stop preview")) != nullptr;
        })) << "the run toolbar does not say Live; the run's log: " << runLog() << "; the tool was asked: " << sdkCalls();
        // The first build of a real SDK takes its time.
        QString page;
        ASSERT_TRUE(waitFor([&] { return !(page = servedPage(previewAddress)).isEmpty(); }, true, 3 * stepLimitMs))
            << "nothing served at " << previewAddress.toStdString() << "; the run's log: " << runLog();
        EXPECT_TRUE(page.contains(QStringLiteral("flutter_bootstrap.js"))) << "served: " << page.left(600).toStdString();
        EXPECT_TRUE(waitFor([&] { return browserLog().contains(previewAddress); }))
            << "the browser was not opened at the preview; it was asked: " << browserLog().toStdString()
            << "; the run's log: " << runLog();
        EXPECT_EQ(debug.session().state, DebugSessionState::running) << runLog();
    }

    {
        SCOPED_TRACE("step 6: Stop preview ends the run and frees the preview's port");
        ASSERT_NE(walk.runToolbarButton(QStringLiteral("Stop preview")), nullptr);
        click(walk.runToolbarButton(QStringLiteral("Stop preview")));
        ASSERT_TRUE(waitFor([&] { return !debug.isSessionActive() && !debug.hasDapClient(); }))
            << "the run did not stop; its log: " << runLog();
        EXPECT_TRUE(waitFor([&] { return walk.runToolbarButton(QStringLiteral("Run preview")) != nullptr; }))
            << "no Run preview after the stop";
        EXPECT_TRUE(waitFor([&] { return portFree(QUrl(previewAddress).port()); }, true, 30000))
            << previewAddress.toStdString() << " stays taken";
        EXPECT_EQ(debug.session().errorMessage.value_or(QString()), QString()) << runLog();
        EXPECT_TRUE(waitFor([&] { return childrenRunning(QStringLiteral("debug_adapter")).isEmpty(); }))
            << "the debug adapter stays: " << childrenRunning(QStringLiteral("debug_adapter")).join(u'|').toStdString();
    }

    {
        SCOPED_TRACE("step 7: back to the dashboard, the Dart language server has ended");
        ASSERT_FALSE(childrenRunning(QStringLiteral("--protocol=lsp")).isEmpty()) << "no language server was running";
        ASSERT_EQ(walk.backToDashboard(), QString());
        EXPECT_TRUE(waitFor([&] { return childrenRunning(QStringLiteral("--protocol=lsp")).isEmpty(); }))
            << "the language server stays: " << childrenRunning(QStringLiteral("--protocol=lsp")).join(u'|').toStdString();
    }
}

TEST_F(FlutterRoad, WithTheFakeSdkAProjectIsCreatedEditedAnalysedAndPreviewed)
{
    placeBrowser();
    placeFakeSdk();
    if (HasFatalFailure())
        return;
    walkTheRoad();
}

TEST_F(FlutterRoad, WithTheRealSdkAProjectIsCreatedEditedAnalysedAndPreviewed)
{
    QString whyNot;
    const std::optional<QString> flutter = realFlutter(whyNot);
    if (!flutter)
        GTEST_SKIP() << whyNot.toStdString();
    std::printf("the road runs against %s\n", qPrintable(*flutter));
    placeBrowser();
    walkTheRoad();
}

TEST_F(FlutterRoad, TheDeviceManagerListsTheFakeSdksEmulatorsAndLaunchesOne)
{
    placeBrowser();
    placeFakeSdk();
    if (HasFatalFailure())
        return;
    const QString emulators = tools.root() + QStringLiteral("/emulators.txt");
    QFile list(emulators);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("Pixel_Road_API_35   \xE2\x80\xA2 Pixel Road API 35   \xE2\x80\xA2 Google       \xE2\x80\xA2 android\n"
               "Tablet_Road_API_34  \xE2\x80\xA2 Tablet Road API 34  \xE2\x80\xA2 Google       \xE2\x80\xA2 android\n");
    list.close();
    tools.setEnv("FAKE_FLUTTER_EMULATORS", emulators.toUtf8());
    // An Android SDK whose emulator program is the fake one of tests/fixtures.
    const QString sdk = tools.root() + QStringLiteral("/android-sdk");
    ASSERT_TRUE(QDir().mkpath(sdk + QStringLiteral("/emulator")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/bin/emulator"), sdk + QStringLiteral("/emulator/emulator")));
    QFile(sdk + QStringLiteral("/emulator/emulator"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    tools.setEnv("ANDROID_HOME", sdk.toUtf8());
    tools.setEnv("ANDROID_SDK_ROOT", sdk.toUtf8());
    tools.setEnv("FAKE_EMULATOR_LOG", (tools.root() + QStringLiteral("/emulator.log")).toUtf8());
    tools.setEnv("FAKE_EMULATOR_SECONDS", "15");
    {
        SCOPED_TRACE("step 1: sign-in and a new Flutter app");
        ASSERT_EQ(walk.start(), QString());
        ASSERT_EQ(walk.signInNewUser(QStringLiteral("ada@devices.example"), userName), QString());
        ASSERT_EQ(walk.createFlutterProject(QStringLiteral("Road Devices")), QString()) << sdkCalls();
    }

    DeviceManagerDialog* manager = nullptr;
    {
        SCOPED_TRACE("step 2: the preview's target menu opens the device manager, which lists both emulators");
        PreviewTargetPlatformDropdown* target = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (PreviewTargetPlatformDropdown* each : view()->findChildren<PreviewTargetPlatformDropdown*>())
                if (each->isVisible() && each->isEnabled())
                    target = each;
            return target != nullptr;
        })) << "the run toolbar shows no target menu";
        road::click(target);
        OrvanePopupMenuActionRow* entry = nullptr;
        ASSERT_TRUE(waitFor([&] {
            OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
            entry = route ? route->findChild<OrvanePopupMenuActionRow*>(QStringLiteral("preview-target-device-manager")) : nullptr;
            return entry && entry->isVisible();
        })) << "the target menu has no Device Manager";
        road::press(entry);
        ASSERT_TRUE(waitFor([&] {
            manager = window.findChild<DeviceManagerDialog*>();
            return manager && manager->isVisible() && !DeviceManagerDialog::Testing::isListing(*manager) &&
                   manager->findChildren<QWidget*>(QStringLiteral("deviceManager.row")).size() == 2;
        })) << "the device manager does not list the two emulators; shown: " << road::shownTexts().toStdString()
            << "; the tool was asked: " << sdkCalls();
        const QString shown = road::shownTexts();
        EXPECT_TRUE(shown.contains(QStringLiteral("Pixel Road API 35")) && shown.contains(QStringLiteral("Tablet Road API 34")))
            << shown.toStdString();
    }

    {
        SCOPED_TRACE("step 3: the first emulator's Launch starts it with the Android SDK's emulator and closes the manager");
        QWidget* first = manager->findChildren<QWidget*>(QStringLiteral("deviceManager.row")).first();
        QPushButton* launch = first->findChild<QPushButton*>(QStringLiteral("deviceManager.launch"));
        ASSERT_NE(launch, nullptr) << "the row has no Launch";
        road::click(launch);
        ASSERT_TRUE(waitFor([&] { return window.findChild<DeviceManagerDialog*>() == nullptr; }))
            << "the device manager stays open; shown: " << road::shownTexts().toStdString();
        // An Android device starts through the SDK's emulator program.
        const QString started = readText(tools.root() + QStringLiteral("/emulator.log"));
        EXPECT_TRUE(started.startsWith(QStringLiteral("-avd Pixel_Road_API_35 ")) ||
                    started.startsWith(QStringLiteral("-avd Tablet_Road_API_34 ")))
            << "the emulator program was started with: " << started.toStdString();
        EXPECT_EQ(started.count(u'\n'), 1) << started.toStdString();
    }
}

} // namespace
