#pragma once

// The main road's first steps as a user walks them through the program's real
// window: the entry sequence, sign-in with a new local account and the profile
// wizard, a new basic web project through the create screen, a file opened
// from the explorer, and a prompt sent from the assistant's composer. Road
// tests and the benchmarks that measure the program as a user meets it share
// these steps.
//
// Every step delivers clicks and keys to the widgets and only reads the
// screens' own objects. Each returns an empty text when it got where it was
// going, else what it found instead (a road test asserts on it).

#include "services/runtime/orvane_runtime_bootstrap_state.h"

#include <QJsonArray>
#include <QPoint>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class FakeClock;
class FirebaseSetupDialogWidget;
class IdePanelHeaderIconButton;
class OrvaneBuilderApp;
class OrvaneNavigator;
class OrvaneScrivEditorWidget;
class ProjectCardWidget;
class ProjectCloudSyncDialogWidget;
class ProblemsPanelWidget;
class ProjectEditorView;
class ProjectExplorerTreePane;
class ProjectTeamAccessPanel;
class QAbstractButton;
class QLineEdit;
class QWidget;
namespace host {
class MainWindow;
}

namespace road {

// Generous: the machine running the road may be busy.
constexpr int stepLimitMs = 180000;

QString readText(const QString& path);
// Living (not yet reaped) children of this process.
QStringList livingChildren();
// Whether nothing listens on `port` of the loopback address.
bool portFree(int port);
// The language servers ./dev installs into `cacheFolder` from the program's
// lockfile, placed where the program's own install leaves them.
bool placeLanguageServers(const QString& cacheFolder);
QAbstractButton* buttonWithText(QWidget* root, const QString& text);
void click(QWidget* widget, QPoint at = QPoint());
void typeInto(QLineEdit* field, const QString& text);
// A click where the user sees `widget`: the child drawn at its centre (an ink
// well over a button's content) takes it.
void press(QWidget* widget);
// The texts of the visible labels (notices, snack bars), for failure messages.
QString shownTexts();
// A finished answer of the assistant panel rendered as full Markdown.
bool renderedAnswer(QWidget* panel);
// The selected chat's messages, for failure messages.
QString transcript();

// The environment of this program started again in a fresh test home of its own.
QProcessEnvironment freshHome();
// The environment of another installation of this program: a test home of
// its own, whose backend setting names this installation's backend folder.
QProcessEnvironment otherInstallation();
// One start of this test program for one phase of a road that spans starts:
// on `home`, offscreen, with a runtime folder of its own inside `folder` (a
// killed start leaves nothing behind there), `environment` on top, running
// only the test `filter`. A start still running when this goes is killed.
struct ProgramStart {
    ProgramStart(const QString& phase, const QString& home, const QString& folder, const QString& filter,
                 const QList<std::pair<QString, QString>>& environment);
    ~ProgramStart();
    ProgramStart(const ProgramStart&) = delete;
    ProgramStart& operator=(const ProgramStart&) = delete;
    QProcess process;
};
// Two installations tell each other through (empty) files in a folder both know.
void tell(const QString& folder, const QString& what);
bool heard(const QString& folder, const QString& what);

// The scripted model endpoint on 127.0.0.1 the assistant's turn talks to: node
// runs tests/support/scripted_model_server.mjs with `steps`, and prints its port.
class ScriptedModelServer {
public:
    bool start(const QJsonArray& steps);
    void stop();
    ~ScriptedModelServer() { stop(); }
    // The requests the server has seen, as it reports them.
    QString requests() const;
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(port); }
    qint64 pid() const { return m_process.processId(); }
    int port = 0;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};

class RoadWalk {
public:
    // Without a clock the program's own time runs.
    RoadWalk(host::MainWindow& window, FakeClock* clock) : m_window(window), m_clock(clock) {}

    OrvaneBuilderApp* root() const;
    OrvaneNavigator* navigator() const;
    QStringList pages() const;
    QWidget* topPage() const;
    template <class T>
    T* top() const
    {
        return qobject_cast<T*>(topPage());
    }
    // The project editor on top. A step that reaches for it once the program
    // has left it throws, and the test fails naming the pages shown instead of
    // reading through a null pointer.
    ProjectEditorView* editorView() const;

    // Waits until `condition` holds, delivering events; with `moveClock` the
    // test's clock moves on by 20 ms each round (animations, holds and
    // debounces of the screens). Bounded in real time.
    bool waitFor(const std::function<bool()>& condition, bool moveClock = true, int limitMs = stepLimitMs);

