/*
 * Defines the built-in commands, puts them in the registry once, and carries out the ones that
 * need the screen. ensureRegistered stores the controllers in a variable shared by the whole file,
 * and the command functions reach the session, the searches, the settings and the debugger through
 * it. Three commands carry an empty action; the palette layer recognises them by id and calls
 * runContextualCommand with its own actions. The package commands find the project folder first,
 * ask for a name if they need one, and then await the matching dependency operation.
 */
#include "widgets/project_editor_view/command_palette/ide_workbench_command_bootstrap.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/debug_controller/controller_debug.h"
#include "controller/find_in_file_controller/controller_find_in_file.h"
#include "controller/find_in_files_controller/controller_find_in_files.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/project_controller/controller_project.h"
#include "infra/navigation_service/navigation_service.h"
#include "services/ide/dependency_assist_helper.h"
#include "widgets/project_editor_view/command_palette/dependency_assist_app_neighbours.h"
#include "widgets/project_editor_view/command_palette/orvane_extension_app_neighbours.h"
#include "widgets/project_editor_view/command_palette/package_name_dialog.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"

#include <QPointer>
#include <QWidget>

namespace {

using namespace Qt::StringLiterals;

// Guards the one-time registration for the whole process. It is separate from the stored
// controllers, so it can be reset while they stay.
bool registered = false;
// The controllers the built-in commands act on, handed over at registration.
std::shared_ptr<EditorControllers> handed;

// Leaves fields it has no argument for at their defaults. No subtitle is set, so the built-in
// commands get the lower row in the palette.
IdeCommandDefinition command(QString id, QString title, QString category, QStringList keywords,
                             std::function<QCoro::Task<void>(IdeCommandInvocation)> run)
{
    IdeCommandDefinition definition;
    definition.id = std::move(id);
    definition.title = std::move(title);
    definition.category = std::move(category);
    definition.keywords = std::move(keywords);
    definition.run = std::move(run);
    return definition;
}

// The action of the commands that need the screen. It ends at once, so such a command started
// through its run alone has no effect.
QCoro::Task<void> nothing(IdeCommandInvocation)
{
    co_return;
}

// A command of the last focused editor that returns at once.
std::function<QCoro::Task<void>(IdeCommandInvocation)> onEditor(OrvaneScrivEditorWidget::Command action)
{
    return [action](IdeCommandInvocation) -> QCoro::Task<void> {
        // The captured action is read before anything suspends, so this coroutine does not need
        // its own copy of it.
        OrvaneScrivEditorWidget::runOnActiveEditor(action);
        co_return;
    };
}

QCoro::Task<void> formatDocument(IdeCommandInvocation)
{
    // Null when no editor is active, and then the command ends quietly.
    QPointer<OrvaneScrivEditorWidget> host = OrvaneScrivEditorWidget::activeEditorHost();
    if (!host)
        co_return;
    auto formatting = host->formatDocumentNow();
    co_await formatting;
}

QCoro::Task<void> toggleAiPanel(IdeCommandInvocation)
{
    // Used without a null check, here and in the commands below: ensureRegistered sets the
    // controllers before it puts these commands in the registry.
    handed->ideSession().toggleAiPanelCollapsed();
    co_return;
}

QCoro::Task<void> findInFile(IdeCommandInvocation)
{
    handed->findInFile().reveal();
    co_return;
}

QCoro::Task<void> findInFiles(IdeCommandInvocation)
{
    handed->findInFiles().reveal();
    co_return;
}

QCoro::Task<void> toggleFormatOnSave(IdeCommandInvocation)
{
    ControllerIdeSettings& settings = handed->ideSettings();
    settings.setFormatOnSaveEnabled(!settings.formatOnSaveEnabled());
    co_return;
}

QCoro::Task<void> startDebugger(IdeCommandInvocation)
{
    // The controllers stay for the whole run, whatever registers next.
    const std::shared_ptr<EditorControllers> controllers = handed;
    // Does not start while the assistant still has chat work pending; the command then ends
    // without a message.
    if (controllers->assistant().hasPendingChatTurnWork())
        co_return;
    const std::optional<QString> root = IdeWorkbenchCommandBootstrap::projectRoot();
    if (!root)
        co_return;
    const std::optional<ProjectModel>& project = controllers->project().selectedProject();
    // Copied out of the project, so the value stays the same while the start is awaited. Without a
    // selected project the debugger still starts, just with no type.
    const std::optional<QString> typeId = project ? std::optional<QString>(project->typeId) : std::nullopt;
    auto starting = controllers->debug().startDebug(*root, typeId);
    co_await starting;
}

// A package command: the folder, then the name, then the assist's operation.
struct PackageQuestion {
    // These three strings have the same type and are filled by position, so a swapped pair would
    // still compile. The order is button label, hint, title.
    QString actionLabel;
    QString hint;
    QString title;
};

// Builds the action of a command that needs a package name. Run is anything callable with a folder
// and a name that returns something to await, such as a function address or a lambda.
template <class Run>
std::function<QCoro::Task<void>(IdeCommandInvocation)> withPackage(PackageQuestion question, Run run)
{
    return [question, run](IdeCommandInvocation) -> QCoro::Task<void> {
        // Copies: the coroutine may outlive the function object.
        const PackageQuestion asked = question;
        const Run operation = run;
        // Looked up before the question, so no dialog appears without a project. The folder is
        // kept while the dialog is open, and the operation runs in the folder the question was
        // asked for.
        const std::optional<QString> root = IdeWorkbenchCommandBootstrap::projectRoot();
        if (!root)
            co_return;
        auto asking = IdeWorkbenchCommandBootstrap::askPackageName(asked.actionLabel, asked.hint, asked.title);
        const std::optional<QString> package = co_await asking;
        // No name means that the dialog gave none or that there was no visible widget to show it
        // over; either way nothing runs.
        if (!package)
            co_return;
        auto running = operation(*root, *package);
        co_await running;
    };
}

// The same pattern for operations that need just the folder.
template <class Run>
std::function<QCoro::Task<void>(IdeCommandInvocation)> inProject(Run run)
{
    return [run](IdeCommandInvocation) -> QCoro::Task<void> {
        // Kept in the coroutine's own frame, because the captured one belongs to the function
        // object.
        const Run operation = run;
        const std::optional<QString> root = IdeWorkbenchCommandBootstrap::projectRoot();
        if (!root)
            co_return;
        auto running = operation(*root);
        co_await running;
    };
}

} // namespace

