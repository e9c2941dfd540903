/*
 * Gives the editor's widgets one object through which they reach the program's controllers and
 * services. Each accessor looks its object up in the application container at the moment of the
 * call, so nothing is cached or owned here. The assistant and the workbench session have a second
 * accessor that returns a pointer and looks without creating. Code written against the interface
 * needs no knowledge of the container.
 */
#include "view/project_editor_view/editor_controllers_app.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/debug_controller/controller_debug.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/find_in_file_controller/controller_find_in_file.h"
#include "controller/find_in_files_controller/controller_find_in_files.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/ide_task_controller/controller_ide_task.h"
#include "controller/ide_terminal_controller/controller_ide_terminal.h"
#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "controller/project_editor_presence_controller/controller_project_editor_presence.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "infra/locale/get_storage_helper.h"
#include "services/ide/ide_command_registry.h"
#include "services/ide/orvane_extension_host.h"
#include "services/ide/project_explorer_clipboard.h"
#include "widgets/preview/audio_helper.h"

namespace {

// With no fields of its own, several of these objects can exist side by side and all answer from
// the same container. What they return is borrowed, so a caller must not delete it.
class AppEditorControllers final : public EditorControllers {
public:
    ControllerAccount& account() override { return appContainer().read(controllerAccount); }
    ControllerAiAssistant& assistant() override { return appContainer().read(aiAssistantController); }
    ControllerAiAssistant* existingAssistant() override
    {
        // isCreated is tested first because read builds the controller when it is not there yet.
        // Null therefore means that no assistant exists so far, and a caller that only wants to
        // look something up can skip the work instead of starting an assistant for it. assistant()
        // is the form for callers that need one.
        return appContainer().isCreated(aiAssistantController) ? &appContainer().read(aiAssistantController) : nullptr;
    }
    ControllerAnalyzer& analyzer() override { return appContainer().read(analyzerController); }
    ControllerCursorWorkspace& cursorWorkspace() override { return appContainer().read(cursorWorkspaceController); }
    ControllerDashboard& dashboard() override { return appContainer().read(dashboardController); }
    ControllerDebug& debug() override { return appContainer().read(debugController); }
    ControllerEditorLanguage& editorLanguage() override { return appContainer().read(editorLanguageController); }
    ControllerFindInFile& findInFile() override { return appContainer().read(findInFileController); }
    ControllerFindInFiles& findInFiles() override { return appContainer().read(findInFilesController); }
    ControllerIdeSession& ideSession() override { return appContainer().read(ideSessionController); }
    ControllerIdeSession* existingIdeSession() override
    {
        // The same test as for the assistant: with no session so far the caller gets null, and
        // asking creates none. Callers have to handle null here, which ideSession() spares them.
        return appContainer().isCreated(ideSessionController) ? &appContainer().read(ideSessionController) : nullptr;
    }
    ControllerIdeSettings& ideSettings() override { return appContainer().read(ideSettingsController); }
    ControllerIdeTask& ideTask() override { return appContainer().read(ideTaskController); }
    ControllerIdeTerminal& ideTerminal() override { return appContainer().read(ideTerminalController); }
    ControllerPreviewPerformance& previewPerformance() override
    {
        return appContainer().read(previewPerformanceController);
    }
    ControllerProject& project() override { return appContainer().read(projectController); }
    ControllerProjectEditorLock& editorLock() override { return appContainer().read(projectEditorLockController); }
    ControllerProjectEditorPresence& presence() override
    {
        return appContainer().read(projectEditorPresenceController);
    }
    ControllerProjectGit& git() override { return appContainer().read(projectGitController); }
    ControllerProjectSync& sync() override { return appContainer().read(projectSyncController); }
    ProjectExplorerClipboard& explorerClipboard() override { return appContainer().read(projectExplorerClipboard); }
    IdeCommandRegistry& commandRegistry() override { return appContainer().read(ideCommandRegistry); }
    OrvaneExtensionHost& extensionHost() override { return appContainer().read(orvaneExtensionHost); }
    AudioHelper& soundPreviews() override { return appContainer().read(audioHelper); }
    GetStorageHelper& localStore() override { return appContainer().read(localKeyValueStore); }
};

} // namespace

std::shared_ptr<EditorControllers> editorAppControllers()
{
    // A new object for each call. The shared pointer governs only the adapter's life, so dropping
    // the last copy leaves the controllers as they are.
    return std::make_shared<AppEditorControllers>();
}
