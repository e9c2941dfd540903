/*
 * Drives the real Orvane window the way a user would, with clicks and keystrokes, through sign-in,
 * project creation, the dashboard, the editor and the assistant, and starts the helper processes
 * such a run needs. The RoadWalk steps mostly return a QString that is empty on success and
 * otherwise says what was seen instead, so a caller stops at the first non-empty answer. They
 * build on waitFor, which polls a condition while events are delivered and the fake clock, if
 * there is one, moves on. Page lookups go through the navigator at the time of the call, so a step
 * must start on the page it expects. Opening a file and typing a prompt also leave the pane,
 * editor, prompt and field in members for later steps. The free functions read processes, ports,
 * labels and marker files, while ProgramStart and ScriptedModelServer each run a child process.
 */
#include "road_walk.h"

#include "road_screens.h"

#include "main_window.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "services/ide/ide_keymap.h"
#include "firebase/common/mail_outbox.h"
#include "support/coro_test.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/firebase/firebase_config_model.h"
#include "widgets/popup/firebase_setup_dialog_widget.h"
#include "firebase/local_backend.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/settings/app_paths.h"
#include "infra/settings/app_settings.h"
#include "main/orvane_builder_app.h"
#include "services/ide/language_server_tooling_helper.h"
#include "services/runtime/orvane_runtime_paths.h"
#include "view/complete_profile_view/complete_profile_view.h"
#include "view/create_project_view/create_project_view.h"
#include "view/create_project_view/create_project_view_state.h"
#include "view/dashboard_view/dashboard_view.h"
#include "view/project_editor_view/project_editor_view.h"
#include "view/sign_in_view/sign_in_view.h"
#include "widgets/account/sign_in_button_widget.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/common/interactive/guarded_buttons.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "widgets/complete_profile/country_dial_code_picker.h"
#include "widgets/complete_profile/one_time_code_field.h"
#include "widgets/create_project/create_project_stack_widgets.h"
#include "widgets/dashboard_view/dashboard_grid_widget.h"
#include "widgets/dashboard_view/project_card_widget.h"
#include "widgets/dashboard_view/project_invitations_dialog_widget.h"
#include "widgets/dashboard_view/project_settings_dialog_widget.h"
#include "widgets/popup/local_account_chooser_dialog.h"
#include "widgets/common/toolbar/orvane_toolbar_back_button.h"
#include "widgets/common/toolbar/orvane_toolbar_segment_button.h"
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_widget.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_toolbar_widget.h"
#include "widgets/project_editor_view/cloud_sync/project_cloud_sync_dialog_widget.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_send_button.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_widget.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_markdown_summary_widget.h"
#include "widgets/preview/preview_run_toolbar_widget.h"
#include "widgets/project_editor_view/bottom_panel/ide_bottom_panel_widget.h"
#include "widgets/project_editor_view/bottom_panel/problems_panel_widget.h"
#include "widgets/project_editor_view/editor/development_editor_widget.h"
#include "widgets/project_editor_view/editor/open_file_tab_strip.h"
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"
#include "widgets/project_editor_view/explorer/project_explorer_widget.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"

#include "support/fake_clock.h"
#include "support/outbox_mails.h"

#include <QDebug>
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

#include <unistd.h>

using namespace std::chrono_literals;

namespace road {

// A file that cannot be opened gives the same empty string as an empty file; livingChildren relies
// on this when a process ends between the listing and the read.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Lists the direct children of this process by scanning /proc, one entry as "pid name".
// Grandchildren are not found, since the parent field has to equal this process's id. Zombies are
// left out: they have ended and only wait to be reaped.
QStringList livingChildren()
{
    QStringList found;
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString stat = readText(QStringLiteral("/proc/%1/stat").arg(pid));
        // The process name stands in parentheses and may itself hold spaces or parentheses, so the
        // fixed fields are counted from the last one. For "4711 (my (odd) tool) S 1200 ..." the
        // text after it splits into "S" and "1200", the state and the parent's id.
        const qsizetype close = stat.lastIndexOf(u')');
        // No parenthesis means that the stat text was empty or unreadable, as when the process is
        // already gone.
        if (close < 0)
            continue;
        const QStringList fields = stat.mid(close + 2).split(u' ');
        if (fields.size() > 1 && fields.at(1) == self && fields.at(0) != QStringLiteral("Z"))
            found << pid + QStringLiteral(" ") + stat.mid(stat.indexOf(u'(') + 1, close - stat.indexOf(u'(') - 1);
    }
    return found;
}

// Tries to listen on the loopback address; the probe closes again on return. The answer therefore
// holds for that moment only, and another process can still take the port afterwards.
bool portFree(int port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, quint16(port));
}

// Makes the tooling helper find an installation by linking its install root to the cache folder
// and leaving the marker file there. Returns false with nothing changed when the cache has no
// node_modules. An install root that already exists is kept, so calling this again does no harm.
bool placeLanguageServers(const QString& cacheFolder)
{
    if (!QFileInfo(cacheFolder + QStringLiteral("/node_modules")).isDir())
        return false;
    const QString root = LanguageServerToolingHelper::installRoot();
    // The link can only be made when the folder that will hold it exists.
    QDir().mkpath(QFileInfo(root).absolutePath());
    if (!QFileInfo(root).exists() && !QFile::link(cacheFolder, root))
        return false;
    // Through a link made above, this path leads into the cache folder, so the marker is written
    // there and is found by later runs that use the same cache.
    QFile marker(root + QLatin1Char('/') + LanguageServerToolingHelper::markerName);
    return marker.exists() || (marker.open(QIODevice::WriteOnly) && marker.write("ok") == 2);
}

// Compares the full text, including any mnemonic ampersand. Visibility is judged relative to root,
// so a button counts even while root itself is not on screen, as long as nothing between the two
// is hidden. The first match wins, and null means none.
QAbstractButton* buttonWithText(QWidget* root, const QString& text)
{
    if (!root)
        return nullptr;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->text() == text && button->isVisibleTo(root))
            return button;
    return nullptr;
}

// A null point stands for the widget's centre. QPoint(0, 0) is null too, so the exact top left
// corner cannot be asked for.
void click(QWidget* widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
    QCoreApplication::processEvents(); // what the click queued
}

// Selects what the field holds so that the first typed character replaces it. An empty text types
// nothing and leaves the old content in place, merely selected.
void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

// QTest hands the mouse event straight to the widget it is given, without looking for a child
// under the pointer as a real click would. This finds the innermost child at the centre and clicks
// that, with the point mapped into the child: centre (20, 10) over a child at (4, 2) becomes (16,
// 8).
void press(QWidget* widget)
{
    const QPoint centre = widget->rect().center();
    QWidget* target = widget->childAt(centre);
    if (!target)
        click(widget);
    else
        click(target, target->mapFrom(widget, centre));
}

