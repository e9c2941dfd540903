/*
 * Declares one object that plays the four roles the panel asks for: assistant, workspace, notices
 * and parts. It holds shared pointers to the controllers and the card side, and builds small
 * adapters over them for the header, composer, toolbar and message rows. Construction only wires
 * these together; attach() must follow once the panel exists, since notices, dialogs and change
 * signals need it. The order of the private members matters, because later ones are built from
 * earlier ones.
 */
#pragma once
// The assistant panel's neighbours in the application: the assistant and
// workspace controllers and the file-change cards' side the screen hands
// down, the window's snack bars and the message rows over them.

#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_neighbours.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_assistant_adapter.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_source_adapter.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_prompt_queue_assistant_adapter.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_controller_source.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_context_usage_source_adapter.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_worktree_flow.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_worktree_dialogs.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_row_factory_app.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services_of_assistant.h"

#include <QPointer>

#include <memory>

// Forward declarations are enough here because these types appear only as references, pointers and
// smart pointers.
class AiAssistantPanelWidget;
class AiEditedFilesSource;
class AiFileDiffCardSide;
class ControllerAiAssistant;
class ControllerCursorWorkspace;
class EditorControllers;

class AiAssistantPanelAppNeighbours final : public AiAssistantPanelAssistant,
                                            public AiAssistantPanelWorkspace,
                                            public AiAssistantPanelNotices,
                                            public AiAssistantPanelParts {
public:
    // Shares ownership of both arguments; neither may be null.
    AiAssistantPanelAppNeighbours(std::shared_ptr<EditorControllers> controllers,
                                  std::shared_ptr<AiFileDiffCardSide> fileDiffs);
    // Defined in the .cpp, where AiEditedFilesSource is a complete type, as the unique_ptr below
    // needs for deleting it. It also withdraws the callbacks set by attach().
    ~AiAssistantPanelAppNeighbours() override;

    // Refers to a member, so the factory may be used only while this object lives.
    AiMessageRowFactory& rows() { return m_rows; }
    // --- AiAssistantPanelParts: the chat header (tabs, history), the
    // composer bar and the edited-files pill over the controllers.
    QWidget* createHeader(QWidget* parent) override;
    AiAssistantComposerBarWidget* createComposer(QWidget* parent) override;
    AiConversationEditedFilesWidget* createEditedFiles(QWidget* parent) override;
    // Forwards the controllers' change notifications to the panel.
    void attach(AiAssistantPanelWidget* panel);

    // --- AiAssistantPanelAssistant ---
    bool hasOpenChatTab() const override;
    // Empty while no chat is selected; test it before using the id, as selectedChatTitle() does.
    std::optional<QString> selectedChatId() const override;
    QString selectedChatTitle() const override;
    QList<MessageModel> displayMessages() const override;
    bool isHiddenDeliveryErrorAssistantMessage(const MessageModel& message) const override;
    bool isLoadingMessages() const override;
    bool isLoadingFiles() const override;
    bool isChatsLoading() const override;
    bool isSelectedChatDraft() const override;
    bool isSelectedChatRestorePending() const override;
    bool isTranscriptAutoScrollSuppressed() const override;
    bool isStreamingInSelectedChat() const override;
    bool isSelectedChatTurnBusy() const override;
    bool isSelectedChatTurnFinishing() const override;
    // Queueing is open exactly while the selected chat's turn is busy, so the two answers cannot
    // drift apart.
    bool canQueueInSelectedChat() const override { return isSelectedChatTurnBusy(); }
    bool isSelectedChatQueuePending() const override;
    bool isEditingQueuedPromptInSelectedChat() const override;
    bool isOptimizingPrompt() const override;
    QString promptText() const override;
    void setPromptText(const QString& text, bool notify) override;
    bool hasPendingAttachments() const override;
    bool hasComposerContextChips() const override;
    AiAgentMode composerAgentMode() const override;
    std::optional<QString> composerError() const override;
    std::optional<QString> cloudShareNotice() const override;
    void clearComposerError() override;
    // A count and not a flag: a reader sees a new request by comparing it with the value it saw
    // last, and nobody has to reset it.
    int composerFocusRequest() const override;
    QCoro::Task<std::optional<QString>> sendPrompt(QString text) override;
    bool enqueuePrompt(const QString& text) override;
    QCoro::Task<std::optional<QString>> createChat() override;
    QCoro::Task<std::optional<QString>> pickAndAttachFiles() override;
    QCoro::Task<std::optional<QString>> attachDroppedPaths(QStringList paths) override;
    bool isStreaming() const override;
    QCoro::Task<OptimizationPreflight> preflightPromptOptimization(QString text) override;
    QCoro::Task<std::optional<QString>> regeneratePromptWithAi() override;

    // --- AiAssistantPanelWorkspace ---
    std::optional<QString> sendBlockReason() const override;

    // --- AiAssistantPanelNotices ---
    void showNotice(const QString& text) override;
    void showComposerNotice(const QString& text) override;
    QCoro::Task<bool> confirmPromptOptimization(QString warning) override;

private:
    // Members are initialised in the order they stand here, whatever the constructor's list says.
    // This pointer comes first because the references and most adapters below are taken from it;
    // moving it down would make them read an unset pointer.
    std::shared_ptr<EditorControllers> m_controllers;
    std::shared_ptr<AiFileDiffCardSide> m_fileDiffs;
    // Plain references to what m_controllers hands out; they do not keep the controllers alive by
    // themselves.
    ControllerAiAssistant& m_assistant;
    ControllerCursorWorkspace& m_workspace;
    // Must stay above m_rows, which is built over it.
    AiMessageViewServicesOfAssistant m_messageServices;
    AiMessageRowFactoryOfApplication m_rows;
    AiChatHeaderControllerSource m_headerSource;
    AiChatWorktreeFlowOfAssistant m_worktreeFlow;
    // The assistant is given this member's address in attach(), so it has to stay in place until
    // the destructor withdraws it.
    AiWorktreeQuestionsOfDialogs m_worktreeQuestions;
    AiComposerBarAssistantAdapter m_composerSide;
    AiPromptQueueAssistantAdapter m_queueSide;
    AiComposerToolbarSourceAdapter m_toolbarSource;
    AiContextUsageSourceAdapter m_usageSource;
    AiCodebaseIndexSourceAdapter m_indexSource;
    // Held through the interface because the concrete class is local to the .cpp.
    std::unique_ptr<AiEditedFilesSource> m_editedFiles;
    // Does not own the panel and turns null by itself when the panel is destroyed. The panel's
    // constructor is handed a shared pointer to this object, so an owning pointer back could keep
    // both alive.
    QPointer<AiAssistantPanelWidget> m_panel;
};
