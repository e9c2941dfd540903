/*
 * Builds three views of one sample project: the dashboard listing it first, the create flow under
 * way, and the editor on its files. Each builder returns its widget at once, and slower work goes
 * on in the event loop: the create flow as a started task, the editor's carets through a polling
 * timer. The text of editedPage joins the two halves of the editor view, being first written to
 * disk and then awaited in the editor.
 */
#include "main/road_screenshots.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/scalar_offsets.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "services/project/scaffold/web_scaffold_helper.h"
#include "view/create_project_view/create_project_screenshots.h"
#include "view/create_project_view/create_project_view.h"
#include "view/dashboard_view/dashboard_screenshots.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/scrivel/scrivel_control.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

namespace {

// app/page.tsx as the road leaves it: a line typed above the page, then both
// lines commented with two carets.
const QString editedPage = QStringLiteral("// const road = 1;\n// export default function HomePage() {\n"
                                           "  return <main id=\"main\" data-orvane-blank-canvas />;\n}\n");

QWidget* provisioning(QMainWindow*)
{
    // The cast is not checked at run time, so this name must be one for which create returns a
    // CreateProjectView.
    auto* view = static_cast<CreateProjectView*>(CreateProjectScreenshots::create(QStringLiteral("create-project-basics")));
    CreateProjectViewState& state = view->state();
    // The fields are filled before the flow starts, so that it runs with this name and an empty
    // description.
    state.setName(QStringLiteral("road_shop"));
    state.setDescription(QString());
    state.setShowAdvanced(false);
    GuardedScope::start(state.startCreateFlow());
    return view;
}

QWidget* editor(QMainWindow*)
{
    const QString root = QDir::temp().filePath(QStringLiteral("orvane-road-screenshot/road_shop"));
    // The loop below replaces only files in the current table, so without this, others from an
    // earlier run would stay in the project.
    QDir(root).removeRecursively();
    for (const WebScaffoldHelper::File& file :
         WebScaffoldHelper::fileTable(QStringLiteral("road_shop"), QStringLiteral("web_basic"), QString(), QString(),
                                      QStringLiteral("# road_shop\n"))) {
        const QString absolute = QDir(root).filePath(file.path);
        QDir().mkpath(QFileInfo(absolute).absolutePath());
        QFile out(absolute);
        // The scaffold's own page is swapped for the edited one; the other files keep their
        // content.
        if (out.open(QIODevice::WriteOnly))
            out.write(file.path == QLatin1String("app/page.tsx") ? editedPage.toUtf8() : file.content);
    }

    ProjectModel project;
    project.uid = QStringLiteral("road-shop");
    project.name = QStringLiteral("road_shop");
    project.typeId = QStringLiteral("web_basic");
    GuardedScope::start(appContainer().read(projectController).selectProject(project, false, false));
    auto& session = appContainer().read(ideSessionController);
    session.setLastExportPath(root, false);
    session.expandAllFolders({QStringLiteral("app")});
    session.openFileInEditor(QStringLiteral("app/layout.tsx"));
    // Opened after the layout file, as this is the page the timer waits for.
    session.openFileInEditor(QStringLiteral("app/page.tsx"));
    auto* view = new ProjectEditorView();
    // Once the page is in the editor: "HomePage" selected on the second line,
    // a caret after the first line's comment mark and one on the third line.
    QPointer<ProjectEditorView> guard(view);
    auto* poll = new QTimer(view);
    // The editor widget may not exist yet, so it is looked up again at each tick.
    QObject::connect(poll, &QTimer::timeout, view, [guard, poll] {
        OrvaneScrivEditorWidget* host = guard ? guard->findChild<OrvaneScrivEditorWidget*>() : nullptr;
        // The whole text must match, which keeps the carets from being set on layout.tsx or on an
        // editor still being filled. Until then the timer keeps trying every 50 ms.
        if (!host || host->isBinding() || host->text() != editedPage)
            return;
        // Stopped before the selection is made, so the carets are added once.
        poll->stop();
        // A widget gets the keyboard focus only in the active window, so the window is activated
        // first.
        QApplication::setActiveWindow(host->window());
        host->control()->setFocus();
        ScrivelController* controller = host->controller();
        // indexOf counts UTF-16 units while the selection counts scalars, hence the conversion.
        // The first line takes 19 places with its newline and "HomePage" starts 27 into the
        // second, so the selection runs from 46 to 54; in this plain ASCII text both counts agree.
        const ScalarOffset word
            = ScalarOffsets::toScalar(editedPage, Utf16Offset(editedPage.indexOf(QStringLiteral("HomePage"))));
        controller->setSelection(TextSelection{word, word + 8});
        // Lines and characters count from 0: this caret stands before "const" on the first line,
        // and the next one before "return" on the third.
        controller->addMultiCursor(MultiCursor{.character = 3, .line = 0});
        controller->addMultiCursor(MultiCursor{.character = 2, .line = 2});
    });
    poll->start(50);
    return view;
}

} // namespace

ScreenshotViews roadScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("road-dashboard"), [](QMainWindow*) {
        // The basic web project made a moment ago comes first.
        ProjectModel made;
        made.uid = QStringLiteral("road-shop");
        made.name = QStringLiteral("road_shop");
        made.typeId = QStringLiteral("web_basic");
        made.createdAt = AppClock::instance().nowUtc();
        // Equal times show a project that has not been changed since it was made.
        made.updatedAt = made.createdAt;
        return DashboardScreenshots::createWithOwnProjectFirst(made);
    });
    views.emplaceBack(QStringLiteral("road-provisioning"), provisioning);
    views.emplaceBack(QStringLiteral("road-editor"), editor);
    return views;
}
