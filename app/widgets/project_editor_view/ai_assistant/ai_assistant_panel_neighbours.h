#pragma once
// What the assistant panel reads and calls of its neighbours: the assistant
// (chats, the transcript, the turn and the composer's text), the workspace
// (whether indexing blocks sending) and the notices it shows. The real ones
// read the application's controllers (ai_assistant_panel_app_neighbours.h);
// tests give fakes.

#include "model/ai/ai_agent_mode.h"
#include "model/message/message_model.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QStringList>
#include <QString>

#include <optional>

class AiAssistantPanelAssistant {
public:
    virtual ~AiAssistantPanelAssistant() = default;

    // --- Chats and transcript ---
    virtual bool hasOpenChatTab() const = 0;
    virtual std::optional<QString> selectedChatId() const = 0;
    virtual QString selectedChatTitle() const = 0;
    virtual QList<MessageModel> displayMessages() const = 0;
    // An assistant message whose text is only a delivery error.
    virtual bool isHiddenDeliveryErrorAssistantMessage(const MessageModel& message) const = 0;
    virtual bool isLoadingMessages() const = 0;
    virtual bool isLoadingFiles() const = 0;
    virtual bool isChatsLoading() const = 0;
    virtual bool isSelectedChatDraft() const = 0;
    virtual bool isSelectedChatRestorePending() const = 0;
    virtual bool isTranscriptAutoScrollSuppressed() const = 0;

    // --- The selected chat's turn and queue ---
    virtual bool isStreamingInSelectedChat() const = 0;
    virtual bool isSelectedChatTurnBusy() const = 0;
    virtual bool isSelectedChatTurnFinishing() const = 0;
    virtual bool canQueueInSelectedChat() const = 0;
    virtual bool isSelectedChatQueuePending() const = 0;
    virtual bool isEditingQueuedPromptInSelectedChat() const = 0;
    virtual bool isOptimizingPrompt() const = 0;

    // --- Composer ---
    virtual QString promptText() const = 0;
    virtual void setPromptText(const QString& text, bool notify) = 0;
    virtual bool hasPendingAttachments() const = 0;
    virtual bool hasComposerContextChips() const = 0;
    virtual AiAgentMode composerAgentMode() const = 0;
    virtual std::optional<QString> composerError() const = 0;
    // "Cloud copy not updated" while the last share after AI turns failed.
    virtual std::optional<QString> cloudShareNotice() const = 0;
    virtual void clearComposerError() = 0;
    // Raised when a draft is restored into the composer.
    virtual int composerFocusRequest() const = 0;

    // --- Sending ---
    // None when sent or queued, else a text for the user.
    virtual QCoro::Task<std::optional<QString>> sendPrompt(QString text) = 0;
    // Queues the text behind the running turn; false when nothing was queued.
    virtual bool enqueuePrompt(const QString& text) = 0;
    virtual QCoro::Task<std::optional<QString>> createChat() = 0;

    // --- Attachments ---
    // A file chooser, then the files become pending attachments; a text on failure.
    virtual QCoro::Task<std::optional<QString>> pickAndAttachFiles() = 0;
    // Files and folders dropped on the composer, in drop order; a text on failure.
    virtual QCoro::Task<std::optional<QString>> attachDroppedPaths(QStringList paths) = 0;

    // --- Prompt optimisation ---
    struct OptimizationPreflight {
        std::optional<QString> error;
        // The charge summary to confirm.
        std::optional<QString> warning;
    };
    // The panel's session streams.
    virtual bool isStreaming() const = 0;
    virtual QCoro::Task<OptimizationPreflight> preflightPromptOptimization(QString text) = 0;
    // Rewrites the prompt text; a text for the user on failure.
    virtual QCoro::Task<std::optional<QString>> regeneratePromptWithAi() = 0;
};

class AiAssistantPanelWorkspace {
public:
    virtual ~AiAssistantPanelWorkspace() = default;
    // While the codebase index is incomplete: why sending waits.
    virtual std::optional<QString> sendBlockReason() const = 0;
};

class AiAssistantPanelNotices {
public:
    virtual ~AiAssistantPanelNotices() = default;
    // A plain snack bar of 4 seconds.
    virtual void showNotice(const QString& text) = 0;
    // The composer's floating notice, replacing the one on screen.
    virtual void showComposerNotice(const QString& text) = 0;
    // Asks before a charged prompt optimisation; true at once when the user
    // chose not to be asked again.
    virtual QCoro::Task<bool> confirmPromptOptimization(QString warning) = 0;
};

// The four views of the transcript area.
enum class AiChatTranscriptPane { noOpenConversation, loading, empty, ready };

struct AiChatTranscriptPaneInputs {
    bool hasOpenChatTab = false;
    bool streaming = false;
    bool finishing = false;
    int displayMessageCount = 0;
    bool selectedChatDraft = false;
    bool loadingMessages = false;
    bool loadingFiles = false;
    bool chatsLoading = false;
    bool restorePending = false;
};

AiChatTranscriptPane aiChatTranscriptPane(const AiChatTranscriptPaneInputs& inputs);
AiChatTranscriptPaneInputs aiChatTranscriptPaneInputs(const AiAssistantPanelAssistant& assistant);

class AiAssistantComposerBarWidget;
class AiConversationEditedFilesWidget;
class QWidget;

// The header, the composer and the edited-files pill the panel places.
class AiAssistantPanelParts {
public:
    virtual ~AiAssistantPanelParts() = default;
    virtual QWidget* createHeader(QWidget* parent) = 0;
    virtual AiAssistantComposerBarWidget* createComposer(QWidget* parent) = 0;
    virtual AiConversationEditedFilesWidget* createEditedFiles(QWidget* parent) = 0;
};
