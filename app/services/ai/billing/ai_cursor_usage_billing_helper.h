#pragma once
// The usage an agent reports is merged into the turn, and billed, exactly once
// per run, or once per stream leg when the report carries no run id. The
// state lives in the turn; these rules read and change it through what they
// are handed.

#include "model/ai/ai_vertex_usage.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace AiCursorUsageBillingHelper {

using FlagGetter = std::function<bool()>;
using FlagSetter = std::function<void(bool)>;

void resetTurn(QSet<QString>& mergedRunIds, QSet<QString>& billedRunIds, const FlagSetter& setLegBilled,
               const FlagSetter& setLegMerged);
void resetLeg(const FlagSetter& setLegBilled, const FlagSetter& setLegMerged);
// True the first time for a run id (which is then remembered), or, without
// one, the first time in the leg (the leg flag is then set).
bool shouldMergeRunUsage(const FlagGetter& legMerged, const std::optional<QString>& runId, QSet<QString>& mergedRunIds,
                         const FlagSetter& setLegMerged);
bool shouldBillRunUsage(const QSet<QString>& billedRunIds, const FlagGetter& legBilled, const std::optional<QString>& runId);
void markRunUsageBilled(QSet<QString>& billedRunIds, const std::optional<QString>& runId, const FlagSetter& setLegBilled);
// Each rate is billable tokens per 100 tokens; 0 for a usage without tokens.
qint64 billableTokensForUsage(qint64 cacheReadRate, qint64 inputRate, qint64 outputRate, const AiVertexUsage& usage);

} // namespace AiCursorUsageBillingHelper
