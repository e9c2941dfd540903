#pragma once
// What is left of a running turn's estimated floor, and whether the turn has
// done anything that is paid for.

#include <QtGlobal>

struct AiActiveTurnSession;

namespace AiTurnProgressiveBillingHelper {

// A turn counts as working once this many output tokens streamed.
inline constexpr qint64 billableStreamedTokens = 500;

// 0 for a turn paid by the user's own agent key or without a floor; else the
// floor minus what the turn has debited, never below 0.
qint64 estimateFloorDebitDelta(const AiActiveTurnSession& session);

// False only while the turn streamed fewer than 500 tokens, debited nothing,
// called no tool, merged no run usage, produced no visible text, applied no
// file and ran no counted shell command.
bool sessionShowsBillableWork(const AiActiveTurnSession& session);

} // namespace AiTurnProgressiveBillingHelper
