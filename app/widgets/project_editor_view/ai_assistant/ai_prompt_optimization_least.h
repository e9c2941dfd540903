#pragma once
// Stand-in for the prompt optimiser and its confirm dialog until they land:
// the preflight answers neither an error nor a charge to confirm, so the
// optimise action leaves the draft as it is and shows nothing; the dialog
// would decline, and the rewrite changes nothing.

#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_neighbours.h"

namespace AiPromptOptimizationLeast {
QCoro::Task<AiAssistantPanelAssistant::OptimizationPreflight> preflight(QString text);
QCoro::Task<std::optional<QString>> regenerate();
QCoro::Task<bool> confirm(QString warning);
} // namespace AiPromptOptimizationLeast
