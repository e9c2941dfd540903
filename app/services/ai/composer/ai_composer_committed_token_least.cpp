/*
 * Answers false for every caret and text, reading neither argument.
 */
#include "services/ai/composer/ai_composer_committed_token_least.h"

namespace AiComposerCommittedTokenLeast {

bool cursorTouches(int, const QString&)
{
    return false;
}

} // namespace AiComposerCommittedTokenLeast
