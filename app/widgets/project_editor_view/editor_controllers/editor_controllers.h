#pragma once
// The application's controllers that the editor screen's widgets read and act
// on, as the screen hands them down: the shell passes them to the parts it
// makes, and those to theirs. A widget keeps the pointer it was given and asks
// for a controller when it needs one; the screen's implementation
// (view/project_editor_view/editor_controllers_app.cpp) makes each on its
// first request, so handing them down makes none earlier than before.

class AudioHelper;
class GetStorageHelper;
class ControllerAccount;
class ControllerAiAssistant;
class ControllerAnalyzer;
class ControllerCursorWorkspace;
class ControllerDashboard;
class ControllerDebug;
class ControllerEditorLanguage;
class ControllerFindInFile;
class ControllerFindInFiles;
class ControllerIdeSession;
class ControllerIdeSettings;
class ControllerIdeTask;
class ControllerIdeTerminal;
class ControllerPreviewPerformance;
class ControllerProject;
class ControllerProjectEditorLock;
class ControllerProjectEditorPresence;
class ControllerProjectGit;
class ControllerProjectSync;
class IdeCommandRegistry;
class OrvaneExtensionHost;
class ProjectExplorerClipboard;

class EditorControllers {
public:
    virtual ~EditorControllers() = default;
    virtual ControllerAccount& account() = 0;
    virtual ControllerAiAssistant& assistant() = 0;
    // The assistant if it exists already, else null.
    virtual ControllerAiAssistant* existingAssistant() = 0;
    virtual ControllerAnalyzer& analyzer() = 0;
    virtual ControllerCursorWorkspace& cursorWorkspace() = 0;
    virtual ControllerDashboard& dashboard() = 0;
    virtual ControllerDebug& debug() = 0;
    virtual ControllerEditorLanguage& editorLanguage() = 0;
    virtual ControllerFindInFile& findInFile() = 0;
    virtual ControllerFindInFiles& findInFiles() = 0;
    virtual ControllerIdeSession& ideSession() = 0;
    // The session if it exists already, else null: a part that only shows
    // what the session holds does not make one.
    virtual ControllerIdeSession* existingIdeSession() = 0;
    virtual ControllerIdeSettings& ideSettings() = 0;
    virtual ControllerIdeTask& ideTask() = 0;
    virtual ControllerIdeTerminal& ideTerminal() = 0;
    virtual ControllerPreviewPerformance& previewPerformance() = 0;
    virtual ControllerProject& project() = 0;
    virtual ControllerProjectEditorLock& editorLock() = 0;
    virtual ControllerProjectEditorPresence& presence() = 0;
    virtual ControllerProjectGit& git() = 0;
    virtual ControllerProjectSync& sync() = 0;
    // The explorers' clipboard: one for the application, shared by every project.
    virtual ProjectExplorerClipboard& explorerClipboard() = 0;
    // The palette's commands and the local extensions that add to them.
    virtual IdeCommandRegistry& commandRegistry() = 0;
    virtual OrvaneExtensionHost& extensionHost() = 0;
    // The sound previews of media files: one player for the application.
    virtual AudioHelper& soundPreviews() = 0;
    // The program's local key-value store.
    virtual GetStorageHelper& localStore() = 0;
};
