#pragma once
// One answer from a model for a side job (optimising a prompt, compacting a
// conversation): one agent run through the sidecar that is not kept, its
// assistant text and its usage. Never fails: every failure is logged and ends
// in an answer without text, still carrying the usage that arrived, so the
// caller can bill what the agent used.

#include "services/ai/tools/cursor_api_key_resolver.h"
#include "services/ai/models/ai_cursor_turn_model_params.h"
#include "model/ai/ai_vertex_usage.h"

#include <QString>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

struct CursorMetaCredentials {
    QString key;
    QString runToken;
};

struct CursorMetaGenerateResult {
    std::optional<QString> text;
    std::optional<AiVertexUsage> usage;
    // The agent run that answered, when it started.
    std::optional<QString> runId;
};

class CursorAgentClient;

// Made with the agent's runtime (CursorAgentRuntime); runs through `client`,
// which must outlive it.
class CursorMetaGenerateService {
public:
    explicit CursorMetaGenerateService(CursorAgentClient& client);

    static constexpr std::chrono::milliseconds defaultTimeout{45000};
    static constexpr std::chrono::milliseconds keyCheckLimit{15000};

    QCoro::Task<CursorMetaGenerateResult> generate(QString agentMode, QString modelId, QString projectFolder,
                                                   QString instructions, std::optional<AiCursorTurnModelParams> modelParams,
                                                   QString content, std::optional<QString> apiKey = std::nullopt,
                                                   std::optional<QString> runToken = std::nullopt,
                                                   std::chrono::milliseconds timeout = defaultTimeout);

    // A personal key alone; otherwise the turn's key and run token (trimmed).
    static CursorMetaCredentials chooseCredentials(const CursorApiKeyResolution& resolution, const std::optional<QString>& apiKey,
                                                   const std::optional<QString>& runToken);
    // Instructions, a "---" line and the content; the content alone without instructions.
    static QString composeMessage(const QString& instructions, const QString& content);

private:
    CursorAgentClient& m_client;
};
