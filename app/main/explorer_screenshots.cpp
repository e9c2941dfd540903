// The explorer on a fixture project: folders expanded, a selected file, file
// type icons and an error mark; and, on a project folder on disk, its context
// menu opened by a secondary click on a folder row and on a file row near the
// bottom, and the new-file dialog.
#include "main/explorer_screenshots.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "infra/crash/guarded_scope.h"
#include "model/project/project_model.h"
#include "services/ide/project_explorer_clipboard.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/explorer/new_file_dialog.h"
#include "controller/analyzer_controller/controller_analyzer.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"
#include "widgets/project_editor_view/explorer/project_explorer_widget.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

namespace {

// Writes no files itself: the rows come from models that carry only a path, and the expanded
// folders, open file and diagnostics go into the shared controllers before the widget is built.
QWidget* explorerView(QMainWindow*)
{
    // The endings differ on purpose of the icons, and the list mixes nested files, files at the
    // root and names that begin with a dot.
    const QStringList paths{
        "lib/main.dart",          "lib/view/home_view.dart",  "lib/view/settings_view.dart", "lib/model/user.dart",
        "lib/widgets/card.dart",  "assets/logo.png",          "assets/intro.mp4",            "assets/chime.mp3",
        "test/widget_test.dart",  "web/index.html",           "web/styles.css",              "web/app.ts",
        "web/legacy.js",          "docs/flow.mmd",            "docs/guide.md",               "firebase/rules.json",
        ".github/ci.yaml",        "pubspec.yaml",             "README.md",                   ".gitignore",
        "analysis_options.yaml",  "android/app/build.gradle.kts", "ios/Runner/AppDelegate.swift", "LICENSE",
    };
    // A path is relative to the project root, and the same spelling has to be used for the session
    // and the diagnostics below so that they meet the right rows.
    QList<FileModel> files;
    for (const QString& path : paths) {
        FileModel file;
        file.path = path;
        files << file;
    }
    auto& session = appContainer().read(ideSessionController);
    // A nested folder needs its parent in the list as well: lib/view shows its files only while
    // lib is open too. lib/model is left out, so user.dart, which gets the error below, lies in a
    // folder not expanded here and its mark has to show on the folder rows.
    session.expandAllFolders({"lib", "lib/view", "assets", "web", "docs"});
    session.openFileInEditor(QStringLiteral("lib/view/home_view.dart"));
    // The analyzer's diagnostics, as the language servers would report them:
    // the explorer marks the file with the error and its folders.
    appContainer().read(analyzerController).setDiagnostics({
        AnalyzerDiagnosticModel{"lib/model/user.dart", 3, 1, "Undefined name", "error", 1, "dart"},
        AnalyzerDiagnosticModel{"lib/main.dart", 1, 8, "Unused import", "warning", 6, "dart"},
    });
    auto* explorer = new ProjectExplorerWidget(editorAppControllers(), files, false);
    // A child widget paints its palette's Window colour only with this flag on; without it the
    // surface colour set below would not be seen once the explorer sits inside another widget.
    explorer->setAutoFillBackground(true);
    QPalette palette = explorer->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    explorer->setPalette(palette);
    // Keeps a layout from squeezing the tree below a size at which a long run of rows is in the
    // picture.
    explorer->setMinimumSize(300, 660);
    return explorer;
}

// A project folder on disk that the signed-in user may edit, in an explorer.
ProjectExplorerWidget* explorerOnDisk()
{
    // The folder is the same on each run and is not emptied first, so files are written over in
    // place.
    const QString root = QDir::temp().filePath(QStringLiteral("orvane-explorer-screenshot/aurora_notes"));
    const QStringList paths{"pubspec.yaml", "README.md", "lib/main.dart", "lib/view/home_view.dart",
                            "lib/view/settings_view.dart", "lib/model/note.dart", "assets/logo.png",
                            "test/widget_test.dart", "analysis_options.yaml", ".gitignore"};
    QList<FileModel> files;
    for (const QString& path : paths) {
        // The disk gets the absolute path and the model keeps the relative one: lib/main.dart is
        // written under the root but listed as lib/main.dart, which is also the form that
        // explorerMenuView searches for.
        const QString absolute = root + u'/' + path;
        // Opening a file for writing creates the file but not its folders, so they must exist
        // first. mkpath also succeeds on a folder that is already there, as for the second file in
        // lib/view.
        QDir().mkpath(QFileInfo(absolute).absolutePath());
        QFile file(absolute);
        // Opening truncates, so a repeated run leaves one newline again. A file that can't be
        // opened is skipped on disk but still listed.
        if (file.open(QIODevice::WriteOnly))
            file.write("\n");
        FileModel model;
        model.path = path;
        files << model;
    }
    ProjectModel project;
    project.uid = QStringLiteral("aurora-notes");
    project.name = QStringLiteral("Aurora Notes");
    // The same uid starts the lock session below, which makes the session's user the owner of the
    // project.
    project.ownerUid = QStringLiteral("screenshot-user");
    // Both tasks are started and not awaited here, so whatever they leave pending goes on after
    // this function has continued.
    GuardedScope::start(appContainer().read(projectController).selectProject(project, false, false));
    GuardedScope::start(
        appContainer().read(projectEditorLockController).startSession(QStringLiteral("screenshot-user"), project, false));
    auto& session = appContainer().read(ideSessionController);
    // The session gets the absolute root first; the folders and the file named after it are
    // relative to that root.
    session.setLastExportPath(root, false);
    session.expandAllFolders({"lib", "lib/view"});
    session.openFileInEditor(QStringLiteral("lib/view/home_view.dart"));
    // With a file on the clipboard before the menu opens, an entry that needs a copied item has
    // one.
    appContainer().read(projectExplorerClipboard).copy(ProjectExplorerTargetKind::file, QStringLiteral("lib/main.dart"));
    auto* explorer = new ProjectExplorerWidget(editorAppControllers(), files, false);
    explorer->setAutoFillBackground(true);
    QPalette palette = explorer->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    explorer->setPalette(palette);
    return explorer;
}

// Right-clicks the row of `path` once the tree is on screen.
QWidget* explorerMenuView(const QString& path)
{
    ProjectExplorerWidget* explorer = explorerOnDisk();
    // The explorer is not shown until the caller has it, and its rows have no useful positions
    // before that, so the click waits. With the explorer as the timer's context, its destruction
    // cancels the call and the captured pointer is not used afterwards.
    QTimer::singleShot(300, explorer, [explorer, path] {
        ProjectExplorerTreePane* pane = explorer->pane();
        if (!pane)
            return;
        const ProjectExplorerRows& rows = pane->rows();
        // The index into `rows` is also used as the row number in the list's model, so both must
        // be in the same order. A path with no row, for example inside a closed folder, ends the
        // loop without a menu.
        for (int i = 0; i < int(rows.size()); ++i) {
            if (rows[size_t(i)].node->path != path)
                continue;
            QListView* list = pane->listView();
            // visualRect answers in viewport coordinates, so the point is mapped through the
            // viewport and not the list. A row at left 0, top 48 and height 24 is clicked at (150,
            // 59) before the mapping to the screen.
            const QRect row = list->visualRect(list->model()->index(i, 0));
            pane->secondaryTapRow(i, list->viewport()->mapToGlobal(QPoint(row.left() + 150, row.center().y())));
            return;
        }
    });
    return explorer;
}

// The New File dialog for lib/view, which holds home_view.dart: it proposes
// a free name, or, with `typed`, shows that name in the field.
QWidget* newFileDialogView(const QString& typed = {})
{
    ProjectExplorerWidget* explorer = explorerOnDisk();
    QPointer<QWidget> context = explorer;
    // `typed` is captured by value because both timers fire after this function has returned.
    QTimer::singleShot(200, explorer, [context, typed] {
        if (!context)
            return;
        openNewFileDialog(context, QStringLiteral("lib/view"), true,
                          {QStringLiteral("home_view.dart"), QStringLiteral("settings_view.dart")});
        // Started from inside the first timer, so it fires about 300 ms after the call, when the
        // dialog has had time to open. An empty `typed` leaves the proposed name as it is.
        QTimer::singleShot(100, context, [context, typed] {
            if (typed.isEmpty())
                return;
            // Typed as a user would: the dialog hears of edits, not of set texts.
            for (NewFileDialog* dialog : context->window()->findChildren<NewFileDialog*>()) {
                // A field whose editor is not a QLineEdit gives null here and is passed over.
                if (auto* edit = qobject_cast<QLineEdit*>(dialog->nameField()->editor())) {
                    // Selecting everything first makes the insertion replace the proposed name
                    // instead of adding to it.
                    edit->selectAll();
                    edit->insert(typed);
                }
            }
        });
    });
    return explorer;
}

} // namespace

// Pairs each view name with a function that builds it, so no project is selected and no file is
// written until a view is asked for.
ScreenshotViews explorerScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("project-explorer"), explorerView);
    views.emplaceBack(QStringLiteral("project-explorer-menu"),
                      [](QMainWindow*) { return explorerMenuView(QStringLiteral("lib/view")); });
    views.emplaceBack(QStringLiteral("project-explorer-file-menu"),
                      [](QMainWindow*) { return explorerMenuView(QStringLiteral(".gitignore")); });
    views.emplaceBack(QStringLiteral("project-explorer-new-file"), [](QMainWindow*) { return newFileDialogView(); });
    // The typed name is that of the existing home_view.dart without its ending.
    views.emplaceBack(QStringLiteral("project-explorer-new-file-taken"),
                      [](QMainWindow*) { return newFileDialogView(QStringLiteral("home_view")); });
    return views;
}
