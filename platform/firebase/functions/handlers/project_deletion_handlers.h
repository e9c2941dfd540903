#pragma once
// "delete-project-remote" {projectId} -> {ok: true}: removes a project's cloud
// data for its owner. Only the owner named in the stored project document may
// call it (anyone else, a missing caller and a malformed id are refused before
// anything is read or removed). It removes, in this order: the invitations
// ("Notifications" whose projectId is the id), the marketplace listings
// ("Marketplace" whose projectId is the id), every file below "Projects/<id>/"
// in the file store, every document below the project document at any depth,
// and the project document itself. A project that is already gone answers ok
// without removing anything: without its document nobody can be shown to be
// its owner.

#include "firebase/functions/handlers/endpoint_context.h"

namespace orvane::platform::firebase {

class CallableEndpointServer;

void installProjectDeletionHandlers(CallableEndpointServer& server, const EndpointContext& context);

} // namespace orvane::platform::firebase
