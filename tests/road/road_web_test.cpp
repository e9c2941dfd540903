// The main road of a web project after its first edit, as one scripted run
// through the real windows: the edit saved as a version in the Save dialog
// and shared to the embedded backend; a type error typed into a TypeScript
// file shown under Problems and cleared by its fix; a page made in the
// explorer, served by the web preview started from the run toolbar and read
// from the DOM by a headless Chromium, the preview stopped and its port free
// again; last, a second installation (this test program again, started with a
// home of its own whose backend setting names this installation's backend
// folder) signing in as the same user, opening the project through its own
// screens and finding the edited text, and this installation, signed out,
// told that the account is active elsewhere.
//
// Everything happens through clicks and keys on the widgets; the screens' own
// objects are only read. Every failure names its step.

#include "main_window.h"
#include "road_walk.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/debug_controller/controller_debug.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "firebase/local_backend.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/settings/app_paths.h"
#include "infra/settings/app_settings.h"
#include "services/ide/language_server_tooling_helper.h"
#include "services/runtime/bundled_cursor_sidecar_helper.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/toolbar/orvane_toolbar_segment_button.h"
#include "widgets/preview/preview_run_toolbar_widget.h"
#include "widgets/project_editor_view/bottom_panel/ide_bottom_panel_widget.h"
#include "widgets/project_editor_view/bottom_panel/problems_panel_widget.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_toolbar_widget.h"
#include "widgets/project_editor_view/cloud_sync/project_cloud_sync_dialog_widget.h"
#include "widgets/project_editor_view/editor/development_editor_widget.h"
#include "widgets/project_editor_view/explorer/new_file_dialog.h"
#include "widgets/project_editor_view/explorer/project_explorer_widget.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"
#include "widgets/scrivel/scrivel_control.h"

#include "support/fake_clock.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/prctl.h>

using namespace std::chrono_literals;

namespace {

using road::click;
using road::portFree;
using road::press;
using road::readText;
using road::shownTexts;
using road::stepLimitMs;

// The second installation's mode: the e-mail address, the project's name and
// the file whose text it reports, separated by newlines.
constexpr const char* secondInstallationVariable = "ORVANE_ROAD_WEB_SECOND";
const QString email = QStringLiteral("grace@compiler.example");
const QString userName = QStringLiteral("Grace Hopper");
const QString projectName = QStringLiteral("Road Web");
const QString page = QStringLiteral("app/page.tsx");
const QString editedLine = QStringLiteral("// saved as a version on the web road\n");

// The language servers as ./dev installs them from the program's lockfile,
// placed where the program's own install leaves them.
bool placeLanguageServers()
{
    const QString cache = QStringLiteral(ORVANE_ROAD_LANGSERVERS);
    if (!QFileInfo(cache + QStringLiteral("/node_modules")).isDir())
        return false;
    const QString root = LanguageServerToolingHelper::installRoot();
    QDir().mkpath(QFileInfo(root).absolutePath());
    if (!QFileInfo(root).exists() && !QFile::link(cache, root))
        return false;
    QFile marker(root + QLatin1Char('/') + LanguageServerToolingHelper::markerName);
    return marker.exists() || (marker.open(QIODevice::WriteOnly) && marker.write("ok") == 2);
}

class WebRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        BundledCursorSidecarHelper::setDeveloperSourceForTesting(std::optional<QString>(ORVANE_ROAD_SIDECAR_SOURCE));
    }
    static void TearDownTestSuite() { BundledCursorSidecarHelper::setDeveloperSourceForTesting(std::nullopt); }

    template <class T>
    T* top() const
    {
        return walk.top<T>();
    }
    bool waitFor(const std::function<bool()>& condition, bool moveClock = true, int limitMs = stepLimitMs)
    {
        return walk.waitFor(condition, moveClock, limitMs);
    }
    ProjectEditorView* view() const { return top<ProjectEditorView>(); }
    ControllerProjectGit& git() const { return appContainer().read(projectGitController); }
    QString projectRoot() const
    {
        return appContainer().read(ideSessionController).lastExportPath().value_or(QString());
    }

    // Pastes `text` at the start of the open file (as typed, brackets and
    // quotes would be closed for the user) and waits until it is saved.
    QString typeAtTop(const QString& text)
    {
        OrvaneScrivEditorWidget* editor = walk.editor();
        const QString before = editor->text();
        QWidget* control = editor->control();
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Home, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
        if (editor->text() != text + before)
            return QStringLiteral("the editor holds: ") + editor->text().left(80);
        const QString path = QDir(projectRoot()).filePath(walk.editorPath());
        if (!waitFor([&] { return readText(path) == text + before; }))
            return QStringLiteral("not saved to ") + path;
        return {};
    }

    ProblemsPanelWidget* errors() const { return walk.problems(); }
    std::string listed() const { return walk.listedProblems().toStdString(); }

    struct Problem {
        QString file;
        QString wrong;
        QString messageWord; // what the message names; empty: any
    };
    // `wrong` pasted on the first line of the file: an error on that line
    // shows under Problems, and goes once the text is deleted again.
    void problemShowsAndClears(const Problem& each)
    {
        SCOPED_TRACE(each.file.toStdString());
        if (walk.editorPath() != each.file) {
            ASSERT_EQ(walk.openFromExplorer(each.file), QString());
        }
        const auto shownError = [&]() -> std::optional<CodeIssue> {
            ProblemsPanelWidget* panel = errors();
            if (!panel)
                return std::nullopt;
            for (const CodeIssue& issue : panel->issues())
                if (issue.file == each.file && issue.type == CodeIssueType::error && issue.line == 1)
                    return issue;
            return std::nullopt;
        };
        QElapsedTimer sinceKey;
        sinceKey.start();
        ASSERT_EQ(typeAtTop(each.wrong), QString());
        std::optional<CodeIssue> issue;
        ASSERT_TRUE(waitFor([&] { return (issue = shownError()).has_value(); }, true, 60000))
            << "no error under Problems; it shows: "
            << (errors() ? errors()->emptyText().toStdString() : std::string("no Problems panel")) << "; "
            << appContainer().read(analyzerController).diagnostics().size() << " diagnostics; " << listed();
        // A figure of the road, not a limit: the time from the key to the row.
        std::printf("keystroke to diagnostic on screen (%s): %lld ms\n", qPrintable(each.file), sinceKey.elapsed());
        EXPECT_TRUE(issue->message.contains(each.messageWord)) << issue->message.toStdString() << "; all: " << listed();
        // Fixed: the first line's wrong text is taken away again.
        QWidget* control = walk.editor()->control();
        QTest::keyClick(control, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < each.wrong.size(); ++i)
            QTest::keyClick(control, Qt::Key_Delete);
        ASSERT_TRUE(waitFor([&] { return !shownError().has_value(); }, true, 60000))
            << "the fixed error stays under Problems: " << listed();
    }

    FakeClock clock{QDateTime::currentDateTimeUtc()};
    FakeClockScope clockScope{clock};
    host::MainWindow window;
    road::RoadWalk walk{window, &clock};
};

