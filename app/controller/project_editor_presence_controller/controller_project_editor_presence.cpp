#include "controller/project_editor_presence_controller/controller_project_editor_presence.h"

QCoro::Task<void> ControllerProjectEditorPresence::stopSession()
{
    co_return;
}
