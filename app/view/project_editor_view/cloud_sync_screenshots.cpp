/*
 * Supplies five named views that show the save dialog in different states over a real repository
 * made in the temporary folder. saveDialog() returns an empty page at once and starts two pieces
 * of work: one opens the dialog, the other builds the repository and then hands project, folder
 * and repository to the application's controllers. The shots share one folder and one project id,
 * and each deletes the folder first, so two must not be prepared at the same time. Both pieces
 * hold a guarded pointer to the page and stop when it is gone.
 */
#include "view/project_editor_view/cloud_sync_screenshots.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/git/git_ai_reconcile_helper.h"
#include "services/git/git_workflow_helper.h"
#include "widgets/popup/anchored_popup_helper.h"
#include "widgets/project_editor_view/cloud_sync/save_dialog_branch_controls.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/project_editor_view/cloud_sync/project_cloud_sync_dialog_widget.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

// Opening a file for writing does not create its folders, so they are made first. A file that
// cannot be opened is skipped without an error.
void writeFile(const QString& root, const QString& path, const QByteArray& text)
{
    const QString absolute = QDir(root).filePath(path);
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    QFile out(absolute);
    if (out.open(QIODevice::WriteOnly))
        out.write(text);
}

// The two files of `root` with `main` and `theme` as their text, saved as a
// version named `note` (in a new repository when `init`).
QCoro::Task<void> saveTwoFiles(QString root, QByteArray main, QByteArray theme, QString note, bool init)
{
    GitWorkflowHelper& git = appContainer().read(gitWorkflow);
    writeFile(root, QStringLiteral("lib/main.dart"), main);
    writeFile(root, QStringLiteral("lib/theme.dart"), theme);
    if (init) {
        // The identity is set before the first commit, since git does not commit without a name
        // and e-mail. Later calls with `init` false rely on the one stored by the first.
        auto initialising = git.initRepo(root);
        co_await initialising;
        auto identity = git.ensureIdentity(root);
        co_await identity;
    }
    auto saving = git.commitAll(note, root);
    co_await saving;
}

// A project folder with two saved versions and edits on top of them: a
// changed file, a new one and a deleted one.
QCoro::Task<void> prepareProject(QString root)
{
    auto first = saveTwoFiles(root, "void main() {\n  runApp(const App());\n}\n",
                              "const accent = 0xFF2266FF;\nconst radius = 8.0;\n", QStringLiteral("First version"), true);
    co_await first;
    // The login screen gets a saved version of its own, because only a file that git already
    // tracks can show up as deleted. The three edits after that are left unsaved, and they are
    // what the dialog lists.
    writeFile(root, QStringLiteral("lib/login/login_screen.dart"), "class LoginScreen {}\n");
    auto second = appContainer().read(gitWorkflow).commitAll(QStringLiteral("Login screen"), root);
    co_await second;
    writeFile(root, QStringLiteral("lib/theme.dart"), "const accent = 0xFFFF7A1A;\nconst radius = 8.0;\nconst gap = 12.0;\n");
    writeFile(root, QStringLiteral("README.md"), "# Notes\n");
    QFile::remove(QDir(root).filePath(QStringLiteral("lib/login/login_screen.dart")));
}

// One more saved version of `root`: `path` written with `text`, saved as
// `note` by `author` (the local identity when empty) `secondsAgo` before now.
QCoro::Task<void> saveBy(QString root, QString path, QByteArray text, QString note, QString author, qint64 secondsAgo)
{
    GitWorkflowHelper& git = appContainer().read(gitWorkflow);
    writeFile(root, path, text);
    // Goes through plain git arguments, because commitAll() takes only a note and a folder and
    // could not carry an author or a date. The separate "add -A" is needed so that the commit
    // includes new files.
    auto adding = git.runGitArgs({QStringLiteral("add"), QStringLiteral("-A")}, root);
    co_await adding;
    // Counted back in UTC: with 18000 seconds, which is five hours, a call at 12:00 gives a time
    // of 07:00 on the same day.
    const QString when = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODate);
    QStringList args;
    // The -c options have to stand before the word "commit" and hold for this one command, so the
    // identity stored in the repository stays as it is for the saves without an author.
    if (!author.isEmpty())
        args << QStringLiteral("-c") << QStringLiteral("user.name=") + author << QStringLiteral("-c")
             << QStringLiteral("user.email=%1@example.com").arg(author.toLower());
    // The --date option sets only the author date. Git takes the committer date from the
    // environment, so the same time is given there as well.
    args << QStringLiteral("commit") << QStringLiteral("-m") << note << QStringLiteral("--date") << when;
    // The list shows when each version was committed.
    qputenv("GIT_COMMITTER_DATE", when.toUtf8());
    auto committing = git.runGitArgs(args, root);
    co_await committing;
    // The variable applies to the whole process; left in place, it would give this date to later
    // git commits as well.
    qunsetenv("GIT_COMMITTER_DATE");
}

