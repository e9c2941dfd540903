#pragma once
// A one-shot generation for the conversation summary: answers `answer` and
// records each request ("mode model root | timeout ms", then the prompts).

#include "services/ai/agent/ai_conversation_summary_helper.h"

#include <QStringList>

class FakeSummaryGeneration final : public AiSummaryGeneration {
public:
    CursorMetaGenerateResult answer;
    QStringList calls;
    QString lastSystemPrompt;
    QString lastUserPrompt;

    QCoro::Task<CursorMetaGenerateResult> generate(QString agentMode, QString modelId, QString workspaceRoot,
                                                   QString systemPrompt, QString userPrompt, AiCursorTurnModelParams,
                                                   std::chrono::milliseconds timeout) override
    {
        calls << agentMode + u' ' + modelId + u' ' + workspaceRoot + QStringLiteral(" | ")
                     + QString::number(timeout.count()) + QStringLiteral(" ms");
        lastSystemPrompt = systemPrompt;
        lastUserPrompt = userPrompt;
        const CursorMetaGenerateResult reply = answer;
        co_return reply;
    }
};
