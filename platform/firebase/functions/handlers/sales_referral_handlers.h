#pragma once
// The local backend's referral endpoint:
//   apply-sales-referral-code  puts the signed-in caller into the portfolio of the
//                              user whose current, unexpired "salesReferralCode"
//                              is the given code: the caller's document gets
//                              "salesPortfolioOwnerUid" and "salesReferralClaimedAt",
//                              the owner's "salesPortfolioMemberCount" grows by one.
//                              A caller joins one portfolio only; applying the same
//                              owner's code again changes nothing.

#include "firebase/functions/handlers/endpoint_context.h"

namespace orvane::platform::firebase {

class CallableEndpointServer;

void installSalesReferralHandlers(CallableEndpointServer& server, const EndpointContext& context);

} // namespace orvane::platform::firebase