// A project saved over two weeks by three members, with notes long and short.
QCoro::Task<void> prepareHistory(QString root)
{
    // Units in seconds for the ages below, so 9 * day is 777600 and 12 * minute is 720.
    constexpr qint64 minute = 60, hour = 3600, day = 86400;
    auto first = saveTwoFiles(root, "void main() {\n  runApp(const App());\n}\n",
                              "const accent = 0xFF2266FF;\nconst radius = 8.0;\n", QStringLiteral("First version"), true);
    co_await first;
    // The first save just made, moved back two weeks.
    const QString start = QDateTime::currentDateTimeUtc().addSecs(-15 * day).toString(Qt::ISODate);
    // The start lies 15 days back, which is before the oldest entry of the table at 9 days, so the
    // history stays in time order.
    qputenv("GIT_COMMITTER_DATE", start.toUtf8());
    // The amend replaces the commit just made and keeps its note, which changes the date without
    // adding a version.
    auto backdating = appContainer().read(gitWorkflow).runGitArgs(
        {QStringLiteral("commit"), QStringLiteral("--amend"), QStringLiteral("--no-edit"), QStringLiteral("--date"), start},
        root);
    co_await backdating;
    qunsetenv("GIT_COMMITTER_DATE");
    // Listed from oldest to newest, 9 days, 3 days, 5 hours and 12 minutes, because each commit is
    // placed on top of the one before. An empty author means the repository's own identity.
    const struct {
        const char* path;
        const char* text;
        const char* note;
        const char* author;
        qint64 ago;
    } saves[] = {
        {"lib/login/login_screen.dart", "class LoginScreen {}\n",
         "Add the login screen with e-mail and password fields, the remembered accounts list and a reset link",
         "Maya", 9 * day},
        {"lib/theme.dart", "const accent = 0xFFFF7A1A;\nconst radius = 8.0;\nconst gap = 12.0;\n",
         "Move the accent and surface shades into one palette file so that the dark theme can share them", "", 3 * day},
        {"lib/notes/notes_list.dart", "class NotesList {}\n", "Fix the overflow on small phones", "Tom\u00E1s",
         5 * hour},
        {"lib/notes/sort_menu.dart", "enum SortOrder { newest, oldest, title }\n",
         "Rename the notes list's sort menu entries and keep the chosen order between launches of the app", "",
         12 * minute},
    };
    for (const auto& save : saves) {
        // Each save is awaited before the next begins: they write to the same repository and set
        // the same environment variable.
        auto saving = saveBy(root, QString::fromUtf8(save.path), save.text, QString::fromUtf8(save.note),
                             QString::fromUtf8(save.author), save.ago);
        co_await saving;
    }
    // Left unsaved, so the project also has one open edit.
    writeFile(root, QStringLiteral("README.md"), "# Notes\n");
}

// A project whose two files both the other version and this one changed,
// merged with the merge waiting for the user's choice.
QCoro::Task<void> prepareConflict(QString root)
{
    GitWorkflowHelper& git = appContainer().read(gitWorkflow);
    auto first = saveTwoFiles(root, "void main() {\n  runApp(const App(title: 'Notes'));\n}\n",
                              "const accent = 0xFF2266FF;\nconst radius = 8.0;\n", QStringLiteral("First version"), true);
    co_await first;
    // Both later versions grow from the first one: "theirs" is saved on this new branch and "mine"
    // on the first branch after switching back.
    auto branching = git.createBranch(QStringLiteral("theirs"), root);
    co_await branching;
    auto theirs = saveTwoFiles(root, "void main() {\n  runApp(const App(title: 'Team notes'));\n}\n",
                               "const accent = 0xFF1DB954;\nconst radius = 12.0;\n", QStringLiteral("Their version"), false);
    co_await theirs;
    // The name must match the branch that initRepo() started with.
    auto back = git.switchBranch(QStringLiteral("main"), root);
    co_await back;
    // The title line and the accent line now have a different text on each side. Git cannot choose
    // between two changes to the same line, so the merge stops with a conflict in both files.
    auto mine = saveTwoFiles(root, "void main() {\n  runApp(const App(title: 'My notes'));\n}\n",
                             "const accent = 0xFFFF7A1A;\nconst radius = 8.0;\n", QStringLiteral("My version"), false);
    co_await mine;
    // The merge is passed as a function for the helper to run. It holds `git` by reference, which
    // stays valid because the container owns the object and the call is awaited here.
    auto merging = GitAiReconcileHelper::applyIncoming(
        git, [&git, root] { return git.mergeBranch(QStringLiteral("theirs"), root); }, root);
    co_await merging;
}

// The states to picture. Changes and carryQuestion use the repository of prepareProject() as it
// is, branchMenu adds two branches to it, and history and conflict have a repository of their own.
enum class SaveDialogShot { changes, history, conflict, branchMenu, carryQuestion };