TEST_F(WebRoad, AVersionIsSavedFetchedElsewherePreviewedAndItsProblemsShow)
{
    if (qEnvironmentVariableIsSet(secondInstallationVariable))
        GTEST_SKIP() << "the first installation's road";
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    ASSERT_TRUE(placeLanguageServers()) << "no language servers in " << ORVANE_ROAD_LANGSERVERS
                                        << " (./dev installs them)";

    {
        SCOPED_TRACE("step 1: sign-in, a new web project, an edit of app/page.tsx");
        ASSERT_EQ(walk.start(), QString());
        ASSERT_EQ(walk.signInNewUser(email, userName), QString());
        ASSERT_EQ(walk.createWebProject(projectName), QString());
        ASSERT_EQ(walk.openFromExplorer(page), QString());
        ASSERT_EQ(typeAtTop(editedLine), QString());
    }

    {
        SCOPED_TRACE("step 2: the Save dialog saves the edit as a version and shares it");
        ProjectCloudSyncDialogWidget* dialog = walk.openSaveDialog();
        ASSERT_NE(dialog, nullptr) << "the save chip opened no Save dialog";
        ASSERT_TRUE(waitFor([&] { return dialog->saveButton()->isEnabled(); }))
            << "Save stays disabled: " << dialog->saveButton()->toolTip().toStdString();
        const QString before = git().log().isEmpty() ? QString() : git().log().first().sha;
        click(dialog->saveButton());
        ASSERT_TRUE(waitFor([&] {
            return !git().isBusy() && git().outgoing() == 0 && !git().log().isEmpty() && git().log().first().sha != before &&
                   view()->modeBar()->saveChip()->look().label == QStringLiteral("Saved");
        }, true, 60000)) << "chip: " << view()->modeBar()->saveChip()->look().label.toStdString() << "; busy: " << git().isBusy()
            << "; outgoing: " << git().outgoing() << "; versions: " << git().log().size() << "; before: "
            << before.toStdString() << "; local edits: " << git().hasLocalEdits() << "; unsaved: "
            << appContainer().read(ideSessionController).hasVisibleUnsavedEdits()
            << "; error: " << git().lastError().value_or(QString()).toStdString() << "; shown: " << shownTexts().toStdString();
        // The versions pane lists it.
        OrvaneOptionChip* history = nullptr;
        for (OrvaneOptionChip* chip : dialog->findChildren<OrvaneOptionChip*>())
            if (chip->label().startsWith(QStringLiteral("History")))
                history = chip;
        ASSERT_NE(history, nullptr) << "no History tab";
        press(history);
        ASSERT_EQ(dialog->tab(), ProjectCloudSyncDialogWidget::Tab::history);
        EXPECT_GE(git().historySummaries().size(), 1);
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return window.findChild<ProjectCloudSyncDialogWidget*>() == nullptr; }))
            << "the Save dialog did not close";
    }

    {
        SCOPED_TRACE("step 3: an error typed into a TypeScript, a CSS and a JSON file (step 4: an HTML page) shows under Problems; its fix clears it");
        ASSERT_NE(view(), nullptr) << "the editor left; pages: " << walk.pages().join(u',').toStdString()
                                   << "; shown: " << shownTexts().toStdString();
        const Problem cases[] = {
            {page, QStringLiteral("const roadCount: number = \"seven\";\n"), QStringLiteral("number")},
            {QStringLiteral("app/globals.css"), QStringLiteral("main { color: ; }}\n"), QString()},
            {QStringLiteral("tsconfig.json"), QStringLiteral("{,\n"), QString()},
        };
        for (const Problem& each : cases) {
            problemShowsAndClears(each);
            if (HasFatalFailure())
                return;
        }
    }

    {
        SCOPED_TRACE("step 4: a page made in the explorer, served by the preview and read by Chromium");
        ProjectExplorerWidget* explorer = view()->shell()->explorer();
        IdePanelHeaderIconButton* newFile = nullptr;
        for (IdePanelHeaderIconButton* button : explorer->findChildren<IdePanelHeaderIconButton*>())
            if (button->toolTip() == QStringLiteral("New File"))
                newFile = button;
        ASSERT_NE(newFile, nullptr);
        click(newFile);
        NewFileDialog* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] { return (dialog = window.findChild<NewFileDialog*>()) && dialog->isVisible(); }))
            << "no new-file dialog";
        QString htmlId;
        for (const ProjectNewFileType& type : dialog->typeList()->types())
            if (type.label == QStringLiteral("HTML"))
                htmlId = type.id;
        ASSERT_FALSE(htmlId.isEmpty()) << "no HTML kind";
        click(dialog->typeList(), dialog->typeList()->rowRect(htmlId).center());
        ASSERT_EQ(dialog->state().selectedType().id, htmlId);
        const QString folder = dialog->state().folderPath();
        const QString created = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + dialog->state().resolvedFileName();
        ASSERT_TRUE(created.endsWith(QStringLiteral(".html"))) << created.toStdString();
        dialog->nameField()->lineEdit()->setFocus();
        QTest::keyClick(dialog->nameField()->lineEdit(), Qt::Key_Return);
        const QString onDisk = QDir(projectRoot()).filePath(created);
        ASSERT_TRUE(waitFor([&] { return QFileInfo(onDisk).isFile(); })) << created.toStdString() << " was not made";
        ASSERT_TRUE(waitFor([&] { return walk.editorPath() == created; }))
            << "the editor did not open " << created.toStdString() << " but " << walk.editorPath().toStdString();
        // An error in the page's style shows under Problems too.
        problemShowsAndClears({created, QStringLiteral("<style>main { color: ; }}</style>\n"), QString()});
        if (HasFatalFailure())
            return;
        const QString heading = QStringLiteral("<h1 id=\"road\">Served from the road</h1>\n");
        ASSERT_EQ(typeAtTop(heading), QString());

        ControllerDebug& debug = appContainer().read(debugController);
        const auto toolbarButton = [&](const QString& tip) { return walk.runToolbarButton(tip); };
        ASSERT_TRUE(waitFor([&] { return toolbarButton(QStringLiteral("Run preview")) != nullptr; })) << "no Run preview";
        click(toolbarButton(QStringLiteral("Run preview")));
        ASSERT_TRUE(waitFor([&] { return debug.session().previewUrl.has_value(); }))
            << "no served address; log: " << debug.logLines().join(u'\n').right(2000).toStdString();
        const QString address = *debug.session().previewUrl;
        const QUrl url = QUrl(address).resolved(QUrl(created));
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        ASSERT_FALSE(chromium.isEmpty()) << "no chromium on the PATH (scripts/install-deps installs it)";
        QTemporaryDir profile;
        QProcess browser;
        browser.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                 QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--dump-dom"),
                                 url.toString()});
        ASSERT_TRUE(browser.waitForStarted(stepLimitMs));
        ASSERT_TRUE(waitFor([&] { return browser.state() == QProcess::NotRunning; }, false)) << "chromium did not end";
        const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
        EXPECT_TRUE(dom.contains(QStringLiteral("<h1 id=\"road\">Served from the road</h1>")))
            << url.toString().toStdString() << " rendered: " << dom.left(1000).toStdString()
            << "; the run's log: " << debug.logLines().join(u'\n').right(1500).toStdString();

        ASSERT_TRUE(waitFor([&] { return toolbarButton(QStringLiteral("Stop preview")) != nullptr; }, true, 30000))
            << "no Stop preview in the run toolbar; its status: "
            << (view()->findChild<PreviewRunToolbarWidget*>() ? view()->findChild<PreviewRunToolbarWidget*>()->statusLabel().toStdString()
                                                               : std::string("no run toolbar"));
        click(toolbarButton(QStringLiteral("Stop preview")));
        ASSERT_TRUE(waitFor([&] { return !debug.isSessionActive(); })) << "the run did not stop";
        EXPECT_TRUE(waitFor([&] { return portFree(url.port()); }, true, 30000)) << "port " << url.port() << " stays taken";
    }
    {
        SCOPED_TRACE("step 5: a second installation signs in, opens the project and finds the edit");
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child makes a test home of its own; Qt's runtime folder (and the
        // agent's socket in it) is this program's home when it set one there.
        if (environment.value(QStringLiteral("XDG_RUNTIME_DIR")) == environment.value(QStringLiteral("ORVANE_HOME")))
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.remove(QStringLiteral("ORVANE_HOME"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ORVANE_LOCAL_BACKEND_FOLDER"),
                           QDir(AppPaths::dataDir()).filePath(orvane::platform::firebase::LocalBackend::defaultFolderName));
        environment.insert(QString::fromLatin1(secondInstallationVariable), QStringList{email, projectName, page}.join(u'\n'));
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::SeparateChannels);
        second.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=WebRoad.SecondInstallationGetsTheVersion")});
        ASSERT_TRUE(second.waitForStarted(stepLimitMs));
        // This installation's backend answers while the other one works.
        ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, false, 3 * stepLimitMs))
            << "the second installation did not end";
        const QString output = QString::fromUtf8(second.readAllStandardOutput());
        std::printf("%s\n", output.right(3000).toUtf8().constData());
        ASSERT_EQ(second.exitCode(), 0) << output.right(4000).toStdString()
                                        << QString::fromUtf8(second.readAllStandardError()).right(2000).toStdString();
        const qsizetype at = output.indexOf(QStringLiteral("road-second-file:"));
        ASSERT_GE(at, 0) << output.right(4000).toStdString();
        EXPECT_TRUE(output.mid(at).contains(QStringLiteral("road-second-file:") + editedLine.trimmed()))
            << "the second installation's file starts: " << output.mid(at, 200).toStdString();
        // One account is active on one computer at a time: the shared backend
        // tells this installation that it was signed out.
        EXPECT_TRUE(waitFor([&] { return walk.pages().endsWith(AppRoutes::multiAccountView); }))
            << "this installation was not told of the other; pages: " << walk.pages().join(u',').toStdString();
    }

}

// The second installation's side of the road, in its own process and home:
// sign-in as the first installation's user, the project's card, its editor,
// and the text of the file as this installation's project folder holds it.
TEST_F(WebRoad, SecondInstallationGetsTheVersion)
{
    const QStringList task = qEnvironmentVariable(secondInstallationVariable).split(u'\n');
    if (task.size() != 3)
        GTEST_SKIP() << "started by the first installation's road only";
    ASSERT_EQ(walk.start(), QString());
    ASSERT_EQ(walk.signInKnownUser(task.at(0)), QString());
    ASSERT_EQ(walk.openProjectCard({task.at(1), QStringLiteral("road_web")}), QString());
    ASSERT_EQ(walk.openFromExplorer(task.at(2)), QString());
    // The editor shows what the project folder holds.
    const QString path = QDir(projectRoot()).filePath(task.at(2));
    ASSERT_TRUE(waitFor([&] { return walk.editor()->text() == readText(path) && !readText(path).isEmpty(); }));
    std::printf("road-second-file:%s\n", readText(path).section(u'\n', 0, 0).toUtf8().constData());
    std::fflush(stdout);
}

} // namespace