// Collects the visible labels of the whole program for failure messages, so that a failed wait
// says what was on screen. Each text is cut at 200 characters; texts drawn by other kinds of
// widgets do not appear.
QString shownTexts()
{
    QStringList texts;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->isVisible() && !label->text().isEmpty())
            texts << label->text().left(200);
    return texts.join(QStringLiteral(" | "));
}

// True once one visible summary both shows its full rendering and has its rich painting ready.
// Either sign alone is not enough, so a wait on this does not end on a half-drawn answer.
bool renderedAnswer(QWidget* panel)
{
    for (AiMarkdownSummaryWidget* summary : panel->findChildren<AiMarkdownSummaryWidget*>())
        if (summary->isVisible() && summary->showsFullRendering() && summary->isRichPaintReady())
            return true;
    return false;
}

// Environment for a child process that must not share this program's home. It starts from a copy
// of the current environment, so PATH and the like stay.
QProcessEnvironment freshHome()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child makes a test home of its own; Qt's runtime folder (and the
    // agent's socket in it) is this program's home when it set one there.
    if (environment.value(QStringLiteral("XDG_RUNTIME_DIR")) == environment.value(QStringLiteral("ORVANE_HOME")))
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // Must come after the comparison above, which still needs this value to recognise a runtime
    // folder set by this program.
    environment.remove(QStringLiteral("ORVANE_HOME"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// Starts this same test executable again, limited by the gtest filter to the given tests, on a
// home the caller chooses. The constructor does not wait for the start; callers watch process for
// that.
ProgramStart::ProgramStart(const QString& phase, const QString& home, const QString& folder, const QString& filter,
                           const QList<std::pair<QString, QString>>& environment)
{
    QProcessEnvironment started = QProcessEnvironment::systemEnvironment();
    // The phase is part of the name, so starts with different phases in one folder do not share a
    // runtime folder or the sockets in it.
    const QString runtime = QDir(folder).filePath(QStringLiteral("runtime-") + phase);
    QDir().mkpath(runtime);
    // A runtime folder has to belong to its user alone; Qt complains about one with wider
    // permissions.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    started.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    started.insert(QStringLiteral("ORVANE_TEST_GIVEN_HOME"), home);
    started.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Inserted last, so the caller's values win over the inherited ones and over those set above.
    for (const auto& [name, value] : environment)
        started.insert(name, value);
    process.setProcessEnvironment(started);
    // Joins error output to standard output, so the child's messages are read as one stream in the
    // order they arrive.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
}

// Ends a child that still runs, so that a test leaving early leaves no process behind. The wait
// reaps it before the QProcess goes, for at most 30 seconds.
ProgramStart::~ProgramStart()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(30000);
    }
}

// Describes a second installation: a home of its own from freshHome, but the backend folder of
// this program, so that both work on the same accounts and projects. The folder is taken from this
// program's data directory at the time of the call.
QProcessEnvironment otherInstallation()
{
    QProcessEnvironment environment = freshHome();
    environment.insert(QStringLiteral("ORVANE_LOCAL_BACKEND_FOLDER"),
                       QDir(AppPaths::dataDir()).filePath(orvane::platform::firebase::LocalBackend::defaultFolderName));
    return environment;
}

// Leaves an empty file as a signal that heard() looks for; two processes that know the same folder
// can keep step this way. Telling the same thing twice changes nothing.
void tell(const QString& folder, const QString& what)
{
    QFile file(QDir(folder).filePath(what));
    if (file.open(QIODevice::WriteOnly))
        file.close();
}

// Only asks whether the file is there and does not remove it, so a signal once given stays heard.
// Use a new name for each event in a folder.
bool heard(const QString& folder, const QString& what)
{
    return QFileInfo::exists(QDir(folder).filePath(what));
}

// Gives the assistant's messages with the role as its enum number, each cut at 6000 characters,
// for checks and failure messages.
QString transcript()
{
    QStringList lines;
    for (const MessageModel& message : appContainer().read(aiAssistantController).messages())
        lines << QStringLiteral("[%1] %2").arg(int(message.role)).arg(message.content.left(6000));
    return lines.join(QStringLiteral(" | "));
}

// Writes the steps to a JSON file, starts the Node script on it and learns the port from the first
// line the script prints. False covers a missing node, an unusable folder, a failed start and a
// script that prints no port in time.
bool ScriptedModelServer::start(const QJsonArray& steps)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !m_folder.isValid())
        return false;
    QFile script(m_folder.filePath(QStringLiteral("model-script.json")));
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write(QJsonDocument(QJsonObject{{"steps", steps}, {"models", QJsonArray{"scripted-model"}}})
                     .toJson(QJsonDocument::Compact));
    // Closing flushes the script to disk, which has to happen before the server process reads it.
    script.close();
    m_process.start(node, {QStringLiteral(ORVANE_ROAD_SUPPORT "/scripted_model_server.mjs"), script.fileName()});
    if (!m_process.waitForStarted(stepLimitMs))
        return false;
    QElapsedTimer elapsed;
    elapsed.start();
    // Ends on the first whole line, on the end of the process or at the time limit. Checking the
    // state keeps a script that fails at once from costing the full limit.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running && elapsed.elapsed() < stepLimitMs)
        m_process.waitForReadyRead(100);
    // No line, or one that is not a number, converts to 0, which the return below reports as
    // failure.
    port = m_process.readLine().trimmed().toInt();
    return port > 0;
}

// Harmless before a start and after an earlier stop, since it acts only on a process that has not
// ended.
void ScriptedModelServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(stepLimitMs);
    }
}

// Asks the running server for the requests it has recorded. The reply arrives through this
// thread's event loop, so the loop delivers events instead of sleeping. A failed request or one
// past 30 seconds gives whatever was received, possibly nothing.
QString ScriptedModelServer::requests() const
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(baseUrl() + QStringLiteral("/requests"))));
    QElapsedTimer elapsed;
    elapsed.start();
    while (!reply->isFinished() && elapsed.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QString body = QString::fromUtf8(reply->readAll());
    delete reply;
    return body;
}

// Looked up again at each call and null while the window holds no app widget. The accessors below
// pass that on as null or an empty list, so waits can use them before the app is up.
OrvaneBuilderApp* RoadWalk::root() const { return m_window.findChild<OrvaneBuilderApp*>(); }

OrvaneNavigator* RoadWalk::navigator() const { return root() ? root()->navigator() : nullptr; }

