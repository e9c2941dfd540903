#pragma once
// Whether the user's message asks to leave the analyzer's findings alone
// ("WIP", "ignore the analyzer", "don't fix existing errors", intentional
// breakage), so that the turn skips its verification.

#include <QString>

namespace AiCursorVerifySkipHelper {
bool shouldSkipVerifyForUserMessage(const QString& userMessage);
} // namespace AiCursorVerifySkipHelper
