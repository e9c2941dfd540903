#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"

QCoro::Task<void> ControllerProjectEditorLock::stopSession()
{
    co_return;
}
