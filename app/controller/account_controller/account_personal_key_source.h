#pragma once
// The signed-in user's personal agent key as the agent's client side reads it:
// from the application's account controller, at each call.

#include "services/ai/tools/cursor_api_key_resolver.h"

class AccountPersonalKeySource final : public CursorPersonalKeySource {
public:
    std::optional<QString> personalKey() override;
};