QStringList RoadWalk::pages() const { return navigator() ? navigator()->pageNames() : QStringList(); }

QWidget* RoadWalk::topPage() const { return navigator() ? navigator()->topPage() : nullptr; }

// For callers that cannot go on without the editor: it throws with the page names instead of
// returning null. Steps that report failure as text use top<ProjectEditorView>() and test the
// pointer.
ProjectEditorView* RoadWalk::editorView() const
{
    if (auto* view = top<ProjectEditorView>())
        return view;
    const QWidget* page = topPage();
    throw std::runtime_error(QStringLiteral("the project editor is not the top page (pages: %1; on top: %2)")
                                 .arg(pages().join(QStringLiteral(", ")),
                                      QString::fromLatin1(page ? page->metaObject()->className() : "none"))
                                 .toStdString());
}

// Tests the condition before any waiting, so one that already holds costs no time. Conditions run
// many times and may store what they find in captured variables; such a pointer is only meaningful
// to the caller when this returns true.
bool RoadWalk::waitFor(const std::function<bool()>& condition, bool moveClock, int limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > limitMs)
            return false;
        QTest::qWait(10);
        // Each round waits about 10 ms of real time and moves the fake clock by 20 ms, so timers
        // on that clock run up to twice as fast: 100 rounds take at least a second and cover two.
        // Pass moveClock as false when those timers must stand still.
        if (moveClock && m_clock)
            m_clock->advance(20ms);
    }
    // Delivers what the change behind the condition has queued, so the next step meets a settled
    // screen. The condition is not tested again afterwards.
    QCoreApplication::processEvents();
    return true;
}

// Finds where the local backend puts its mails, which signInNewUser reads for the verification
// code. An empty or blank setting means the default folder under this program's data directory.
QString RoadWalk::outboxFolder() const
{
    // A second installation names the first one's backend folder in its settings.
    const QString shared = AppSettings::instance().value(QString::fromLatin1(SettingKey::localBackendFolder)).trimmed();
    // cleanPath drops a trailing slash: a setting of "/srv/backend/" becomes "/srv/backend" before
    // the outbox name is added.
    const QString backend = shared.isEmpty()
                                ? QDir(AppPaths::dataDir()).filePath(orvane::platform::firebase::LocalBackend::defaultFolderName)
                                : QDir::cleanPath(shared);
    return backend + QLatin1Char('/') + orvane::platform::firebase::MailOutbox::folderName;
}

// Brings the window up with nobody signed in. It checks the whole page list and not just the top
// page, so a page left under the sign-in screen is reported too.
QString RoadWalk::start()
{
    m_window.setUp(); // the plug-ins, then the library's entry sequence
    m_window.resize(1280, 860);
    m_window.show();
    QApplication::setActiveWindow(&m_window);
    if (!waitFor([&] { return top<SignInView>() != nullptr; }))
        return QStringLiteral("no sign-in screen; pages: ") + pages().join(u',');
    if (pages() != QStringList{AppRoutes::signInView})
        return QStringLiteral("pages besides the sign-in screen: ") + pages().join(u',');
    return {};
}

// The same start for a home whose session is kept: the dashboard has to come by itself, as the
// only page. A start that stops at the sign-in screen runs into the time limit and names that
// page.
QString RoadWalk::startSignedIn()
{
    m_window.setUp();
    m_window.resize(1280, 860);
    m_window.show();
    QApplication::setActiveWindow(&m_window);
    if (!waitFor([&] { return pages() == QStringList{AppRoutes::dashboardView}; }))
        return QStringLiteral("no dashboard after the start; pages: ") + pages().join(u',');
    return {};
}

namespace {

// The wizard's widgets, as the user finds them on its current step.
struct Wizard {
    // Not owned. The helpers below look their widgets up through it at each call, so it must not
    // be used once the wizard has left the screen.
    CompleteProfileView* view;
    // The names used with this must exist in the wizard, since the found field is used without a
    // test.
    QLineEdit* input(const char* name) const { return view->findChild<OrvaneTextField*>(name)->lineEdit(); }
    QPushButton* primary(CompleteProfileStep step) const
    {
        // The pages of the stack are taken to be in the order of CompleteProfileStep. The search
        // starts at the step's own page because the button's object name does not tell one step
        // from another.
        return view->findChild<QStackedWidget*>()->widget(int(step))->findChild<QPushButton*>("primaryButton");
    }
};

} // namespace

// Needs the sign-in screen on top. It returns right after the continue button is clicked, so the
// caller waits for the page that should follow: the dashboard for a known account, the profile
// wizard for a new one.
QString RoadWalk::chooseAccount(const QString& email, const QString& name)
{
    click(top<SignInView>()->googleButton());
    LocalAccountChooserDialog* chooser = nullptr;
    if (!waitFor([&] { return (chooser = m_window.findChild<LocalAccountChooserDialog*>()) != nullptr; }))
        return QStringLiteral("the local account chooser did not open");
    typeInto(chooser->emailField(), email);
    // With no name given the name field is left untouched, as for an account that is already
    // known.
    if (!name.isEmpty())
        typeInto(chooser->nameField(), name);
    // The continue button is looked up in the modal route around the chooser, so the route has to
    // be the topmost one of this window.
    OrvaneModalRoute* route = OrvaneModalRoute::topOf(&m_window);
    if (!route)
        return QStringLiteral("the chooser is not a modal route");
    click(route->findChild<QPushButton*>(QStringLiteral("continue")));
    return {};
}

// For an account whose profile is complete: it goes straight to the dashboard, and a wizard
// showing up instead ends as a timeout that names the page.
QString RoadWalk::signInKnownUser(const QString& email)
{
    if (QString chosen = chooseAccount(email, QString()); !chosen.isEmpty())
        return chosen;
    if (!waitFor([&] { return pages() == QStringList{AppRoutes::dashboardView}; }))
        return QStringLiteral("no dashboard after the sign-in; pages: ") + pages().join(u',');
    return {};
}

// Opens the cloud sync dialog from the save chip in the editor's mode bar. Null means that the
// editor, the chip, its button or the dialog was not found.
ProjectCloudSyncDialogWidget* RoadWalk::openSaveDialog()
{
    ProjectEditorView* view = top<ProjectEditorView>();
    CloudSyncToolbarWidget* chip = view ? view->modeBar()->saveChip() : nullptr;
    if (!chip)
        return nullptr;
    OrvaneToolbarSegmentButton* button = nullptr;
    // The button may appear later than the chip, so it is searched for again in each round until
    // it is visible.
    if (!waitFor([&] { return (button = chip->findChild<OrvaneToolbarSegmentButton*>()) && button->isVisible(); }))
        return nullptr;
    press(button);
    ProjectCloudSyncDialogWidget* dialog = nullptr;
    waitFor([&] { return (dialog = m_window.findChild<ProjectCloudSyncDialogWidget*>()) && dialog->isVisible(); });
    return dialog;
}