// Returns the page while the repository is still being built, so the dialog's content arrives
// later. The page has no parent, so the caller takes it over.
QWidget* saveDialog(SaveDialogShot shot)
{
    auto* page = new QWidget;
    page->setStyleSheet(QStringLiteral("background: %1;").arg(ThemeHelper::surface.css()));
    const QString root = QDir::temp().filePath(QStringLiteral("orvane-save-dialog-screenshot/notes_app"));
    // A repository left by an earlier shot would bring its versions and branches into this one.
    QDir(root).removeRecursively();
    ProjectModel project;
    project.uid = QStringLiteral("notes-app");
    project.name = QStringLiteral("notes_app");
    project.typeId = QStringLiteral("flutter_basic");
    QPointer<QWidget> guard(page);
    // The dialog first, so the picture never misses it; the versions and
    // edits fill it in as git makes them.
    GuardedScope::post(page, [guard, project, shot] {
        if (!guard)
            return;
        // Started without being awaited, so the choice of the history tab below does not wait for
        // the dialog's task to end.
        GuardedScope::start(showProjectCloudSyncDialog(guard, editorAppControllers(), project));
        if (shot == SaveDialogShot::history) {
            // Posted once more, so the dialog has had a turn to be built. It is looked up from the
            // window, not the page, and if it is not found the tab stays as it is.
            GuardedScope::post(guard, [guard] {
                if (auto* dialog = guard ? guard->window()->findChild<ProjectCloudSyncDialogWidget*>() : nullptr)
                    dialog->selectTab(ProjectCloudSyncDialogWidget::Tab::history);
            });
        }
    });
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine and survive its awaits, while captures would be lost with the lambda object at
    // the end of this statement.
    GuardedScope::start([](QPointer<QWidget> guard, QString root, ProjectModel project, SaveDialogShot shot) -> QCoro::Task<void> {
        if (shot == SaveDialogShot::conflict) {
            auto preparing = prepareConflict(root);
            co_await preparing;
        } else if (shot == SaveDialogShot::history) {
            auto preparing = prepareHistory(root);
            co_await preparing;
        } else {
            auto preparing = prepareProject(root);
            co_await preparing;
            if (shot == SaveDialogShot::branchMenu) {
                GitWorkflowHelper& git = appContainer().read(gitWorkflow);
                // This creates "login-screen" from the current version, and the plain "git branch"
                // after it creates "dark-theme" without switching to it, so the menu has several
                // branches to list.
                auto branching = git.checkoutBranchFrom(QStringLiteral("login-screen"), root, QStringLiteral("HEAD"));
                co_await branching;
                auto other = git.runGitArgs(
                    {QStringLiteral("branch"), QStringLiteral("dark-theme")}, root);
                co_await other;
            }
        }
        // Preparing takes many git calls. If the page was closed meanwhile, the application's
        // controllers are left untouched.
        if (!guard)
            co_return;
        // The repository is attached last, when its versions exist and the project and its folder
        // are already set.
        auto selecting = appContainer().read(projectController).selectProject(project, false, false);
        co_await selecting;
        appContainer().read(ideSessionController).setLastExportPath(root, false);
        auto attaching = appContainer().read(projectGitController).attachProject(project.uid, root);
        co_await attaching;
        // The page is tested again because it may have gone during the two awaits above. The
        // dialog comes from the posted work; without it there is nothing to open a menu or
        // question on.
        auto* dialog = guard ? guard->window()->findChild<ProjectCloudSyncDialogWidget*>() : nullptr;
        if (!dialog)
            co_return;
        // The branch menu and the carry question as the dialog opens them.
        if (shot == SaveDialogShot::branchMenu) {
            SaveDialogChangeBranchButton* button = dialog->branchButton();
            AnchoredPopupHelper::open(
                button, [button](OrvaneModalRoute& route) { return button->buildMenu(route); },
                SaveDialogChangeBranchButton::menuOptions());
        } else if (shot == SaveDialogShot::carryQuestion) {
            openSaveDialogCarryQuestion(dialog, QStringLiteral("main"), QStringLiteral("login-screen"));
        }
    }(guard, root, project, shot));
    return page;
}

} // namespace

// Each entry pairs a name with a function that builds its page when called, so making the list
// touches neither the disk nor git. The window passed to the functions is not used.
ScreenshotViews cloudSyncScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("save-dialog"), [](QMainWindow*) { return saveDialog(SaveDialogShot::changes); });
    views.emplaceBack(QStringLiteral("save-dialog-history"),
                      [](QMainWindow*) { return saveDialog(SaveDialogShot::history); });
    views.emplaceBack(QStringLiteral("save-dialog-conflict"),
                      [](QMainWindow*) { return saveDialog(SaveDialogShot::conflict); });
    views.emplaceBack(QStringLiteral("save-dialog-branch-menu"),
                      [](QMainWindow*) { return saveDialog(SaveDialogShot::branchMenu); });
    views.emplaceBack(QStringLiteral("save-dialog-carry-question"),
                      [](QMainWindow*) { return saveDialog(SaveDialogShot::carryQuestion); });
    return views;
}
