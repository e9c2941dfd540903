#pragma once
// The project flows' neighbours in the running application: the signed-in
// user, the current project, the editor session, source control, the
// assistant's skills, the preview tools and the IDE's progress panel, read
// from the application's controllers. The flows themselves live in
// services/project and take these as interfaces.

#include "services/project/create_project_flow_helper.h"
#include "services/project/project_editor_open_helper.h"
#include "services/project/project_member.h"
#include "services/project/project_open_warmup_helper.h"
#include "services/project/project_task_progress.h"

#include <memory>

namespace ProjectApplicationNeighbours {

// The account controller's user.
std::shared_ptr<ProjectMember> member();
// The IDE's task panel (IdeTaskProgressHelper).
std::shared_ptr<ProjectTaskProgress> taskProgress();
// The codebase index of the agent workspace and the editor's language services.
std::shared_ptr<ProjectWarmupTargets> warmupTargets();
// Opening a project for the editor.
ProjectEditorOpenHelper::Neighbours editorOpen();
// Provisioning a new project and cleaning up after it.
CreateProjectFlowHelper::Neighbours createFlow();

} // namespace ProjectApplicationNeighbours
