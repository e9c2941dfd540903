#pragma once
// Stand-in for the prompt optimiser and its confirm dialog until they land:
// the preflight answers that the optimiser is not available yet (the panel
// shows it as a notice), so the draft stays as it is; the dialog would
// decline, and the rewrite changes nothing.

#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_neighbours.h"

namespace AiPromptOptimizationLeast {
inline const QString notAvailableText = QStringLiteral("Prompt optimisation is not available yet.");

QCoro::Task<AiAssistantPanelAssistant::OptimizationPreflight> preflight(QString text);
QCoro::Task<std::optional<QString>> regenerate();
QCoro::Task<bool> confirm(QString warning);
} // namespace AiPromptOptimizationLeast
