#pragma once
// The agent transport's entry for model parameters and the key check before a
// turn. The send, follow and resume legs join this class with the turn
// transport.

#include "service/cursor/cursor_model_definition.h"
#include "utils/helper/ai/ai_cursor_turn_model_params.h"

#include <QVariantList>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

class CursorAgentClient {
public:
    static CursorAgentClient& instance();

    static constexpr int warmUpAttempts = 2;
    static constexpr std::chrono::milliseconds warmUpRetryDelay{400};

    // None when the agent can be used, else the failure's text; never throws.
    QCoro::Task<std::optional<QString>> validateApiKey();
    // Refetches the model catalog when it is due; up to two attempts.
    QCoro::Task<void> warmModelCatalog();
    QCoro::Task<QList<CursorModelDefinition>> listModels();

    // {"id": "fast", "value": "false"} for composer models; else none.
    static std::optional<QVariantList> modelParamsFor(const QString& modelId);
    // The defaults merged with the turn's parameters by id (later wins, keeping
    // the earlier place).
    static std::optional<QVariantList> resolveSendModelParams(const QString& modelId,
                                                              const std::optional<AiCursorTurnModelParams>& turnParams);

private:
    CursorAgentClient() = default;
};
