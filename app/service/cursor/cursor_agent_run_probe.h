#pragma once
// The one call of the agent service facade that the assistant's delivery
// bookkeeping makes: the lifecycle of a run as the sidecar sees it.
// Least form until the agent service facade lands: every run is `unknown`,
// unless a handler is installed (the facade's issue replaces this file).

#include "utils/helper/ai/ai_cursor_durable_checkpoint_helper.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace CursorAgentRunProbe {

using Handler = std::function<AiCursorRunLifecycle(const QString& runId)>;

inline Handler& handler()
{
    static Handler installed;
    return installed;
}

inline QCoro::Task<AiCursorRunLifecycle> probeRunLifecycle(QString runId)
{
    co_return handler() ? handler()(runId) : AiCursorRunLifecycle::unknown;
}

} // namespace CursorAgentRunProbe
