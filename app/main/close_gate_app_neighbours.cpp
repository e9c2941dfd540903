/*
 * Supplies the window close gate with the application's real parts, through small adapters without
 * state that forward each call to a controller, a helper or the dialog kit. Controllers are looked
 * up at the time of the call and not kept. applicationCloseGateNeighbours() creates the adapters
 * and adds the exit object, the one part that is given the window manager.
 */
#include "main/close_gate_app_neighbours.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "controller/project_editor_presence_controller/controller_project_editor_presence.h"
#include "services/ide/ide_task_progress_helper.h"
#include "services/project/preview_lifecycle_helper.h"
#include "widgets/background_handler/desktop_window_exit.h"

#include <memory>

namespace {

class AppCloseGateAssistant final : public CloseGateAssistant {
public:
    // A running prompt optimisation counts as pending work too, although it is not a chat turn.
    bool hasPendingWork() override
    {
        const ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
        return assistant.hasPendingChatTurnWork() || assistant.isOptimizingPrompt();
    }
    QCoro::Task<void> abortActiveTurnsForWorkspaceLeave() override
    {
        return appContainer().read(aiAssistantController).abortActiveTurnForWorkspaceLeave();
    }
};

class AppCloseGateQuestions final : public CloseGateQuestions {
public:
    // The request is taken by value and moved on, so it must not be read after the call.
    QCoro::Task<bool> confirm(QWidget* context, OrvaneConfirmDialogRequest request) override
    {
        return showNavigatorConfirmDialog(context, std::move(request));
    }
};

class AppCloseGateWork final : public CloseGateWork {
public:
    void dismissTaskProgress() override { IdeTaskProgressHelper::dismissSafely(); }
    QCoro::Task<void> stopAllPreviewBuilds() override { return PreviewLifecycleHelper::stopAllPreviewBuilds(); }
    QCoro::Task<void> stopEditorLockSession() override
    {
        return appContainer().read(projectEditorLockController).stopSession();
    }
    QCoro::Task<void> stopEditorPresenceSession() override
    {
        return appContainer().read(projectEditorPresenceController).stopSession();
    }
};

} // namespace

OrvaneDesktopWindowCloseGate::Neighbours applicationCloseGateNeighbours(WindowManager* manager)
{
    // The inner braces group the work adapter with the window exit as one member of Neighbours.
    // Every call makes new adapters, and the shared pointers keep them alive for as long as the
    // gate holds them.
    return {std::make_shared<AppCloseGateAssistant>(),
            std::make_shared<AppCloseGateQuestions>(),
            {std::make_shared<AppCloseGateWork>(), std::make_shared<DesktopWindowExit>(manager)}};
}
