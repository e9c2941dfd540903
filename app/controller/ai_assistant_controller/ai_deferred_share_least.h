#pragma once
// Least form of the deferred cloud share until the save coordinator and the
// project git share land: a finished turn's share is remembered as owed. The
// project git controller offers no share of a new version after AI edits yet
// (it cannot share versions at all), so a flush shares nothing, the share
// stays owed (nothing is lost) and a flush never fails.

#include "controller/ai_assistant_controller/ai_turn_road.h"

class AiDeferredShareLeast final : public AiDeferredShare {
public:
    void markShareDeferred() override { m_pending = true; }
    QCoro::Task<void> maybeFlush() override { co_return; }
    bool isSharePending() const { return m_pending; }

private:
    bool m_pending = false;
};
