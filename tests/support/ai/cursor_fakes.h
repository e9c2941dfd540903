#pragma once
// Fakes of what the agent's client side needs of the application
// (cursor_api_key_resolver.h).

#include "services/ai/tools/cursor_api_key_resolver.h"

// The signed-in user's personal key as the test sets it.
class FakeCursorPersonalKeySource final : public CursorPersonalKeySource {
public:
    std::optional<QString> key;

    std::optional<QString> personalKey() override { return key; }
};
