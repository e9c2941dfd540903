#pragma once
// The composer's recent picks and pinned projects of the signed-in user, in
// the application's key-value store.

#include "services/ai/composer/ai_composer_context_history.h"

AiComposerContextHistory signedInComposerContextHistory();
