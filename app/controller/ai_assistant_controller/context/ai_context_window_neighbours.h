#pragma once
// What the context window, the usage report and the compaction
// (ai_assistant_context_window.h) read and write of the assistant's other
// pieces and of the workspace, as four small interfaces:
//
//   AiContextChatSource       the chats, the visible transcript, the bound
//                             turn's context messages and its streaming, the
//                             chat document writes and a summary's billing;
//   AiContextChoiceSource     the composer's model, mode and skill choices and
//                             the per-chat figures the agent last reported;
//   AiContextWorkspaceSource  the project, the workbench session and the
//                             code index;
//   AiConversationSummarizer  the summary of dropped messages (a model request
//                             or a deterministic digest) and the history file
//                             the folded messages go to.

#include "model/ai/ai_agent_mode.h"
#include "model/ai/ai_cursor_usage.h"
#include "model/chat/chat_session_model.h"
#include "model/message/message_model.h"
#include "services/ai/models/ai_cursor_turn_model_params.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AiContextChatSource {
public:
    virtual ~AiContextChatSource() = default;
    virtual const ChatSessionModel* chatById(const QString& chatId) const = 0;
    virtual std::optional<QString> selectedChatId() const = 0;
    // The chat the running work is bound to, resolved.
    virtual std::optional<QString> boundChatId() const = 0;
    // The chat whose usage the chip shows (the bound chat, else the selected one).
    virtual std::optional<QString> contextUsageChatId() const = 0;
    // The visible transcript.
    virtual QList<MessageModel> displayMessages() const = 0;
    // The context messages the bound turn captured, when it has them.
    virtual std::optional<QList<MessageModel>> boundTurnContextMessages() const = 0;
    // The composer's text.
    virtual QString promptText() const = 0;
    // The current turn streams, and its stream text so far.
    virtual bool turnStreaming() const = 0;
    virtual QString streamText() const = 0;
    // A turn streams in that chat.
    virtual bool chatStreams(const QString& chatId) const = 0;
    // Replaces the chat in the loaded list (no notification).
    virtual void replaceChat(const ChatSessionModel& chat) = 0;
    // Writes the chat document; never fails its caller.
    virtual QCoro::Task<void> updateChatSession(ChatSessionModel chat) = 0;
    // Bills a summary request's usage as a side request of the chat with `note`.
    virtual QCoro::Task<void> billSummaryUsage(QString chatId, AiCursorUsage usage, QString note) = 0;
};

class AiContextChoiceSource {
public:
    virtual ~AiContextChoiceSource() = default;
    virtual bool autoModel() const = 0;
    virtual bool maxMode() const = 0;
    virtual QString selectedModelId() const = 0;
    // The selected chat's effective budget for the current model choices.
    virtual int contextTokenBudget() const = 0;
    // The model the summary request runs on.
    virtual QString resolvedModelId() const = 0;
    virtual AiCursorTurnModelParams turnModelParams(const QString& modelId, const QString& promptText) const = 0;
    virtual qint64 contextRevision() const = 0;
    virtual AiAgentMode agentMode() const = 0;
    // The effective mode a turn would take now (never auto).
    virtual AiAgentMode previewEffectiveMode() const = 0;
    virtual std::optional<AiAgentMode> agentModeForChat(const QString& chatId) const = 0;
    virtual QStringList effectiveSkillIds() const = 0;
    virtual QStringList projectContextSkillIds() const = 0;
    // What the agent reported in the chat's last run, none when not known here.
    virtual std::optional<AiCursorUsage> cursorUsageForChat(const QString& chatId) const = 0;
    virtual std::optional<QStringList> toolNamesForChat(const QString& chatId) const = 0;
    virtual std::optional<qint64> skillPromptTokensForChat(const QString& chatId) const = 0;
};

class AiContextWorkspaceSource {
public:
    virtual ~AiContextWorkspaceSource() = default;
    virtual bool projectOpen() const = 0;
    virtual int projectFileCount() const = 0;
    virtual qint64 sessionDiskRevision() const = 0;
    virtual QString activeFilePath() const = 0;
    virtual QString codeIndexRoot() const = 0;
    virtual qint64 codeIndexLastSyncMs() const = 0;
    virtual int codeIndexFileCount() const = 0;
    // The workbench session's project folder.
    virtual QString composerProjectRoot() const = 0;
    // The user message the agent receives for the composer text, with its
    // workspace context.
    virtual QString contextualUserMessage(const QString& text) const = 0;
};

struct AiConversationSummaryResult {
    QString summary;
    QString throughMessageId;
    std::optional<AiCursorUsage> usage;
};

class AiConversationSummarizer {
public:
    virtual ~AiConversationSummarizer() = default;
    // A model request folding `messages` into `previousSummary`; none without a result.
    virtual QCoro::Task<std::optional<AiConversationSummaryResult>>
    summarizeIncrementally(QString previousSummary, QList<MessageModel> messages, QString modelId,
                           QString workspaceRoot, AiCursorTurnModelParams params) = 0;
    // The same without a model (a long fold is made off the UI thread).
    virtual QCoro::Task<AiConversationSummaryResult> compactDeterministic(QString previousSummary,
                                                                          QList<MessageModel> messages) = 0;
    // Appends the folded messages to the chat's recoverable history file.
    virtual QCoro::Task<void> appendFoldedTurns(QString chatId, QList<MessageModel> messages) = 0;
};
