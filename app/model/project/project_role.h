#pragma once
// A member's role in a project, weakest first; stored as "view", "edit", "owner".

#include <QString>

enum class ProjectRole { view, edit, owner };

QString projectRoleText(ProjectRole role);
// The three stored texts; any other text is view.
ProjectRole projectRoleFromText(const QString& text);
// The word shown to users: "View", "Edit", "Owner".
QString projectRoleLabel(ProjectRole role);
