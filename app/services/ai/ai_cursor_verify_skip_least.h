#pragma once
// Least form of the verify-skip rule until it lands: no message skips the
// post-turn verification.

#include <QString>

namespace AiCursorVerifySkipLeast {

inline bool shouldSkipVerifyForUserMessage(const QString&)
{
    return false;
}

} // namespace AiCursorVerifySkipLeast
