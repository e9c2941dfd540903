#pragma once
// The sales organisation's endpoints: a user's referral code and portfolio, a
// manager's team and its commission shares, user search and promotion, and the
// administrators' overview. Each checks the caller's stored role.

#include "firebase/functions/handlers/endpoint_context.h"

namespace orvane::platform::firebase {

class CallableEndpointServer;

void installSalesOrganisationHandlers(CallableEndpointServer& server, const EndpointContext& context);

} // namespace orvane::platform::firebase
