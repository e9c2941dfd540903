#pragma once
// A chat's context budget: the number of tokens of the model's context window
// a turn of the chat may fill, chosen among the model's presets (shown as
// tiers), kept sensible when the model, the automatic-model flag or MAX
// changes, and tested once more right before the agent starts. Beside it, what
// the agent last reported about the chat's context (usage, tool names, the
// size of the product's skill prompt), kept per chat and on the chat's
// document so a reopened chat shows the same figures.
//
// Invariants:
// - a stored budget is always one of the model's presets;
// - the last usage is written to the chat only when one of its input,
//   output, cache-read or cache-write counts is above 0;
// - a failed usage write leaves the loaded chat unchanged, so the next turn
//   tries again.

#include "controller/ai_assistant_controller/context/ai_context_budget_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_turn_start_neighbours.h"
#include "infra/async/lifetime_guard.h"
#include "model/ai/ai_cursor_usage.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AiAssistantChats;
class AiAssistantComposer;
class AiAssistantHost;
class AiAssistantTurns;

class AiAssistantContextBudget final : public AiTurnContextBudget {
public:
    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantTurns& turns;
        AiAssistantComposer& composer;
    };

    AiAssistantContextBudget(Pieces pieces, AiContextBudgetSource& usage, AiChatDocumentStore& documents);
    ~AiAssistantContextBudget() override;
    AiAssistantContextBudget(const AiAssistantContextBudget&) = delete;
    AiAssistantContextBudget& operator=(const AiAssistantContextBudget&) = delete;

    static QString baselineTooLargeText(qint64 overheadTokens, qint64 budget);
    static QString contextFullText(qint64 windowBudget);

    // --- Choosing a budget ----------------------------------------------------
    // The presets of the current model choice.
    QList<int> contextBudgetPresets() const;
    bool canConfigureContextBudget() const;
    // The tier of the effective budget, else the nearest one; none without tiers.
    std::optional<QString> selectedContextBudgetTierId() const;
    // An id of no tier does nothing.
    void setContextBudgetTier(const QString& tierId);
    // Changes the selected chat's budget at once and stores the chat afterwards
    // (the returned task ends when it is stored).
    QCoro::Task<void> setContextTokenBudget(int tokens);
    QCoro::Task<void> reconcileContextBudgetAfterModelChange(bool previousAutoModel, bool previousMaxMode,
                                                             QString previousModelId, qint64 chatBudget);
    int defaultContextBudgetForCurrentModel() const;

    // --- The turn's side ------------------------------------------------------
    int contextTokenBudget() override;
    QStringList agentToolNames(const QString& chatId) override;
    void setSkillPromptTokens(const QString& chatId, int tokens) override;
    void invalidateContextUsageReport() override;
    QCoro::Task<void> persistContextUsageForChat(QString chatId) override;
    QCoro::Task<bool> finalizeContextBudgetForCursorSend(AiTurnContext context, QString workingFolder,
                                                         AiTurnBudgetSide& turn) override;

    // --- The last usage per chat ----------------------------------------------
    void setLastCursorUsage(const QString& chatId, const AiCursorUsage& usage);
    void setAgentToolNames(const QString& chatId, const QStringList& toolNames);
    std::optional<AiCursorUsage> lastCursorUsage(const QString& chatId) const;
    int skillPromptTokens(const QString& chatId) const;
    // Fills the chat's figures from its document; nothing is cleared.
    void hydrateContextUsageFromChat(const ChatSessionModel& chat);
    // Real usage reported by the agent calibrates the token estimator.
    void calibrateContextEstimateFromCursorUsage(const AiCursorUsage& usage);

private:
    std::optional<ChatSessionModel> selectedChat() const;
    void replaceLoadedChat(const ChatSessionModel& chat);

    Pieces m_pieces;
    AiContextBudgetSource& m_usage;
    AiChatDocumentStore& m_documents;
    QHash<QString, AiCursorUsage> m_lastCursorUsageByChat;
    QHash<QString, QStringList> m_agentToolNamesByChat;
    QHash<QString, int> m_skillPromptTokensByChat;
    // Tells resumed work whether this object still exists.
    LifetimeGuard m_lifetime;
};