// Gives the problems panel and, as a side effect, brings its tab to the front if another one is
// drawn active. Null when the editor or its bottom panel is absent.
ProblemsPanelWidget* RoadWalk::problems() const
{
    ProjectEditorView* view = top<ProjectEditorView>();
    IdeBottomPanelWidget* bottom = view ? view->findChild<IdeBottomPanelWidget*>() : nullptr;
    if (!bottom)
        return nullptr;
    // An active tab is left alone, so repeated calls, such as from a wait, do not keep clicking
    // it.
    if (!bottom->isTabDrawnActive(IdeBottomPanelTab::errors))
        if (QWidget* tab = bottom->tabButton(IdeBottomPanelTab::errors); tab && tab->isVisible())
            press(tab);
    return bottom->errorsPanel();
}

// One "file location message" entry per issue, joined by "|". A missing panel and a panel without
// issues both give an empty string; use problems() to tell them apart.
QString RoadWalk::listedProblems() const
{
    QStringList lines;
    ProblemsPanelWidget* panel = problems();
    for (const CodeIssue& each : panel ? panel->issues() : QList<CodeIssue>())
        lines << each.file + QStringLiteral(" ") + ProblemsPanelWidget::locationText(each) + QStringLiteral(" ") + each.message;
    return lines.join(u'|');
}

// Identifies the button by its exact tooltip. The editor can hold more than one run toolbar, so
// hidden buttons are passed over and the first visible match is returned.
IdePanelHeaderIconButton* RoadWalk::runToolbarButton(const QString& tip) const
{
    ProjectEditorView* view = top<ProjectEditorView>();
    if (!view)
        return nullptr;
    for (PreviewRunToolbarWidget* toolbar : view->findChildren<PreviewRunToolbarWidget*>())
        for (IdePanelHeaderIconButton* button : toolbar->findChildren<IdePanelHeaderIconButton*>())
            if (button->toolTip() == tip && button->isVisible())
                return button;
    return nullptr;
}

// Reads the path from the IDE session, not from the tab strip; empty when no file is selected.
QString RoadWalk::editorPath() const
{
    return appContainer().read(ideSessionController).selectedFilePath().value_or(QString());
}

// Signs in with an account that has no profile yet and walks the wizard: profile, company, email
// with a mailed code, phone, referral. The order is fixed, since each step's button is pressed
// only when the step before has handed over.
QString RoadWalk::signInNewUser(const QString& email, const QString& name)
{
    if (QString chosen = chooseAccount(email, name); !chosen.isEmpty())
        return chosen;

    if (!waitFor([&] { return top<CompleteProfileView>() != nullptr; }))
        return QStringLiteral("no profile wizard");
    Wizard w{top<CompleteProfileView>()};
    const auto idle = [&] { return waitFor([&] { return !w.view->isBusy(); }); };
    // The step's primary button, then the wizard on the next step.
    const auto next = [&](CompleteProfileStep from, CompleteProfileStep to) {
        // The step is looked at once, as soon as the wizard is no longer busy. A step that refuses
        // its input therefore fails here at once instead of waiting for the limit.
        click(w.primary(from));
        return idle() && w.view->currentStep() == to;
    };
    // The name comes from the chosen account, and it may reach the field after the wizard is
    // already on screen.
    if (!waitFor([&] { return w.input("fullNameInput")->text() == name; }))
        return QStringLiteral("the wizard does not carry the account's name");
    if (w.view->currentStep() != CompleteProfileStep::profile)
        return QStringLiteral("the wizard does not start on the profile step");
    click(w.view->findChild<CountryDialCodePicker*>("countryPicker")->field());
    // Opening the picker moves the focus, so the keys go to whichever widget has it now. "united
    // k" is long enough to leave out countries that begin with "United A" or "United S".
    QTest::keyClicks(QApplication::focusWidget(), "united k");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    if (!next(CompleteProfileStep::profile, CompleteProfileStep::company))
        return QStringLiteral("the profile step did not go on");
    typeInto(w.input("companyInput"), QStringLiteral("Analytical Engines"));
    if (!next(CompleteProfileStep::company, CompleteProfileStep::email))
        return QStringLiteral("the company step did not go on");

    click(w.view->findChild<QPushButton*>("sendCodeButton"));
    if (!idle())
        return QStringLiteral("sending the code stays busy");
    // Kept outside the condition so that the same object looks at the outbox in each round.
    NewestMailedCode newest;
    QString code;
    // Polls the outbox folder until a code of five characters is found. An older or unfinished
    // mail that yields none just leads to another round.
    if (!waitFor([&] { return (code = newest.of(outboxMails(outboxFolder()))).size() == 5; }))
        return QStringLiteral("no verification mail in ") + outboxFolder();
    const QList<QLineEdit*> boxes = w.view->findChild<OneTimeCodeField*>()->boxes();
    if (boxes.size() != 5)
        return QStringLiteral("the code field has %1 boxes").arg(boxes.size());
    for (int i = 0; i < 5; ++i) {
        // Each box gets the focus explicitly, so the entry does not depend on the field moving on
        // by itself. For code "48213" box 0 gets "4" and box 4 gets "3".
        boxes.at(i)->setFocus();
        QTest::keyClicks(boxes.at(i), code.mid(i, 1));
    }
    // No button is pressed for the check: filling the last box has to start it, and the status
    // message is the sign that it passed.
    if (!waitFor([&] { return w.view->statusMessage() == QStringLiteral("Email verified."); }))
        return QStringLiteral("status: ") + w.view->statusMessage().value_or(QString());
    if (!next(CompleteProfileStep::email, CompleteProfileStep::phone))
        return QStringLiteral("the email step did not go on");
    // A number in national form, which fits the country picked on the profile step.
    typeInto(w.input("phoneInput"), QStringLiteral("07400 123456"));
    if (!next(CompleteProfileStep::phone, CompleteProfileStep::referral))
        return QStringLiteral("the phone step did not go on");
    // The last step does not use next(), because the wizard leaves the screen here and its view
    // must not be asked for busy or step any more.
    click(w.primary(CompleteProfileStep::referral));
    if (!waitFor([&] { return pages() == QStringList{AppRoutes::dashboardView}; }))
        return QStringLiteral("no dashboard after the wizard; pages: ") + pages().join(u',');
    return {};
}

