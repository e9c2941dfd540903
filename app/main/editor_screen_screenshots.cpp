// The editor screen on a small sample project: the explorer, two open tabs,
// the analysis banner (no language services run here) and the assistant zone;
// also with the preview target menu or the device manager open, and with a
// preview build's log of every line class.
#include "main/editor_screen_screenshots.h"

#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/debug_controller/controller_debug.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/find_in_file_controller/controller_find_in_file.h"
#include "controller/find_in_files_controller/controller_find_in_files.h"
#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "widgets/project_editor_view/find_in_files/find_in_files_overlay_layer.h"
#include "widgets/project_editor_view/find_in_files/find_in_files_panel_widget.h"
#include "services/scrivel/find_controller.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_editor_presence_controller/controller_project_editor_presence.h"
#include "infra/crash/guarded_scope.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/preview/device_manager_dialog.h"
#include "widgets/preview/device_manager_dialog_screenshots.h"
#include "widgets/preview/preview_target_platform_dropdown.h"
#include "widgets/project_editor_view/bottom_panel/ide_bottom_panel_widget.h"
#include "widgets/project_editor_view/changed_on_disk_dialog.h"
#include "widgets/project_editor_view/command_palette/dependency_assist_app_neighbours.h"
#include "widgets/project_editor_view/command_palette/orvane_extension_app_neighbours.h"
#include "widgets/project_editor_view/command_palette/ide_command_palette_layer.h"
#include "widgets/project_editor_view/command_palette/ide_command_palette_widget.h"
#include "widgets/project_editor_view/command_palette/package_name_dialog.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/workspace_leave_dialog.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace {

