#pragma once
// The user administration's endpoints, for callers whose stored role is admin
// or superadmin:
//   admin-set-user-banned         sets "isBanned" of another account; nobody bans
//                                 themselves, and only a super admin bans a super admin.
//   admin-set-user-token-balance  sets, adds to or removes from an account's
//                                 "tokenBalance" (never below zero) and records the
//                                 change as an adjustment row of the token ledger;
//                                 answers the new balance as "tokenBalance". Nobody
//                                 changes their own balance, and only a super admin
//                                 changes a super admin's.

#include "firebase/functions/handlers/endpoint_context.h"

namespace orvane::platform::firebase {

class CallableEndpointServer;

void installUserAdminHandlers(CallableEndpointServer& server, const EndpointContext& context);

} // namespace orvane::platform::firebase
