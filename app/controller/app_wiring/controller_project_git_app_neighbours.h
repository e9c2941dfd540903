#pragma once
// The project git controller's neighbours in the running application: the
// IDE session (its pending saves and open files, and the editor side of the
// branch and discard operations), the signed-in user, the older cloud
// format's import, the push analytics and the disk notice.

#include "controller/project_git_controller/controller_project_git_neighbours.h"
#include "controller/project_git_controller/project_git_versions_neighbours.h"

#include <memory>

std::shared_ptr<ProjectGitNeighbours> projectGitAppNeighbours();
std::shared_ptr<ProjectGitVersionsEditor> projectGitVersionsAppEditor();
