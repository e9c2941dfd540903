/*
 * Declares one adapter that serves three source interfaces, so that the context window can depend
 * on narrow interfaces and not on the assistant's pieces. Its answers are live views: two calls in
 * a row may differ when a chat, a turn or a composer choice changes in between. A reader that
 * needs consistent values should take them once and keep them.
 */
#pragma once
// The context window's sources taken from the assistant's pieces and the
// workspace controllers of the running program: the chats and turns, the
// composer's choices, the assistant's copy of the project's files, the
// workbench session and the code index.

#include "controller/ai_assistant_controller/context/ai_context_window_neighbours.h"

// Forward declarations are enough because the class stores references; the source file includes
// the full types.
class AiAssistantChatParts;
class AiAssistantContextParts;

class AiAssistantContextSources final : public AiContextChatSource,
                                        public AiContextChoiceSource,
                                        public AiContextWorkspaceSource {
public:
    // Binds the two holders without owning them, so both have to outlive this object.
    AiAssistantContextSources(AiAssistantChatParts& chatParts, AiAssistantContextParts& contextParts)
        : m_chatParts(chatParts), m_contextParts(contextParts)
    {
    }

    // AiContextChatSource
    const ChatSessionModel* chatById(const QString& chatId) const override;
    std::optional<QString> selectedChatId() const override;
    // The bound, selected and usage chats are three separate questions and may have three
    // different answers, for instance while a turn runs in a chat that is not on display.
    std::optional<QString> boundChatId() const override;
    std::optional<QString> contextUsageChatId() const override;
    QList<MessageModel> displayMessages() const override;
    std::optional<QList<MessageModel>> boundTurnContextMessages() const override;
    QString promptText() const override;
    bool turnStreaming() const override;
    QString streamText() const override;
    bool chatStreams(const QString& chatId) const override;
    // Gives no sign of whether a chat with that uid was found.
    void replaceChat(const ChatSessionModel& chat) override;
    // The tasks take their arguments by value, so a caller's temporaries need not live until the
    // work ends.
    QCoro::Task<void> updateChatSession(ChatSessionModel chat) override;
    QCoro::Task<void> billSummaryUsage(QString chatId, AiCursorUsage usage, QString note) override;

    // AiContextChoiceSource
    bool autoModel() const override;
    bool maxMode() const override;
    QString selectedModelId() const override;
    int contextTokenBudget() const override;
    QString resolvedModelId() const override;
    AiCursorTurnModelParams turnModelParams(const QString& modelId, const QString& promptText) const override;
    qint64 contextRevision() const override;
    // The mode as chosen in the composer; previewEffectiveMode gives the one in effect.
    AiAgentMode agentMode() const override;
    AiAgentMode previewEffectiveMode() const override;
    std::optional<AiAgentMode> agentModeForChat(const QString& chatId) const override;
    QStringList effectiveSkillIds() const override;
    QStringList projectContextSkillIds() const override;
    std::optional<AiCursorUsage> cursorUsageForChat(const QString& chatId) const override;
    std::optional<QStringList> toolNamesForChat(const QString& chatId) const override;
    std::optional<qint64> skillPromptTokensForChat(const QString& chatId) const override;

    // AiContextWorkspaceSource
    bool projectOpen() const override;
    int projectFileCount() const override;
    qint64 sessionDiskRevision() const override;
    QString activeFilePath() const override;
    QString codeIndexRoot() const override;
    // Milliseconds since the epoch, in 64 bits because present-day values do not fit into an int.
    qint64 codeIndexLastSyncMs() const override;
    int codeIndexFileCount() const override;
    QString composerProjectRoot() const override;
    QString contextualUserMessage(const QString& text) const override;

private:
    AiAssistantChatParts& m_chatParts;
    AiAssistantContextParts& m_contextParts;
};
