#pragma once
// The composer's prompt optimisation as texts: the request that asks the model
// to rewrite a draft (its instructions, then the draft with a path index of the
// project) and the cleaning of the model's answer.

#include "model/ai/ai_agent_mode.h"

#include <QString>
#include <QStringList>

#include <optional>

struct PromptOptimizationRequest {
    QString systemPrompt;
    QString userText;
};

namespace AiPromptRegenerationHelper {
inline constexpr int maxIndexPaths = 120;

QString modeDescription(AiAgentMode mode);
PromptOptimizationRequest composeRequest(AiAgentMode mode, bool includeWorkspaceContext, const QString& draft,
                                         const QStringList& openTabPaths, const QStringList& projectPaths,
                                         const std::optional<QString>& activeFilePath);
QString buildWorkspaceContext(const QString& draft, const QStringList& openTabPaths, const QStringList& projectPaths,
                              const std::optional<QString>& activeFilePath);
// None for an answer starting with "Error:" or one that cleans to nothing.
std::optional<QString> parseOptimizedResponse(const QString& answer);
} // namespace AiPromptRegenerationHelper
