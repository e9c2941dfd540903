#pragma once
// Access to the documents of a project: Projects/{id} and everything below
// it. Members read; the edit and owner roles write content; only the owner
// changes membership, roles and ownership, or deletes the project; staff
// (dev, admin, superadmin) read everything and write as the edit role, which
// is how support opens a user's project. Any signed-in user may create a
// project, as its owner. An invitee joins by adding exactly themselves, with
// the invited role, while their invitation is pending.

#include "firebase/rules/local_rules.h"
#include "firebase/rules/path_pattern.h"

namespace orvane::platform::firebase::rules {

// Staff: dev, admin and superadmin, as the user's own document names the role.
bool isStaff(const ActingUser& user, const DocumentReader& read);

// Whether `uid` is the owner of `project`, as the client reads its roles.
bool isProjectOwner(const QVariantMap& project, const QString& uid);
// Whether `uid` holds a role in `project` (as the document rules read it), and
// whether the edit or owner role.
bool isProjectReader(const QVariantMap& project, const QString& uid);
bool isProjectEditor(const QVariantMap& project, const QString& uid);

bool decideProject(const RuleRequest& request, const Bindings& bound);
bool decideProjectPresence(const RuleRequest& request, const Bindings& bound);
bool decideProjectSubDocument(const RuleRequest& request, const Bindings& bound);
// GitRefs and PushHistory: read as any sub-document, written by edit and owner members only.
bool decideProjectVersionDocument(const RuleRequest& request, const Bindings& bound);

bool allowsProjectQuery(const ActingUser& user, const Bindings& bound, const QueryConstraints& constraints,
                        const DocumentReader& read);
bool allowsProjectSubQuery(const ActingUser& user, const Bindings& bound, const QueryConstraints& constraints,
                           const DocumentReader& read);

} // namespace orvane::platform::firebase::rules