// Builds a new list on each call and registers nothing itself. The ids of the three entries with
// the empty action must match those in isContextualCommand and runContextualCommand, or choosing
// them does nothing.
QList<IdeCommandDefinition> IdeWorkbenchCommandBootstrap::builtInCommands()
{
    using Editor = OrvaneScrivEditorWidget::Command;
    // Ends the titles of the commands that first ask for a package name, and that of Quick Fix.
    const QString ellipsis = QString(QChar(0x2026));
    return {
        command(u"workbench.openSettings"_s, u"Open Settings"_s, u"Preferences"_s,
                {u"preferences"_s, u"ide settings"_s, u"theme"_s}, nothing),
        command(u"workbench.toggleAiPanel"_s, u"Toggle AI Panel"_s, u"View"_s,
                {u"assistant"_s, u"chat"_s, u"sidebar"_s}, toggleAiPanel),
        command(u"workbench.startDebugger"_s, u"Start Debugger"_s, u"Debug"_s,
                {u"debug"_s, u"breakpoints"_s, u"flutter run"_s, u"devtools"_s}, startDebugger),
        command(u"workbench.findInFile"_s, u"Find in File"_s, u"Search"_s, {u"search"_s, u"local"_s, u"editor"_s},
                findInFile),
        command(u"workbench.findInFiles"_s, u"Find in Files"_s, u"Search"_s,
                {u"search"_s, u"filename"_s, u"query"_s}, findInFiles),
        command(u"editor.goToDefinition"_s, u"Go to Definition"_s, u"Editor"_s,
                {u"symbol"_s, u"jump"_s, u"navigate"_s, u"f12"_s}, onEditor(Editor::goToDefinition)),
        command(u"editor.findReferences"_s, u"Find All References"_s, u"Editor"_s,
                {u"symbol"_s, u"usages"_s, u"references"_s}, onEditor(Editor::findReferences)),
        command(u"editor.renameSymbol"_s, u"Rename Symbol"_s, u"Editor"_s, {u"refactor"_s, u"rename"_s, u"f2"_s},
                onEditor(Editor::renameSymbol)),
        command(u"editor.quickFix"_s, u"Quick Fix"_s + ellipsis, u"Editor"_s,
                {u"code action"_s, u"lightbulb"_s, u"fix"_s}, onEditor(Editor::showQuickFixes)),
        command(u"editor.triggerSuggest"_s, u"Trigger Suggest"_s, u"Editor"_s,
                {u"completion"_s, u"autocomplete"_s, u"intellisense"_s, u"ctrl space"_s},
                onEditor(Editor::triggerSuggest)),
        command(u"editor.formatDocument"_s, u"Format Document"_s, u"Editor"_s,
                {u"format"_s, u"prettier"_s, u"dart format"_s}, formatDocument),
        command(u"editor.toggleLineComment"_s, u"Toggle Line Comment"_s, u"Editor"_s,
                {u"comment"_s, u"uncomment"_s, u"slash"_s}, onEditor(Editor::toggleLineComment)),
        command(u"editor.toggleFormatOnSave"_s, u"Toggle Format on Save"_s, u"Editor"_s,
                {u"format"_s, u"save"_s, u"auto"_s}, toggleFormatOnSave),
        command(u"workbench.saveToCloud"_s, u"Save"_s, u"Project"_s,
                {u"upload"_s, u"sync"_s, u"push"_s, u"save"_s, u"share"_s, u"version"_s, u"cloud"_s}, nothing),
        command(u"deps.pubGet"_s, u"Pub: Get Packages"_s, u"Dependencies"_s,
                {u"flutter"_s, u"pub"_s, u"get"_s, u"packages"_s, u"pubspec"_s},
                inProject(&DependencyAssistHelper::runPubGet)),
        command(u"deps.pubAdd"_s, u"Pub: Add Package"_s + ellipsis, u"Dependencies"_s,
                {u"flutter"_s, u"pub"_s, u"add"_s, u"dependency"_s},
                withPackage({u"Add"_s, u"flutter pub add <package>"_s, u"Pub: Add Package"_s},
                            &DependencyAssistHelper::runPubAdd)),
        command(u"deps.pubRemove"_s, u"Pub: Remove Package"_s + ellipsis, u"Dependencies"_s,
                {u"flutter"_s, u"pub"_s, u"remove"_s, u"dependency"_s},
                withPackage({u"Remove"_s, u"flutter pub remove <package>"_s, u"Pub: Remove Package"_s},
                            &DependencyAssistHelper::runPubRemove)),
        command(u"deps.pubUpgrade"_s, u"Pub: Upgrade Packages"_s, u"Dependencies"_s,
                {u"flutter"_s, u"pub"_s, u"upgrade"_s, u"update"_s}, inProject(&DependencyAssistHelper::runPubUpgrade)),
        command(u"deps.npmInstall"_s, u"Npm: Install Packages"_s, u"Dependencies"_s,
                {u"node"_s, u"npm"_s, u"install"_s, u"package.json"_s},
                inProject([](QString root) { return DependencyAssistHelper::runNpmInstall(std::move(root)); })),
        command(u"deps.npmInstallPackage"_s, u"Npm: Install Package"_s + ellipsis, u"Dependencies"_s,
                {u"node"_s, u"npm"_s, u"add"_s, u"dependency"_s},
                withPackage({u"Install"_s, u"npm install <package>"_s, u"Npm: Install Package"_s},
                            [](QString root, QString package) {
                                // runNpmInstall is called with the folder alone in one command and
                                // with folder and package here; the lambdas spell out which form
                                // is meant, where the other operations pass a function address.
                                return DependencyAssistHelper::runNpmInstall(std::move(root), std::move(package));
                            })),
        command(u"deps.npmUninstall"_s, u"Npm: Uninstall Package"_s + ellipsis, u"Dependencies"_s,
                {u"node"_s, u"npm"_s, u"remove"_s, u"uninstall"_s},
                withPackage({u"Uninstall"_s, u"npm uninstall <package>"_s, u"Npm: Uninstall Package"_s},
                            &DependencyAssistHelper::runNpmUninstall)),
        command(u"workbench.leaveProject"_s, u"Leave Project"_s, u"Project"_s,
                {u"exit"_s, u"close"_s, u"dashboard"_s, u"back"_s}, nothing),
    };
}

