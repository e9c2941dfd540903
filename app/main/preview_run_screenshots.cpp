// The editor screen of a small web project whose preview runs: the run
// toolbar shows "Live" with its refresh and stop buttons, the target chip the
// browser, and the bottom panel the run's log.
#include "main/preview_run_screenshots.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/debug_controller/controller_debug.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "infra/crash/guarded_scope.h"
#include "view/project_editor_view/project_editor_view.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Creates the missing folders first, since opening a file does not. An existing file is replaced,
// and one that can't be opened is left out without a report.
void writeSample(const QString& root, const QString& path, const QByteArray& text)
{
    const QString absolute = root + u'/' + path;
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    QFile file(absolute);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

QWidget* previewLiveScreen(QMainWindow*)
{
    // A fixed folder, so each run writes the same three files again. The page refers to style.css
    // and main.js by relative names, so they must lie beside it.
    const QString root = QDir::temp().filePath(QStringLiteral("orvane-preview-screenshot/harbor_site"));
    writeSample(root, "index.html",
                "<!doctype html>\n<html>\n  <head><title>Harbor</title><link rel=\"stylesheet\" href=\"style.css\">"
                "</head>\n  <body>\n    <h1>Harbor</h1>\n    <script src=\"main.js\"></script>\n  </body>\n</html>\n");
    writeSample(root, "style.css", "body { font-family: sans-serif; }\n");
    writeSample(root, "main.js", "document.querySelector('h1').textContent = 'Harbor';\n");

    ProjectModel project;
    project.uid = QStringLiteral("harbor-site");
    project.name = QStringLiteral("Harbor");
    project.typeId = QStringLiteral("web_basic");
    // Started without being awaited, like the run below.
    GuardedScope::start(appContainer().read(projectController).selectProject(project, false, false));
    auto& session = appContainer().read(ideSessionController);
    // The file opened next is named relative to this root.
    session.setLastExportPath(root, false);
    session.openFileInEditor(QStringLiteral("index.html"));
    // The files must be on disk by now, as the run gets their folder. The view is returned without
    // waiting for the run to start.
    GuardedScope::start(appContainer().read(debugController).startDebug(root, project.typeId));
    // Bootstrap is off because the project, the open file and the run are already set up above.
    return new ProjectEditorView(nullptr, ProjectEditorView::Bootstrap::off);
}

} // namespace

ScreenshotViews previewRunScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("project-editor-preview-live"), previewLiveScreen);
    return views;
}