// The managed Next.js runtime and Three.js package as their installs leave them.
static void placeManagedWebRuntimes()
{
    // Creates the folders on the way and replaces an existing file. A failure is not reported
    // here; it shows later, when the runtime step does not find the runtime ready.
    const auto write = [](const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    };
    const QString next = OrvaneRuntimePaths::managedPath(QStringLiteral("next")) + QStringLiteral("/node_modules/");
    // A Next.js runtime installed before (a road that previews with it) stays
    // as it is; else a stand-in that the runtime step finds ready.
    if (!QFileInfo::exists(next + QStringLiteral("next/dist/bin/next"))) {
        write(next + QStringLiteral("next/dist/bin/next"), "#!/bin/sh\n");
        write(next + QStringLiteral("next/package.json"), R"({"name": "next", "version": "15.1.0"})");
        write(next + QStringLiteral("gsap/package.json"), R"({"name": "gsap", "version": "3.12.5"})");
        write(next + QStringLiteral("typescript/package.json"), R"({"name": "typescript", "version": "5.6.3"})");
    }
    // Written at each call, even over files that are already there, unlike the Next.js runtime
    // above.
    const QString three = OrvaneRuntimePaths::managedPath(QStringLiteral("three"));
    write(three + QStringLiteral("/build/three.module.js"), "export {};\n");
    write(three + QStringLiteral("/package.json"), R"({"name": "three", "version": "0.160.0"})");
}

// Goes from the dashboard through the type tile and the name to the continue button, and returns
// without waiting for the result. The callers wait, because what follows differs: the editor at
// once or a Firebase step first.
QString RoadWalk::startNewProject(const QString& typeId, const QString& name, QList<OrvaneRuntimeTaskItem>* runtimeItems)
{
    DashboardView* dashboard = top<DashboardView>();
    if (!dashboard)
        return QStringLiteral("not on the dashboard; pages: ") + pages().join(u',');
    DashboardCreateProjectCardWidget* createCard = nullptr;
    // The tile only counts once the dashboard shows its projects body, so a dashboard that is
    // still loading is not clicked.
    if (!waitFor([&] {
            return dashboard->body() == DashboardView::Body::projects &&
                   (createCard = dashboard->findChild<DashboardCreateProjectCardWidget*>()) != nullptr;
        }))
        return QStringLiteral("no new-project tile on the dashboard");
    click(createCard);

    if (!waitFor([&] { return top<CreateProjectView>() != nullptr; }))
        return QStringLiteral("no create screen");
    CreateProjectView* create = top<CreateProjectView>();
    // Copies the runtime tasks at each change, so the list ends with the last state seen. The view
    // is the connection's context, which ends the connection with the view; the caller's list has
    // to live at least as long as that.
    if (runtimeItems)
        QObject::connect(&create->state(), &CreateProjectViewState::changed, create, [runtimeItems, create] {
            if (const auto& state = create->state().runtimeState())
                *runtimeItems = state->items;
        });
    CreateProjectStackOptionTile* typeTile = nullptr;
    for (CreateProjectStackOptionTile* tile : create->findChildren<CreateProjectStackOptionTile*>())
        if (tile->type().id == typeId)
            typeTile = tile;
    if (!typeTile)
        return QStringLiteral("no %1 tile").arg(typeId);
    click(typeTile);
    // Checked directly after the click: the selection has to change at once, and typing a name
    // under another type would create the wrong project.
    if (create->state().selectedTypeId() != typeId)
        return QStringLiteral("the %1 tile is not selected").arg(typeId);
    typeInto(create->nameField()->lineEdit(), name);
    // Without an action a click would be swallowed silently, and the failure would only show as a
    // long wait in the caller.
    if (!create->continueButton()->hasAction())
        return QStringLiteral("the continue button does nothing");
    click(create->continueButton());
    return {};
}

// The runtimes have to be in place before the create screen is used, so that its runtime step
// finds them. With runtimeItems the caller gets the tasks that step went through.
QString RoadWalk::createWebProject(const QString& name, QList<OrvaneRuntimeTaskItem>* runtimeItems)
{
    placeManagedWebRuntimes();
    if (QString started = startNewProject(QStringLiteral("web_basic"), name, runtimeItems); !started.isEmpty())
        return started;
    // The runtime step installs the agent's packages with npm: a longer bound.
    if (!waitFor([&] { return top<ProjectEditorView>() != nullptr; }, true, 3 * stepLimitMs))
        return QStringLiteral("the editor did not open; pages: ") + pages().join(u',');
    return {};
}

// Creates a Flutter project and passes the Firebase step by reusing a linked project. The step may
// also not come at all, so the wait accepts either the signed-in dialog or the open editor.
QString RoadWalk::createFlutterProject(const QString& name)
{
    if (QString started = startNewProject(QStringLiteral("flutter_app"), name, nullptr); !started.isEmpty())
        return started;
    CreateProjectView* create = top<CreateProjectView>();
    FirebaseSetupDialogWidget* dialog = nullptr;
    // The runtime step installs the agent's packages with npm, and the tool
    // makes the project: a longer bound. The Firebase step's dialog checks
    // the sign-in and lists the account's projects.
    if (!waitFor([&] {
            dialog = create ? create->findChild<FirebaseSetupDialogWidget*>() : nullptr;
            return top<ProjectEditorView>() != nullptr
                   || (dialog && dialog->isVisible() && dialog->isSignedIn() && dialog->mainButton()->isVisible());
        }, true, 3 * stepLimitMs))
        return QStringLiteral("neither the signed-in Firebase step nor the editor came; pages: %1; shown: %2")
            .arg(pages().join(u','), shownTexts());
    // The editor is already open, so there is no Firebase step to answer.
    if (top<ProjectEditorView>())
        return {};
    // The link document belongs to the new project's uid, which is known only after the tool has
    // made the project.
    const std::optional<ProjectModel> project = create->state().createdProject();
    if (!project)
        return QStringLiteral("the Firebase step names no project");
    // The project was linked before (its link document records the account's
    // project): using that project again only refreshes the link.
    FirebaseConfigModel link;
    // The document's id goes both into the model and into the write below, and both use the same
    // constant.
    link.uid = FirebaseConfigModel::documentId;
    link.projectId = project->uid;
    link.firebaseProjectId = QStringLiteral("road-app");
    link.firebaseProjectName = QStringLiteral("Road App");
    link.isConnected = true;
    link.updatedAt = QDateTime::currentDateTimeUtc();
    if (!runTask(CRUDFirestore::setDocument(FirebaseConfigModel::collectionFor(project->uid), link.toMap(),
                                            FirebaseConfigModel::documentId)))
        return QStringLiteral("could not write the project's link document");
    // Set before the refresh, so that the reloaded list is shown for choosing an existing project.
    dialog->setMode(FirebaseSetupDialogWidget::LinkMode::useExisting);
    // The link was written without the dialog's knowledge; refreshing makes it read its state
    // again, after which "road-app" should be the selected project.
    click(dialog->findChild<QPushButton*>(QStringLiteral("firebaseRefresh")));
    // Selection and an enabled main button are both needed: a click on a disabled button would do
    // nothing, and one made too early could act on another project.
    if (!waitFor([&] {
            return dialog->selectedProject() && dialog->selectedProject()->projectId == QLatin1String("road-app")
                   && dialog->mainButton()->isEnabled();
        }, true, stepLimitMs))
        return QStringLiteral("the linked project was not selected; shown: ") + shownTexts();
    click(dialog->mainButton());
    if (!waitFor([&] { return top<ProjectEditorView>() != nullptr; }, true, 3 * stepLimitMs))
        return QStringLiteral("the editor did not open after the Firebase step; pages: %1; shown: %2")
            .arg(pages().join(u','), shownTexts());
    return {};
}

