#pragma once
// The conversation context after a turn in the application: compaction and
// the usage chip are the context window's, the assistant message's baselines
// the edit baselines'; the new working memory is built from the turn, the
// composer's context chips and the stored memory.

#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/context/ai_assistant_edit_baselines.h"
#include "controller/ai_assistant_controller/turn/ai_turn_finish_neighbours.h"
#include "services/ai/turn/ai_active_turn_session.h"

class AiAssistantComposerDraft;

class AiTurnContextAfterTurnOfWindow final : public AiTurnContextAfterTurn {
public:
    AiTurnContextAfterTurnOfWindow(AiAssistantContextWindow& window, AiAssistantEditBaselines& baselines,
                                   const AiAssistantComposerDraft& draft)
        : m_window(window), m_baselines(baselines), m_draft(draft)
    {
    }

    QCoro::Task<void> prepareContextCompactionForSend(QString chatId) override
    {
        auto preparing = m_window.prepareContextCompactionForSend(std::move(chatId));
        co_await preparing;
    }
    void refreshUsageChipSnapshot() override { m_window.refreshUsageChipSnapshot(); }
    std::optional<QVariantMap> workingMemoryAfterTurn(const AiTurnMemoryInput& input) override;
    FileBaselines persistedFileBaselines(const AiActiveTurnSession& session, const QString&) override
    {
        return m_baselines.persistedFileBaselines(session);
    }

private:
    AiAssistantContextWindow& m_window;
    AiAssistantEditBaselines& m_baselines;
    const AiAssistantComposerDraft& m_draft;
};
