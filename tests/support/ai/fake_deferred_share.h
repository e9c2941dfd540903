#pragma once
// Counts the shares a piece defers and the flushes it asks for.

#include "controller/ai_assistant_controller/turn/ai_turn_road.h"

class FakeDeferredShare final : public AiDeferredShare {
public:
    int marks = 0;
    int flushes = 0;
    void markShareDeferred() override { ++marks; }
    QCoro::Task<void> maybeFlush() override
    {
        ++flushes;
        co_return;
    }
};