// Stops at the Firebase dialog and leaves it to the caller, whether signed in or not. On failure
// it returns null and puts the reason into found; on success found is empty. An editor that opens
// without the step counts as failure here.
FirebaseSetupDialogWidget* RoadWalk::flutterProjectToFirebaseStep(const QString& name, QString& found)
{
    found = startNewProject(QStringLiteral("flutter_app"), name, nullptr);
    if (!found.isEmpty())
        return nullptr;
    CreateProjectView* create = top<CreateProjectView>();
    FirebaseSetupDialogWidget* dialog = nullptr;
    // The runtime step installs the agent's packages with npm, and the tool
    // makes the project: a longer bound.
    if (!waitFor([&] {
            dialog = create ? create->findChild<FirebaseSetupDialogWidget*>() : nullptr;
            return dialog && dialog->isVisible();
        }, true, 3 * stepLimitMs)) {
        found = QStringLiteral("no Firebase step; pages: %1; shown: %2").arg(pages().join(u','), shownTexts());
        return nullptr;
    }
    return dialog;
}

// Leaves the editor by the mode bar's back button. The dashboard has to be the only page
// afterwards, so an editor left on the stack is noticed.
QString RoadWalk::backToDashboard()
{
    ProjectEditorView* view = top<ProjectEditorView>();
    if (!view)
        return QStringLiteral("not in the editor; pages: ") + pages().join(u',');
    click(view->modeBar()->backButton());
    if (!waitFor([&] { return pages() == QStringList{AppRoutes::dashboardView}; }))
        return QStringLiteral("no dashboard after the back button; pages: ") + pages().join(u',');
    return {};
}

// Waits for a card whose project name equals one of the names, ignoring case, so "road app" also
// finds "Road App". If several cards fit, the last one is taken. On failure card is null and the
// message lists the cards that were there.
QString RoadWalk::findCard(const QStringList& names, ProjectCardWidget*& card)
{
    card = nullptr;
    DashboardView* dashboard = top<DashboardView>();
    if (!dashboard)
        return QStringLiteral("not on the dashboard; pages: ") + pages().join(u',');
    if (waitFor([&] {
            for (ProjectCardWidget* candidate : dashboard->cards())
                for (const QString& name : names)
                    if (candidate->inputs().project.name.compare(name, Qt::CaseInsensitive) == 0)
                        card = candidate;
            return card != nullptr;
        }))
        return {};
    QStringList shown;
    for (ProjectCardWidget* candidate : dashboard->cards())
        shown << candidate->inputs().project.name;
    return QStringLiteral("no card of %1 on the dashboard (cards: %2; shown: %3)")
        .arg(names.join(QStringLiteral(" or ")), shown.join(QStringLiteral(", ")), shownTexts());
}

// Opens the first project found under one of the names and waits for the editor. The card pointer
// must not be used after the click, as the page changes.
QString RoadWalk::openProjectCard(const QStringList& names)
{
    ProjectCardWidget* card = nullptr;
    if (QString found = findCard(names, card); !found.isEmpty())
        return found;
    click(card);
    // Opening may fetch the project and resolve its packages: a longer bound.
    if (!waitFor([&] { return top<ProjectEditorView>() != nullptr; }, true, 3 * stepLimitMs))
        return QStringLiteral("the project did not open; pages: ") + pages().join(u',');
    return {};
}

// Opens the team panel through the menu of a project's card. On success panel points to the panel
// owned by the window, valid until it is closed.
QString RoadWalk::openTeamAccess(const QStringList& names, ProjectTeamAccessPanel*& panel)
{
    panel = nullptr;
    ProjectCardWidget* card = nullptr;
    if (QString found = findCard(names, card); !found.isEmpty())
        return found;
    auto* menu = card->findChild<QToolButton*>(QStringLiteral("ProjectCardMenuButton"));
    if (!menu)
        return QStringLiteral("the card has no menu");
    // The doubled ampersand is how Qt writes a literal "&" in a menu text, where a single one
    // would mark a mnemonic. The click is passed as a function so that chooseFromPopup decides
    // when it happens.
    if (const QString chosen = chooseFromPopup(*this, [&] { click(menu); }, QStringLiteral("Team && access")); !chosen.isEmpty())
        return chosen;
    if (!waitFor([&] { return (panel = m_window.findChild<ProjectTeamAccessPanel*>()) && panel->isVisible(); }))
        return QStringLiteral("no team panel; shown: ") + shownTexts();
    return {};
}

// Invites one account with a role on an open panel. The address has to turn into a chip first,
// which shows that the account was found; only then are the role chosen and the invitation sent.
QString RoadWalk::inviteMember(ProjectTeamAccessPanel* panel, const QString& email, const QString& role)
{
    typeInto(panel->emailField(), email);
    if (!waitFor([&] { return panel->pickerState() == QStringLiteral("chip"); }))
        return QStringLiteral("the account of %1 is not found: %2").arg(email, panel->pickerState());
    auto* roles = panel->findChild<QToolButton*>(QStringLiteral("InviteAccessMenu"));
    if (!roles)
        return QStringLiteral("the panel has no role menu");
    if (const QString chosen = chooseFromPopup(*this, [&] { click(roles); }, role); !chosen.isEmpty())
        return chosen;
    if (!waitFor([&] { return panel->sendButton()->isEnabled(); }))
        return QStringLiteral("Send invite stays disabled");
    click(panel->sendButton());
    // Waits for the sending to end and for a listed invitation. The list is only tested for not
    // being empty, so the address itself is not compared.
    if (!waitFor([&] { return !panel->isSending() && !panel->sentInvitations().isEmpty(); }))
        return QStringLiteral("no invitation sent: %1; shown: %2").arg(panel->notice(), shownTexts());
    return {};
}

