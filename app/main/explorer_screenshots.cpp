// The explorer on a fixture project: folders expanded, a selected file, file
// type icons and an error mark.
#include "main/explorer_screenshots.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/analyzer_controller/scriv_diagnostics_bridge.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"
#include "widgets/project_editor_view/explorer/project_explorer_widget.h"

#include <QMainWindow>
#include <QTimer>

namespace {

QWidget* explorerView(QMainWindow*)
{
    const QStringList paths{
        "lib/main.dart",          "lib/view/home_view.dart",  "lib/view/settings_view.dart", "lib/model/user.dart",
        "lib/widgets/card.dart",  "assets/logo.png",          "assets/intro.mp4",            "assets/chime.mp3",
        "test/widget_test.dart",  "web/index.html",           "web/styles.css",              "web/app.ts",
        "web/legacy.js",          "docs/flow.mmd",            "docs/guide.md",               "firebase/rules.json",
        ".github/ci.yaml",        "pubspec.yaml",             "README.md",                   ".gitignore",
        "analysis_options.yaml",  "android/app/build.gradle.kts", "ios/Runner/AppDelegate.swift", "LICENSE",
    };
    QList<FileModel> files;
    for (const QString& path : paths) {
        FileModel file;
        file.path = path;
        files << file;
    }
    auto& session = appContainer().read(ideSessionController);
    session.expandAllFolders({"lib", "lib/view", "assets", "web", "docs"});
    session.openFileInEditor(QStringLiteral("lib/view/home_view.dart"));
    auto* explorer = new ProjectExplorerWidget(files, false);
    explorer->setAutoFillBackground(true);
    QPalette palette = explorer->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    explorer->setPalette(palette);
    explorer->setMinimumSize(300, 660);
    QTimer::singleShot(200, explorer, [explorer] {
        if (explorer->pane())
            explorer->pane()->setMarks(ScrivDiagnosticsBridge::explorerMarksByPath(
                {AnalyzerDiagnosticModel{"lib/model/user.dart", 3, 1, "Undefined name", "error", 1, "dart"}}));
    });
    return explorer;
}

} // namespace

ScreenshotViews explorerScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("project-explorer"), explorerView);
    return views;
}
