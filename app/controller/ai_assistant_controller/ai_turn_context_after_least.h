#pragma once
// Least form of the conversation context after a turn, until its pieces land:
//   - compaction before the next send and the usage chip snapshot (the
//     context window and compaction piece): nothing to prepare or rebuild;
//   - the working memory (the working-memory helpers): it stays as it is;
//   - the assistant message's baselines (the display's edit baselines): the
//     stream's own record of each file's text before the turn's first edit.

#include "controller/ai_assistant_controller/ai_turn_finish_neighbours.h"
#include "services/ai/ai_active_turn_session.h"

class AiTurnContextAfterTurnLeast final : public AiTurnContextAfterTurn {
public:
    QCoro::Task<void> prepareContextCompactionForSend(QString chatId) override
    {
        (void)chatId;
        co_return;
    }
    void refreshUsageChipSnapshot() override {}
    std::optional<QVariantMap> workingMemoryAfterTurn(const AiTurnMemoryInput& input) override
    {
        (void)input;
        return std::nullopt;
    }
    FileBaselines persistedFileBaselines(const AiActiveTurnSession& session, const QString& responseText) override
    {
        (void)responseText;
        return session.streamBaselineFiles;
    }
};