    // The entry sequence up to the sign-in screen.
    QString start();
    // The entry sequence of a home whose user is still signed in, up to the
    // dashboard.
    QString startSignedIn();
    // Sign-in with a new local account and the profile wizard, to the dashboard.
    QString signInNewUser(const QString& email, const QString& name);
    // Sign-in with an account the backend knows (its profile complete), to the dashboard.
    QString signInKnownUser(const QString& email);
    // The sign-in screen's account chooser with `email` (and `name`, unless
    // empty), done once it is answered; the screen it leads to is the caller's.
    QString chooseAccount(const QString& email, const QString& name);
    // The dashboard's new-project tile, the basic web type and `name`, up to
    // the editor; `runtimeItems` receives what the runtime step reported. The
    // managed Next.js runtime and Three.js package are placed first, as their
    // installs leave them, so the runtime step finds them ready without a
    // download.
    QString createWebProject(const QString& name, QList<OrvaneRuntimeTaskItem>* runtimeItems = nullptr);
    // The same with the Flutter app type, up to the editor: at the Firebase
    // step the signed-in dialog takes the account's project the project was
    // linked to before (its link document), which only refreshes the link.
    QString createFlutterProject(const QString& name);
    // The dashboard's new-project tile, the Flutter app type and `name`, up
    // to the create screen's Firebase step: its dialog, shown, or null with
    // what came instead in `found`.
    FirebaseSetupDialogWidget* flutterProjectToFirebaseStep(const QString& name, QString& found);
    // The editor's back button, up to the dashboard.
    QString backToDashboard();
    // The dashboard's card of the project named one of `names` (its name as
    // typed or as its folder spells it), up to the editor.
    QString openProjectCard(const QStringList& names);
    // The dashboard's card of the project named one of `names`, its menu's
    // "Team & access": the team panel shown, in `panel`.
    QString openTeamAccess(const QStringList& names, ProjectTeamAccessPanel*& panel);
    // In the team panel: `email` typed until its account is found, the role
    // whose menu entry starts with `role` picked, and Send invite; done once
    // the invitation is sent. The panel stays open.
    QString inviteMember(ProjectTeamAccessPanel* panel, const QString& email, const QString& role);
    // The team panel closed with Escape.
    QString closeTeamAccess();
    // The dashboard's Notifications: the invitation listed there accepted, the
    // notifications closed again, back on the dashboard.
    QString acceptInvitation();
    // Opens `path` (relative to the project) from the explorer in the editor.
    QString openFromExplorer(const QString& path);
    // How a typed prompt goes: Enter, or the "Send message" row of the
    // shortcut list as the list shows it.
    enum class SendKey { enter, listedShortcut };
    // A new chat from the assistant's header, `prompt` typed into its composer
    // and sent with Enter (or the listed chord) once the send button allows
    // it; done when the chat holds the prompt.
    QString sendPromptInNewChat(const QString& prompt, SendKey key = SendKey::enter);
    // The same in two halves: typed and ready to go, then sent.
    QString typePromptInNewChat(const QString& prompt);
    QString sendTypedPrompt(SendKey key = SendKey::enter);

    // The errors tab of the panel under the editor, opened as the user does;
    // null while the editor shows none. The panel is made again when the
    // editor's mode changes: looked up each time.
    ProblemsPanelWidget* problems() const;
    // The rows under Problems as "file line:column message", for failure messages.
    QString listedProblems() const;
    // The run toolbar's visible button with the tooltip `tip` (the header
    // makes the toolbar again as the run goes on), or null.
    IdePanelHeaderIconButton* runToolbarButton(const QString& tip) const;

    // The file chooser the program opened (the window system's standard
    // dialog): `path` pasted into its file name field and its accept button
    // clicked; done once the dialog has closed.
    QString chooseInFileDialog(const QString& path);

    OrvaneScrivEditorWidget* editor() const { return m_editor; }
    ProjectExplorerTreePane* explorerPane() const { return m_pane; }
    // The editor toolbar's save chip clicked; the Save dialog it opened, or null.
    ProjectCloudSyncDialogWidget* openSaveDialog();
    // The project-relative path of the file the editor shows.
    QString editorPath() const;
    QString outboxFolder() const;

private:
    // The dashboard's card of the project named one of `names` (its name as
    // typed or as its folder spells it), in `card`.
    QString findCard(const QStringList& names, ProjectCardWidget*& card);
    // The dashboard's new-project tile, the tile of `typeId` and `name`, continued.
    QString startNewProject(const QString& typeId, const QString& name, QList<OrvaneRuntimeTaskItem>* runtimeItems);

    host::MainWindow& m_window;
    FakeClock* m_clock;
    OrvaneScrivEditorWidget* m_editor = nullptr;
    ProjectExplorerTreePane* m_pane = nullptr;
    QPointer<QPlainTextEdit> m_promptField;
    QString m_prompt;
};

} // namespace road
