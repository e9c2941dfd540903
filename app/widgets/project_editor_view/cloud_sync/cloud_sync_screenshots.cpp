/*
 * Builds two screenshot views of the Save dialog, one on its Changes tab and one on History.
 * saveDialog() returns a blank page at once and starts two pieces of work: a zero timer opens the
 * dialog, while a coroutine builds a small git project on disk and attaches it to the app's
 * controllers. Both hold the page through a QPointer, because it can be gone by the time they run.
 */
#include "widgets/project_editor_view/cloud_sync/cloud_sync_screenshots.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/git/git_workflow_helper.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/project_editor_view/cloud_sync/project_cloud_sync_dialog_widget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

void writeFile(const QString& root, const QString& path, const QByteArray& text)
{
    // Missing parent folders are made first, since QFile does not create them. WriteOnly
    // truncates, so a second write to the same path replaces the text; a file that cannot be
    // opened is skipped silently.
    const QString absolute = QDir(root).filePath(path);
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    QFile out(absolute);
    if (out.open(QIODevice::WriteOnly))
        out.write(text);
}

// A project folder with two saved versions and edits on top of them.
QCoro::Task<void> prepareProject(QString root)
{
    GitWorkflowHelper& git = GitWorkflowHelper::instance();
    writeFile(root, QStringLiteral("lib/main.dart"), "void main() {\n  runApp(const App());\n}\n");
    writeFile(root, QStringLiteral("lib/theme.dart"), "const accent = 0xFF2266FF;\nconst radius = 8.0;\n");
    auto init = git.initRepo(root);
    co_await init;
    // Git refuses to commit without an author name and email, so this has to come before the first
    // commit.
    auto identity = git.ensureIdentity(root);
    co_await identity;
    auto first = git.commitAll(QStringLiteral("First version"), root);
    co_await first;
    writeFile(root, QStringLiteral("lib/login/login_screen.dart"), "class LoginScreen {}\n");
    auto second = git.commitAll(QStringLiteral("Login screen"), root);
    co_await second;
    // Left uncommitted on purpose of the picture: one changed file and one new file on top of two
    // versions.
    writeFile(root, QStringLiteral("lib/theme.dart"), "const accent = 0xFFFF7A1A;\nconst radius = 8.0;\nconst gap = 12.0;\n");
    writeFile(root, QStringLiteral("README.md"), "# Notes\n");
}

QWidget* saveDialog(bool history)
{
    auto* page = new QWidget;
    page->setStyleSheet(QStringLiteral("background: %1;").arg(ThemeHelper::surface.css()));
    const QString root = QDir::temp().filePath(QStringLiteral("orvane-save-dialog-screenshot/notes_app"));
    // Both views use the same folder, so whatever an earlier call left there goes before git
    // starts a repository in it.
    QDir(root).removeRecursively();
    ProjectModel project;
    project.uid = QStringLiteral("notes-app");
    project.name = QStringLiteral("notes_app");
    project.typeId = QStringLiteral("flutter_basic");
    QPointer<QWidget> guard(page);
    // The dialog first, so the picture never misses it; the versions and
    // edits fill it in as git makes them.
    QTimer::singleShot(0, page, [guard, project, history] {
        if (!guard)
            return;
        GuardedScope::start(showProjectCloudSyncDialog(guard, project));
        if (history) {
            // A further turn of the event loop gives the dialog time to exist; if it is not found,
            // the Changes tab stays.
            QTimer::singleShot(0, guard, [guard] {
                if (auto* dialog = guard ? guard->window()->findChild<ProjectCloudSyncDialogWidget*>() : nullptr)
                    dialog->selectTab(ProjectCloudSyncDialogWidget::Tab::history);
            });
        }
    });
    // The lambda captures nothing and takes its values as parameters: parameters are copied into
    // the coroutine frame, while captures would die with the temporary lambda at the first
    // suspension.
    GuardedScope::start([](QPointer<QWidget> guard, QString root, ProjectModel project) -> QCoro::Task<void> {
        auto preparing = prepareProject(root);
        co_await preparing;
        if (!guard)
            co_return;
        auto selecting = appContainer().read(projectController).selectProject(project, false, false);
        co_await selecting;
        appContainer().read(ideSessionController).setLastExportPath(root, false);
        auto attaching = appContainer().read(projectGitController).attachProject(project.uid, root);
        co_await attaching;
    }(guard, root, project));
    return page;
}

} // namespace

ScreenshotViews cloudSyncScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("save-dialog"), [](QMainWindow*) { return saveDialog(false); });
    views.emplaceBack(QStringLiteral("save-dialog-history"), [](QMainWindow*) { return saveDialog(true); });
    return views;
}
