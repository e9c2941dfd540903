#pragma once
// The durable checkpoint of an agent turn. Only the lifecycle reading of a run
// probe lives here so far; the checkpoint store itself comes with the turn
// engine.

#include <QString>

#include <optional>

// How a probe sees an agent run.
enum class AiCursorRunLifecycle { finished, running, recoverable, unknown };

namespace AiCursorDurableCheckpointHelper {
// Never fails: finished (flag or a terminal status word), running, recoverable
// (unfinished log or "recoverable"), else unknown.
AiCursorRunLifecycle lifecycleFromProbe(bool finished, const std::optional<QString>& status, bool unfinishedLog);
} // namespace AiCursorDurableCheckpointHelper
