#pragma once
// Least form of the context window's side of a turn's preparation until the
// context window, usage and compaction land: there are no cached context
// figures to drop, no estimator to bind, no history to fold and no usage
// report to refresh, so each step is done at once.

#include "controller/ai_assistant_controller/ai_assistant_outgoing_context.h"

class AiOutgoingContextSideLeast final : public AiOutgoingContextSide {
public:
    void invalidateContextCaches() override {}
    void bindEstimatorModel(const QString&) override {}
    QCoro::Task<void> prepareContextCompactionForSend(QString) override { co_return; }
    void refreshContextUsageReport() override {}
};