void writeSample(const QString& root, const QString& path, const QByteArray& text)
{
    const QString absolute = root + u'/' + path;
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    QFile file(absolute);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

QWidget* editorScreen(QMainWindow*)
{
    const QString root = QDir::temp().filePath(QStringLiteral("orvane-editor-screenshot/aurora_notes"));
    writeSample(root, "pubspec.yaml", "name: aurora_notes\ndescription: Notes app\n");
    writeSample(root, "lib/main.dart",
                "import 'package:flutter/material.dart';\n\nimport 'view/home_view.dart';\n\n"
                "void main() {\n  runApp(const AuroraNotesApp());\n}\n\n"
                "class AuroraNotesApp extends StatelessWidget {\n  const AuroraNotesApp({super.key});\n\n"
                "  @override\n  Widget build(BuildContext context) {\n"
                "    return const MaterialApp(home: HomeView());\n  }\n}\n");
    writeSample(root, "lib/view/home_view.dart",
                "import 'package:flutter/material.dart';\n\nclass HomeView extends StatelessWidget {\n"
                "  const HomeView({super.key});\n\n  @override\n  Widget build(BuildContext context) {\n"
                "    return const Scaffold(body: Center(child: Text('Notes')));\n  }\n}\n");
    writeSample(root, "lib/model/note.dart", "class Note {\n  const Note(this.title);\n  final String title;\n}\n");
    writeSample(root, "assets/logo.png", "png");
    writeSample(root, "test/widget_test.dart", "void main() {}\n");
    writeSample(root, "README.md", "# Aurora Notes\n");

    ProjectModel project;
    project.uid = QStringLiteral("aurora-notes");
    project.name = QStringLiteral("Aurora Notes");
    // Nothing is pending in a fresh session, so the selection is made before
    // the session is filled below.
    GuardedScope::start(appContainer().read(projectController).selectProject(project, false, false));
    auto& session = appContainer().read(ideSessionController);
    session.setLastExportPath(root, false);
    session.expandAllFolders({"lib", "lib/view"});
    session.openFileInEditor(QStringLiteral("lib/main.dart"));
    session.openFileInEditor(QStringLiteral("lib/view/home_view.dart"));
    // Without a folder the language services report noRoot: the banner shows.
    GuardedScope::start(appContainer().read(editorLanguageController).attachProject(QString(), project.typeId));
    // Someone has the project open: the mode bar's eye counts them.
    GuardedScope::start(appContainer().read(projectEditorPresenceController)
                            .startSession(QStringLiteral("Mara"), true, false, QStringLiteral("screenshot-user"), project));
    return new ProjectEditorView(nullptr, ProjectEditorView::Bootstrap::off);
}

// A small web project whose preview runs: the run toolbar shows "Live" with
// its refresh and stop buttons, the target chip the browser, and the bottom
// panel the run's log.
QWidget* previewLiveScreen(QMainWindow*)
{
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
    GuardedScope::start(appContainer().read(projectController).selectProject(project, false, false));
    auto& session = appContainer().read(ideSessionController);
    session.setLastExportPath(root, false);
    session.openFileInEditor(QStringLiteral("index.html"));
    GuardedScope::start(appContainer().read(debugController).startDebug(root, project.typeId));
    return new ProjectEditorView(nullptr, ProjectEditorView::Bootstrap::off);
}

// The target chip's menu open over the editor of the Flutter sample: the
// browsers, the devices the SDK lists, and the rows that refresh them and open
// the device manager.
QWidget* editorTargetMenuScreen(QMainWindow* window)
{
    QWidget* screen = editorScreen(window);
    // Once the header has settled: a click on the chip it shows.
    QTimer::singleShot(300, screen, [context = QPointer<QWidget>(screen)] {
        if (!context)
            return;
        for (auto* chip : context->findChildren<PreviewTargetPlatformDropdown*>()) {
            if (!chip->isVisible())
                continue;
            const QPointF centre = QRectF(chip->rect()).center();
            QMouseEvent press(QEvent::MouseButtonPress, centre, chip->mapToGlobal(centre), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(chip, &press);
            return;
        }
    });
    return screen;
}

// The device manager opened from the target menu, over the editor.
QWidget* editorDeviceManagerScreen(QMainWindow* window)
{
    QWidget* screen = editorScreen(window);
    GuardedScope::post(screen, [context = QPointer<QWidget>(screen)] {
        if (!context)
            return;
        const double height = context->window()->height();
        AppDialogOptions options;
        options.closeOnEscape = false;
        openAppDialog(
            context,
            [height](OrvaneModalRoute& route) -> QWidget* {
                return new DeviceManagerDialog(route, height,
                                               deviceManagerSampleNeighbours(DeviceManagerSample::devices));
            },
            options);
    });
    return screen;
}

// Quitting while the assistant still works and an edit waits to be saved: the
// flow flushes first, then asks.
QWidget* editorLeaveScreen(QMainWindow* window)
{
    QWidget* screen = editorScreen(window);
    QPointer<QWidget> context = screen;
    GuardedScope::post(screen, [context] {
        if (!context)
            return;
        AppDialogOptions options;
        options.routeName = OrvaneModalRoute::workspaceExitRouteName;
        openAppDialog(context, [](OrvaneModalRoute& route) {
            return buildBusyAiLeaveDialog(route, WorkspaceExitKind::quitApp, true);
        }, options);
    });
    return screen;
}

// A file changed on disk under an unsaved edit: the question, then the
// comparison of the two versions.
QWidget* editorChangedOnDiskScreen(QMainWindow* window, bool compare)
{
    QWidget* screen = editorScreen(window);
    QPointer<QWidget> context = screen;
    GuardedScope::post(screen, [context, compare] {
        if (!context)
            return;
        const QString path = QStringLiteral("lib/view/home_view.dart");
        const QString disk = QStringLiteral("class HomeView extends StatelessWidget {\n  const HomeView({super.key});\n"
                                            "  final String title = 'Notes';\n}\n");
        const QString mine = QStringLiteral("class HomeView extends StatelessWidget {\n  const HomeView({super.key});\n"
                                            "  final String title = 'My notes';\n  final int count = 3;\n}\n");
        openAppDialog(context, [=](OrvaneModalRoute& route) {
            return compare ? buildChangedOnDiskCompareDialog(route, path, disk, mine)
                           : buildChangedOnDiskDialog(route, path);
        });
    });
    return screen;
}

// The in-file find bar open over the selected file with a query of several
// matches, once the editor host has bound its find controller.
QWidget* editorFindScreen(QMainWindow* window)
{
    QWidget* screen = editorScreen(window);
    const auto open = [screen = QPointer<QWidget>(screen)] {
        auto& findInFile = appContainer().read(findInFileController);
        FindController* find = findInFile.boundFindController();
        if (!screen || !find || find->isActive())
            return;
        find->setFindInputText(QStringLiteral("Widget"));
        findInFile.reveal();
    };
    QObject::connect(&appContainer().read(findInFileController), &ControllerFindInFile::changed, screen, open);
    open();
    return screen;
}

// Find in files open over the editor screen: a search for "Widget" over the
// sample project (with the rg of the machine), its second match selected and
// previewed.
QWidget* editorFindInFilesScreen(QMainWindow* window)
{
    QWidget* screen = editorScreen(window);
    auto& findInFiles = appContainer().read(findInFilesController);
    findInFiles.setQuery(QStringLiteral("Widget"));
    findInFiles.reveal();
    auto selected = std::make_shared<bool>(false);
    const auto select = [screen = QPointer<QWidget>(screen), selected] {
        auto& controller = appContainer().read(findInFilesController);
        auto* layer = screen ? screen->findChild<FindInFilesOverlayLayer*>() : nullptr;
        if (*selected || !layer || !layer->panel() || controller.searching() || controller.resultCount() < 2)
            return;
        *selected = true;
        layer->panel()->select(1);
    };
    // After the panel's own handling of the finished search.
    QObject::connect(&findInFiles, &ControllerFindInFiles::changed, screen,
                     [screen, select] { GuardedScope::post(screen, select); });
    return screen;
}

// The bottom panel open on a tab, over the project's diagnostics: errors,
// warnings and information of two files.
QWidget* editorBottomPanelScreen(QMainWindow* window, IdeBottomPanelTab tab)
{
    QWidget* screen = editorScreen(window);
    appContainer().read(analyzerController).setDiagnostics({
        {"lib/main.dart", 6, 3, "The argument type 'int' can't be assigned to the parameter type 'Widget'.", "error", 9,
         "dart"},
        {"lib/view/home_view.dart", 3, 7, "Undefined class 'StatelesWidget'.", "error", 22, "dart"},
        {"lib/view/home_view.dart", 1, 8, "Unused import: 'package:flutter/material.dart'.", "warning", 40, "dart"},
        {"lib/model/note.dart", 2, 9, "Prefer const with constant constructors.", "info", 13, "dart"},
    });
    const auto open = [screen = QPointer<QWidget>(screen), tab] {
        if (!screen)
            return;
        if (auto* panel = screen->findChild<IdeBottomPanelWidget*>())
            panel->selectTab(tab);
    };
    GuardedScope::post(screen, open);
    QTimer::singleShot(300, screen, open);
    return screen;
}

// A preview build under way on the sample: the build log shows its lines with
// their class bars, the colours of their control sequences and an error.
QWidget* editorBuildLogScreen(QMainWindow* window)
{
    QWidget* screen = editorScreen(window);
    auto& performance = appContainer().read(previewPerformanceController);
    performance.beginSession(PreviewTargetPlatform::chrome,
                             QDir::temp().filePath(QStringLiteral("orvane-editor-screenshot/aurora_notes")));
    const QString esc(QChar(0x1B));
    for (const QString& line : {
             QStringLiteral("Launching lib/main.dart on Web Server in debug mode..."),
             esc + QStringLiteral("[1mResolving dependencies...") + esc + QStringLiteral("[22m"),
             QStringLiteral("Warning: the package 'intl' is deprecated; use 'intl_utils'."),
             QStringLiteral("lib/view/home_view.dart:3:7: ") + esc + QStringLiteral("[31mError:") + esc
                 + QStringLiteral("[0m Type 'StatelesWidget' not found."),
             QStringLiteral("Compiling lib/main.dart for the Web...   ") + esc + QStringLiteral("[36m14.2s") + esc
                 + QStringLiteral("[0m"),
             esc + QStringLiteral("[32m[\u2713] Build succeeded") + esc + QStringLiteral("[0m"),
         })
        performance.appendLog(line);
    return screen;
}

// Types `text` into a field as the user would, so its change reaches the
// field's owner.
void typeInto(QWidget* editor, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(editor, &press);
    }
}

// The command palette over the editor screen, narrowed by `query` (none: all
// commands), with the selection moved down `down` rows.
QWidget* editorCommandPaletteScreen(QMainWindow* window, const QString& query, int down)
{
    QWidget* screen = editorScreen(window);
    GuardedScope::post(screen, [context = QPointer<QWidget>(screen), query, down] {
        auto* view = qobject_cast<ProjectEditorView*>(context.data());
        if (!view)
            return;
        view->commandPalette()->open();
        IdeCommandPaletteWidget* palette = view->commandPalette()->palette();
        typeInto(palette->queryField()->editor(), query);
        for (int i = 0; i < down; ++i) {
            QKeyEvent arrow(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(palette->queryField()->editor(), &arrow);
        }
    });
    return screen;
}

// "Pub: Add Package…" asking for its name, one typed.
QWidget* editorPackageNameScreen(QMainWindow* window)
{
    QWidget* screen = editorScreen(window);
    GuardedScope::post(screen, [context = QPointer<QWidget>(screen)] {
        if (!context)
            return;
        openPackageNameDialog(context, QStringLiteral("Pub: Add Package"), QStringLiteral("flutter pub add <package>"),
                              QStringLiteral("Add"));
        QTimer::singleShot(50, context, [context] {
            if (auto* field = context ? context->window()->findChild<OrvaneTextField*>("packageNameField") : nullptr)
                typeInto(field->editor(), QStringLiteral("provider"));
        });
    });
    return screen;
}

// The question before the assistant's change of package.json is installed.
QWidget* editorNpmConsentScreen(QMainWindow* window)
{
    QWidget* screen = editorScreen(window);
    GuardedScope::post(screen, [context = QPointer<QWidget>(screen)] {
        if (!context)
            return;
        openOrvaneConfirmDialog(context, AppDependencyAssistNeighbours::question(QStringLiteral("/projects/harbor_site")));
    });
    return screen;
}

// A project's extension asks to run its script.
QWidget* editorExtensionTrustScreen(QMainWindow* window)
{
    QWidget* screen = editorScreen(window);
    GuardedScope::post(screen, [context = QPointer<QWidget>(screen)] {
        if (!context)
            return;
        OrvaneExtensionScriptQuestion question;
        question.extension.id = QStringLiteral("release-notes");
        question.extension.name = QStringLiteral("Release notes");
        question.commandTitle = QStringLiteral("Draft release notes");
        question.script = QStringLiteral("scripts/draft.sh");
        question.folder = QStringLiteral(".orvane/extensions/release-notes");
        question.files = 3;
        question.sandboxed = true;
        openOrvaneConfirmDialog(context, AppOrvaneExtensionHostNeighbours::question(question));
    });
    return screen;
}

} // namespace

ScreenshotViews editorScreenScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("project-editor"), editorScreen);
    views.emplaceBack(QStringLiteral("project-editor-leave"), editorLeaveScreen);
    views.emplaceBack(QStringLiteral("project-editor-preview-live"), previewLiveScreen);
    views.emplaceBack(QStringLiteral("project-editor-build-log"), editorBuildLogScreen);
    views.emplaceBack(QStringLiteral("project-editor-preview-target-menu"), editorTargetMenuScreen);
    views.emplaceBack(QStringLiteral("project-editor-device-manager"), editorDeviceManagerScreen);
    views.emplaceBack(QStringLiteral("project-editor-find"), editorFindScreen);
    views.emplaceBack(QStringLiteral("command-palette"),
                      [](QMainWindow* window) { return editorCommandPaletteScreen(window, QString(), 0); });
    views.emplaceBack(QStringLiteral("command-palette-search"),
                      [](QMainWindow* window) { return editorCommandPaletteScreen(window, QStringLiteral("pub"), 1); });
    views.emplaceBack(QStringLiteral("command-palette-empty"),
                      [](QMainWindow* window) { return editorCommandPaletteScreen(window, QStringLiteral("zzz"), 0); });
    views.emplaceBack(QStringLiteral("package-name-dialog"), editorPackageNameScreen);
    views.emplaceBack(QStringLiteral("npm-install-consent"), editorNpmConsentScreen);
    views.emplaceBack(QStringLiteral("extension-script-trust"), editorExtensionTrustScreen);
    views.emplaceBack(QStringLiteral("project-editor-find-in-files"), editorFindInFilesScreen);
    views.emplaceBack(QStringLiteral("project-editor-changed-on-disk"),
                      [](QMainWindow* window) { return editorChangedOnDiskScreen(window, false); });
    views.emplaceBack(QStringLiteral("project-editor-changed-on-disk-compare"),
                      [](QMainWindow* window) { return editorChangedOnDiskScreen(window, true); });
    views.emplaceBack(QStringLiteral("project-editor-problems"),
                      [](QMainWindow* window) { return editorBottomPanelScreen(window, IdeBottomPanelTab::errors); });
    views.emplaceBack(QStringLiteral("project-editor-analyzer"),
                      [](QMainWindow* window) { return editorBottomPanelScreen(window, IdeBottomPanelTab::analyzer); });
    return views;
}
