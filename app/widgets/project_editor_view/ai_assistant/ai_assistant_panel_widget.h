#pragma once
// The AI panel at the side of the editor screen: the chat header, the
// transcript area (the loading placeholder, the empty state or the message
// list, with edge fades and "Scroll to latest" above it) and the composer,
// shown while a chat tab is open. Chats, messages, the queue and the
// composer's text live in the assistant; the panel owns the composer field's
// focus, the transcript's scroll-follow state, the choice of transcript view
// and the send decision. Ctrl+I focuses the composer while a tab is open.

#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_neighbours.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_list_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_scroll_follow.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AiAssistantComposerBarWidget;
class AiAssistantPanelAppNeighbours;
class EditorControllers;
class AiChatEmptyState;
class AiChatHydratingPlaceholder;
class AiChatListEdgeFade;
class AiConversationEditedFilesWidget;
class AiFileDiffCardSide;
class AiChatScrollToBottomButton;
class AiMessageRowFactory;

class AiAssistantPanelWidget : public QWidget, private AiChatScrollFollowHost {
    Q_OBJECT
public:
    static inline const QString waitForQueueText = QStringLiteral("Wait for queued messages to send first.");
    static inline const QString couldNotQueueText = QStringLiteral("Could not queue an empty message.");
    static inline const QString emptyDraftToOptimizeText = QStringLiteral("Enter a draft message to optimize.");

    // The panel of the application: its neighbours read the controllers and
    // the file-change cards' side the screen hands down.
    AiAssistantPanelWidget(std::shared_ptr<EditorControllers> controllers,
                           std::shared_ptr<AiFileDiffCardSide> fileDiffs, QWidget* parent = nullptr);
    // Over other neighbours (tests, the screenshot views); `parts` makes the
    // header, the composer and the edited-files pill.
    AiAssistantPanelWidget(AiAssistantPanelAssistant& assistant, AiAssistantPanelWorkspace& workspace,
                           AiAssistantPanelNotices& notices, AiMessageRowFactory& rows, AiAssistantPanelParts& parts,
                           QWidget* parent = nullptr);
    ~AiAssistantPanelWidget() override;

    // The send decision of the send button and of Enter in the composer.
    QCoro::Task<void> sendPrompt();

    // The composer's optimise, attach and drop actions.
    QCoro::Task<void> regeneratePrompt();
    QCoro::Task<void> attachFiles();
    QCoro::Task<void> dropFiles(QStringList paths);

    // What Ctrl+I does: focuses the composer while a chat tab is open.
    void focusComposerIfChatOpen();

    // Change notifications of the neighbours.
    void onAssistantChanged();
    void onStreamSurfaceChanged();
    void onDisplayCacheUpdated();

    AiChatTranscriptPane pane() const { return m_pane; }
    bool isComposerShown() const;
    AiAssistantComposerBarWidget* composerBar() const { return m_bar; }
    AiChatMessageListWidget* messageList() const { return m_list; }
    AiChatScrollFollow& scrollFollow() { return *m_follow; }
    AiChatScrollToBottomButton* scrollToLatestButton() const { return m_scrollButton; }
    AiChatEmptyState* emptyState() const { return m_empty; }
    AiChatListEdgeFade* topFade() const { return m_topFade; }
    AiChatListEdgeFade* bottomFade() const { return m_bottomFade; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Snapshot {
        bool hasOpenTab = false;
        std::optional<QString> chatId;
        QString promptText;
        bool loadingMessages = false;
        bool loadingFiles = false;
        bool restorePending = false;
        int messageCount = 0;
        AiChatScrollFollow::MessageTriple triple;
        std::optional<QString> composerError;
        std::optional<QString> cloudShareNotice;
        int focusRequest = 0;
    };
    explicit AiAssistantPanelWidget(std::shared_ptr<AiAssistantPanelAppNeighbours> app, QWidget* parent);
    AiAssistantPanelWidget(std::shared_ptr<void> owned, AiAssistantPanelAssistant& assistant,
                           AiAssistantPanelWorkspace& workspace, AiAssistantPanelNotices& notices,
                           AiMessageRowFactory& rows, AiAssistantPanelParts& parts, QWidget* parent);
    void build(AiAssistantPanelParts& parts);
    QString composerText() const;
    Snapshot snapshot() const;
    void react(const std::optional<Snapshot>& previous, const Snapshot& next);
    void refreshTranscript();
    void layoutTranscriptOverlays();
    void syncScrollButton();
    void syncPromptFieldFromProvider();
    void setFieldText(const QString& text);
    void focusComposer();
    void focusPromptAfterAttach();
    void afterFrame(std::function<void()> callback);
    QCoro::Task<void> runSendSteps(QString chatId, QString text);
    // A failure's text, else the composer's focus.
    QCoro::Task<void> finishAttaching(QCoro::Task<std::optional<QString>> attaching);

    // --- AiChatScrollFollowHost ---
    bool isTranscriptAutoScrollSuppressed() const override;
    bool isTranscriptLoading() const override;
    std::optional<QString> selectedChatId() const override;
    bool isLoadingMessages() const override;
    int displayMessageCount() const override;
    bool isStreamingOrFinishingInSelectedChat() const override;

    std::shared_ptr<void> m_owned;
    AiAssistantPanelAssistant& m_assistant;
    AiAssistantPanelWorkspace& m_workspace;
    AiAssistantPanelNotices& m_notices;
    AiMessageRowFactory& m_rows;

    QWidget* m_transcriptArea = nullptr;
    AiChatHydratingPlaceholder* m_hydrating = nullptr;
    AiChatEmptyState* m_empty = nullptr;
    AiChatMessageListWidget* m_list = nullptr;
    AiChatListEdgeFade* m_topFade = nullptr;
    AiChatListEdgeFade* m_bottomFade = nullptr;
    AiChatScrollToBottomButton* m_scrollButton = nullptr;
    AiConversationEditedFilesWidget* m_editedFiles = nullptr;
    AiAssistantComposerBarWidget* m_bar = nullptr;
    AiChatScrollFollow* m_follow = nullptr;

    AiChatTranscriptPane m_pane = AiChatTranscriptPane::noOpenConversation;
    bool m_loadingAtBuild = false;
    std::optional<Snapshot> m_previous;
    // The messages the rows were last made from, and those rows: a change of
    // the assistant that leaves its messages as they were (a chat's context
    // state, the composer) reuses them instead of reading every message again.
    QList<MessageModel> m_rowsMessages;
    QList<AiChatMessageListWidget::Row> m_rowsOfMessages;
    QString m_lastSyncedPromptText;
    QSet<QString> m_sendingChatIds;
    bool m_composerVisible = false;
};
