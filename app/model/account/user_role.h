#pragma once
// The role of a user, in this order; each is stored in the user document as
// its lower-case text ("superadmin", "admin", "accountant", "dev",
// "salesmanager", "sales", "member").

#include <QString>

#include <optional>

enum class UserRole { superAdmin, admin, accountant, dev, salesManager, sales, member };

// The stored text of a role.
QString userRoleText(UserRole role);
// The role whose stored text equals `text` without regard to case; no text and
// every other text give `member`.
UserRole userRoleFromString(const std::optional<QString>& text);
// Whether a user of this role may delete (and export) the projects they own.
bool userRoleCanDeleteProject(UserRole role);
// Whether a user of this role may open or import a project folder from disk.
bool userRoleCanLoadExistingProject(UserRole role);
// Whether a user of this role chooses if a deleted project's folder on this
// computer goes too (others lose it with the project).
bool userRoleCanChooseLocalProjectDelete(UserRole role);
