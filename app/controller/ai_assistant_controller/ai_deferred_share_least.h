#pragma once
// Least form of the deferred cloud share until the turn finish lands: no
// turn defers a share, so a flush has nothing to share.

#include "controller/ai_assistant_controller/ai_turn_road.h"

class AiDeferredShareLeast final : public AiDeferredShare {
public:
    void markShareDeferred() override {}
    QCoro::Task<void> maybeFlush() override { co_return; }
};