// The first call with controllers wins: later calls change nothing, even with other controllers. A
// null pointer leaves the flag unset, so a later call can still register.
void IdeWorkbenchCommandBootstrap::ensureRegistered(std::shared_ptr<EditorControllers> controllers)
{
    if (registered || !controllers)
        return;
    // Set before the work starts, so a call that comes back here during registration returns at
    // once.
    registered = true;
    handed = std::move(controllers);
    // The parameter has been moved from, so everything from here on goes through the stored
    // pointer.
    handed->commandRegistry().registerAll(builtInCommands());
    DependencyAssistWiring::ensureWired(handed);
    OrvaneExtensionWiring::ensureWired(handed->extensionHost());
}

// The palette layer asks this to choose between runContextualCommand and the command's own action.
// A new command of this kind needs its id here and a branch in runContextualCommand.
bool IdeWorkbenchCommandBootstrap::isContextualCommand(const QString& id)
{
    return id == u"workbench.openSettings"_s || id == u"workbench.saveToCloud"_s || id == u"workbench.leaveProject"_s;
}

// The three actions share one type and are told apart by position: leave, cloud, settings. They
// are taken by value, so they live in the coroutine's frame and the pointer chosen below stays
// valid while the action is awaited.
QCoro::Task<void> IdeWorkbenchCommandBootstrap::runContextualCommand(QString id, ScreenAction leaveProject,
                                                                     ScreenAction openCloudSync,
                                                                     ScreenAction openSettings)
{
    const ScreenAction* action = nullptr;
    if (id == u"workbench.openSettings"_s)
        action = &openSettings;
    else if (id == u"workbench.saveToCloud"_s)
        action = &openCloudSync;
    else if (id == u"workbench.leaveProject"_s)
        action = &leaveProject;
    // An unknown id or an action that was not supplied ends quietly; calling an empty
    // std::function would throw.
    if (!action || !*action)
        co_return;
    auto running = (*action)();
    co_await running;
}

