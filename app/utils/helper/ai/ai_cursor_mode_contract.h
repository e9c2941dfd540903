#pragma once
// What the agent is told and sent per mode. Only the subagent definitions are
// here yet; the rest of the mode contract comes with the agent run helpers.

#include <nlohmann/json_fwd.hpp>

namespace AiCursorModeContract {
// {"explore", "generalPurpose", "explorer", "worker"}, a new object per call.
nlohmann::ordered_json cursorSubagentDefinitions();
} // namespace AiCursorModeContract