// Succeeds at once when no panel is open, so it can be called without checking. Escape goes to the
// focused widget as from a keyboard, and the panel has to be gone from the window, not just
// hidden.
QString RoadWalk::closeTeamAccess()
{
    auto* panel = m_window.findChild<ProjectTeamAccessPanel*>();
    if (!panel)
        return {};
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : panel, Qt::Key_Escape);
    return waitFor([&] { return m_window.findChild<ProjectTeamAccessPanel*>() == nullptr; })
               ? QString()
               : QStringLiteral("the team panel stays");
}

// Accepts an invitation from the dashboard's notifications and closes them again. With several
// acceptable invitations the last one listed is taken.
QString RoadWalk::acceptInvitation()
{
    DashboardView* dashboard = top<DashboardView>();
    if (!dashboard)
        return QStringLiteral("not on the dashboard; pages: ") + pages().join(u',');
    QToolButton* notifications = nullptr;
    for (QToolButton* button : dashboard->findChildren<QToolButton*>())
        if (button->toolTip() == QStringLiteral("Notifications") && button->isVisible())
            notifications = button;
    if (!notifications)
        return QStringLiteral("no Notifications on the dashboard");
    click(notifications);
    ProjectInvitationTileWidget* tile = nullptr;
    // The dialog is searched for again in each round, because it opens and fills its list after
    // the click.
    if (!waitFor([&] {
            auto* dialog = m_window.findChild<ProjectInvitationsDialogWidget*>();
            for (ProjectInvitationTileWidget* each : dialog ? dialog->tiles() : QList<ProjectInvitationTileWidget*>())
                if (each->isVisible() && each->acceptButton()->isEnabled())
                    tile = each;
            return tile != nullptr;
        }))
        return QStringLiteral("the invitation is not listed; shown: ") + shownTexts();
    // Accepting may delete the tile, so it is followed by a guarded pointer; a deleted tile and a
    // hidden one both count as done.
    const QPointer<ProjectInvitationTileWidget> accepted = tile;
    click(tile->acceptButton());
    if (!waitFor([&] { return !accepted || !accepted->isVisible(); }))
        return QStringLiteral("the invitation stays; shown: ") + shownTexts();
    // The dialog may already have closed by itself, in which case there is nothing to press Escape
    // on.
    if (auto* dialog = m_window.findChild<ProjectInvitationsDialogWidget*>())
        QTest::keyClick(dialog, Qt::Key_Escape);
    if (!waitFor([&] { return m_window.findChild<ProjectInvitationsDialogWidget*>() == nullptr && top<DashboardView>(); }))
        return QStringLiteral("the notifications stay open");
    return {};
}

// Opens a file by clicking its explorer row and waits until its text is in the selected tab. The
// pane and the editor found on the way stay in m_pane and m_editor. An empty file cannot be opened
// with this, since the wait asks for text.
QString RoadWalk::openFromExplorer(const QString& path)
{
    // The wait delivers events: the view may go meanwhile.
    const QPointer<ProjectEditorView> view = top<ProjectEditorView>();
    if (!view)
        return QStringLiteral("not in the editor; pages: ") + pages().join(u',');
    // A file at the project's top has no folder row to open first.
    const QString folder = path.contains(u'/') ? path.section(u'/', 0, 0) : QString();
    if (!waitFor([&] {
            ProjectExplorerWidget* explorer = view && view->shell() ? view->shell()->explorer() : nullptr;
            m_pane = explorer ? explorer->pane() : nullptr;
            if (!m_pane)
                return false;
            // Row keys carry a prefix: "d:lib" is a folder and "f:lib/main.dart" a file. The wait
            // looks for the folder's row, or for the file's own row when it has no folder.
            for (const auto& row : m_pane->rows())
                if (row.listKey() == (folder.isEmpty() ? QStringLiteral("f:") + path : QStringLiteral("d:") + folder))
                    return true;
            return false;
        }))
        return QStringLiteral("the explorer shows no %1").arg(folder.isEmpty() ? path : folder);
    // Counts anew at each call, because rows shift whenever a folder opens or the listing is
    // refreshed. The position is used as the list model's row, so both have to keep the same
    // order.
    const auto rowOf = [&](const QString& key) {
        int index = 0;
        for (const auto& row : m_pane->rows()) {
            if (row.listKey() == key)
                return index;
            ++index;
        }
        return -1;
    };
    const auto clickRow = [&](const QString& key) {
        const int row = rowOf(key);
        if (row < 0)
            return false;
        QListView* list = m_pane->listView();
        const QModelIndex index = list->model()->index(row, 0);
        // Scrolling comes before the rectangle is read, since visualRect is relative to the
        // viewport and a row outside it could not be hit.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
        if (m_clock)
            m_clock->advance(600ms); // two clicks, not a double click
        else
            QTest::qWait(600);
        return true;
    };
    // The folder is clicked only when the file is not listed yet, so a folder that is already open
    // stays as it is.
    if (rowOf(QStringLiteral("f:") + path) < 0 && !clickRow(QStringLiteral("d:") + folder))
        return QStringLiteral("no %1 row").arg(folder);
    if (!waitFor([&] { return rowOf(QStringLiteral("f:") + path) >= 0; }))
        return QStringLiteral("no %1 row").arg(path);
    DevelopmentEditorWidget* area = view->shell()->editor();
    if (!area)
        return QStringLiteral("the editor screen has no editor area");
    // A click that lands while the listing is being replaced (the watcher's
    // refresh after a save) opens nothing; the user clicks the row again.
    bool tabShown = false;
    for (int attempt = 0; attempt < 3 && !tabShown; ++attempt) {
        if (!clickRow(QStringLiteral("f:") + path))
            return QStringLiteral("no %1 row").arg(path);
        // Each try gets a third of the step limit, so three tries together take about as long as
        // one ordinary wait.
        tabShown = waitFor([&] { return area->tabStrip()->tabFor(path) != nullptr; }, true, stepLimitMs / 3);
        if (!tabShown)
            qInfo().noquote() << "road: the click on" << path << "opened no tab; clicking it again";
    }
    // A tab appears before its document is ready. Waiting for the end of the binding and for text
    // keeps later steps from typing into an editor that is about to be filled.
    if (!waitFor([&] {
            m_editor = area->codeEditor();
            return m_editor && area->tabStrip()->tabFor(path) && !m_editor->isBinding() && !m_editor->text().isEmpty();
        }))
        return path + (area->tabStrip()->tabFor(path) ? QStringLiteral("'s tab opened but its editor shows no text")
                                                       : QStringLiteral(" did not open in the editor"));
    if (!area->tabStrip()->tabFor(path)->isSelected())
        return QStringLiteral("the tab of %1 is not selected").arg(path);
    return {};
}