// The session's last export path serves as the project folder. Before registration, without a path
// or with an empty one the answer is nullopt, and the commands above then stop.
std::optional<QString> IdeWorkbenchCommandBootstrap::projectRoot()
{
    if (!handed)
        return std::nullopt;
    const std::optional<QString>& root = handed->ideSession().lastExportPath();
    if (!root || root->isEmpty())
        return std::nullopt;
    return root;
}

QCoro::Task<std::optional<QString>> IdeWorkbenchCommandBootstrap::askPackageName(QString actionLabel, QString hint,
                                                                                 QString title)
{
    // A missing context, or one that is not a widget, gives null here. Together with a hidden
    // widget it yields nullopt, which callers treat like a question left unanswered.
    auto* context = qobject_cast<QWidget*>(NavigationService::navigatorKey().currentContext());
    if (!context || !context->isVisible())
        co_return std::nullopt;
    // The dialog takes the title first and the button label last, the reverse of this function's
    // own order; all three are strings, so the compiler would not notice a mix-up.
    auto asking = showPackageNameDialog(context, title, hint, actionLabel);
    co_return co_await asking;
}

void IdeWorkbenchCommandBootstrap::Testing::forgetRegistration()
{
    // Clears just the flag. The stored controllers stay, so projectRoot keeps answering from them
    // until the next ensureRegistered replaces them and registers again.
    registered = false;
}
