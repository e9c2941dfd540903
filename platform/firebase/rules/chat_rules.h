#pragma once
// Access to a project's chats and chat messages, decided by the project
// document's members: every member reads; the edit and owner roles write; the
// view role only reads. Whoever is not in "memberUids" gets nothing.

#include "firebase/rules/local_rules.h"
#include "firebase/rules/path_pattern.h"

namespace orvane::platform::firebase::rules {

// The role of `uid` in a project document: "memberRoles" decides ("view",
// "edit", "owner"; any other text is view); without an entry the "ownerUid"
// is owner, another member edit, anyone else view.
QString projectRoleOf(const QVariantMap& project, const QString& uid);
bool isProjectMember(const QVariantMap& project, const QString& uid);

// The rule of Projects/{projectId}/Chats/** documents.
bool allowsProjectChatAccess(const RuleRequest& request, const Bindings& bound);

} // namespace orvane::platform::firebase::rules