// Does both halves in one go. Tests that look at the screen between typing and sending call the
// halves themselves.
QString RoadWalk::sendPromptInNewChat(const QString& prompt, SendKey key)
{
    if (QString typed = typePromptInNewChat(prompt); !typed.isEmpty())
        return typed;
    return sendTypedPrompt(key);
}

// Answers an open file chooser with the given path. It works on Qt's own dialog, whose inner
// widgets are found by their object names; a native platform dialog has none of them.
QString RoadWalk::chooseInFileDialog(const QString& path)
{
    QFileDialog* dialog = nullptr;
    if (!waitFor([&] {
            // Reset in each round, so that a dialog seen earlier and closed since is not taken.
            dialog = nullptr;
            for (QWidget* each : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<QFileDialog*>(each); shown && shown->isVisible())
                    dialog = shown;
            return dialog != nullptr;
        }))
        return QStringLiteral("no file chooser opened; shown: ") + shownTexts();
    // Accepting can delete the dialog, so the waits below ask a guarded pointer.
    const QPointer<QFileDialog> open(dialog);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!name || !buttons)
        return QStringLiteral("the file chooser has no file name field or buttons");
    name->setFocus();
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    // Pasting puts the whole path in with one change instead of key by key. It replaces what the
    // clipboard held before.
    QGuiApplication::clipboard()->setText(path);
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    QPushButton* accept = nullptr;
    if (!waitFor([&] {
            if (!open)
                return false;
            // The button is found by its role, as its label depends on the dialog's mode and
            // language. It has to be enabled, which shows that the dialog takes the name in the
            // field.
            for (QAbstractButton* button : buttons->buttons())
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole && button->isEnabled())
                    accept = qobject_cast<QPushButton*>(button);
            return accept != nullptr;
        }))
        return QStringLiteral("the file chooser does not take %1 (its field holds %2)").arg(path, name->text());
    click(accept);
    if (!waitFor([&] { return !open || !open->isVisible(); }))
        return QStringLiteral("the file chooser stays open with %1").arg(name->text());
    return {};
}

// Opens a new chat, types the prompt and waits until it could be sent, without sending it. Prompt
// and field are remembered for sendTypedPrompt.
QString RoadWalk::typePromptInNewChat(const QString& prompt)
{
    ProjectEditorView* view = top<ProjectEditorView>();
    auto* panel = view ? qobject_cast<AiAssistantPanelWidget*>(view->shell()->assistant()) : nullptr;
    if (!panel)
        return QStringLiteral("the editor screen has no assistant panel");
    AiChatHeaderWidget* header = nullptr;
    if (!waitFor([&] { return (header = panel->findChild<AiChatHeaderWidget*>()) && header->isVisible(); }))
        return QStringLiteral("the assistant panel shows no chat header");
    // The tooltip tells whether the button is ready: it reads differently while the button cannot
    // start a new chat, and a click then would be lost.
    if (!waitFor([&] {
            return header->newChatButton()->isVisible() &&
                   header->newChatButton()->toolTip() == AiChatHeaderWidget::newChatTooltip;
        }))
        return QStringLiteral("the new-chat button stays busy: ") + header->newChatButton()->toolTip();
    click(header->newChatButton());
    AiAssistantComposerBarWidget* bar = nullptr;
    // Fetched after the click, since the new chat may show another composer than the one before.
    if (!waitFor([&] { return (bar = panel->composerBar()) && panel->isComposerShown() && bar->isVisible(); }))
        return QStringLiteral("the new chat shows no composer");
    QPlainTextEdit* field = bar->promptField()->plainTextEdit();
    if (!field)
        return QStringLiteral("the composer has no text field");
    field->setFocus();
    QTest::keyClicks(field, prompt);
    // An exact comparison, so keys that were dropped, changed or completed by the composer are
    // noticed before anything is sent.
    if (field->toPlainText() != prompt)
        return QStringLiteral("the composer holds \"%1\"").arg(field->toPlainText());
    // As a user would: Enter once the send button says the prompt can go
    // (the codebase index of the project comes first).
    if (!waitFor([&] { return bar->sendButton()->isSendEnabled(); }))
        return QStringLiteral("the send button stays off: ") + bar->sendButton()->toolTip();
    // The wait can be long and delivers events, so the field may have been cleared or rebuilt in
    // the meantime.
    if (field->toPlainText() != prompt)
        return QStringLiteral("the typed prompt was lost while waiting");
    m_prompt = prompt;
    m_promptField = field;
    return {};
}

// Sends what typePromptInNewChat left in the composer and waits until it is among the chat's
// messages. It does not wait for an answer. If the field is gone or its text has changed, nothing
// is sent.
QString RoadWalk::sendTypedPrompt(SendKey key)
{
    QPlainTextEdit* field = m_promptField;
    const QString prompt = m_prompt;
    if (!field || field->toPlainText() != prompt)
        return QStringLiteral("no typed prompt to send");
    if (!field->hasFocus()) {
        // As a user would: back to the window and a click into the field.
        QApplication::setActiveWindow(field->window());
        // The click goes to the viewport because a QPlainTextEdit receives its mouse events there.
        click(field->viewport());
    }
    if (!field->hasFocus()) {
        QWidget* focus = QApplication::focusWidget();
        return QStringLiteral("the composer lost the focus to %1 (%2)")
            .arg(focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nothing"),
                 focus ? focus->objectName() : QString());
    }
    // The listed shortcut is taken from the keymap, so the test follows it when the binding
    // changes; the other case is a plain Return.
    const ShortcutActivator chord = key == SendKey::listedShortcut ? IdeKeymap::activatorFor(IdeKeyBindingId::send)
                                                                   : ShortcutActivator{Qt::Key_Return};
    QTest::keyClick(field, chord.key, chord.qtModifiers());
    // The user message counts as sent when it contains the prompt, so text added around it does no
    // harm. Only the user's role is accepted, as an answer could quote the prompt.
    if (!waitFor([&] {
            for (const MessageModel& message : appContainer().read(aiAssistantController).messages())
                if (message.role == MessageRole::user && message.content.contains(prompt))
                    return true;
            return false;
        }))
        return QStringLiteral("%1 did not send the prompt; the field holds \"%2\"; shown: %3")
            .arg(IdeKeymap::formatActivator(chord), field->toPlainText(), shownTexts());
    return {};
}

} // namespace road
