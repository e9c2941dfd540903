#pragma once
// Invitations to projects: documents of "Notifications" with type
// "invitation". Only a project's owner invites, as the sender, to that project;
// an invitation is read by its sender, its recipient and the project's owner;
// the recipient accepts (once a member) or declines it, the sender or the
// owner cancels it, and nothing else of it ever changes.

#include "firebase/rules/local_rules.h"
#include "firebase/rules/path_pattern.h"

namespace orvane::platform::firebase::rules {

bool decideInvitation(const RuleRequest& request, const Bindings& bound);
bool allowsInvitationQuery(const ActingUser& user, const Bindings& bound, const QueryConstraints& constraints,
                           const DocumentReader& read);

// Whether `invitation` is a pending invitation to `projectId` addressed to
// `uid` (by uid, or by the user's verified e-mail when no uid was chosen).
bool isPendingInvitationFor(const QVariantMap& invitation, const QString& projectId, const QString& uid,
                            const DocumentReader& read);
// Whether `uid` holds a pending invitation to `projectId`, found with `find`.
bool hasPendingInvitationTo(const QString& projectId, const QString& uid, const DocumentReader& read,
                            const DocumentFinder& find);

} // namespace orvane::platform::firebase::rules
