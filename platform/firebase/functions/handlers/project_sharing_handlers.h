#pragma once
// What sharing a project needs to know about other users, without opening
// their user documents (which also hold the backend's own fields: role, ban,
// balances): a project owner looks an address up to invite its account, and a
// member reads the other members' names. Both answer only the public fields
// uid, displayName, photoUrl and email.
//
// "lookup-project-users-by-email" {email, projectId}: the accounts whose
// verified address is `email`, for the owner of `projectId`.
// "project-member-profiles" {projectId}: every member of `projectId`, for a
// member of it.

#include "firebase/functions/handlers/endpoint_context.h"

namespace orvane::platform::firebase {

class CallableEndpointServer;

void installProjectSharingHandlers(CallableEndpointServer& server, const EndpointContext& context);

} // namespace orvane::platform::firebase
