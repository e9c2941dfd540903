#pragma once
// Git chores around the project folder.

#include <QString>

namespace GitWorkflowHelper {

// Removes the folder's ".git" with all its content when it is a folder (a
// ".git" link or file is removed itself, never followed). Failures are
// printed, not passed on.
void deleteProjectGitDir(const QString& folder);

} // namespace GitWorkflowHelper
