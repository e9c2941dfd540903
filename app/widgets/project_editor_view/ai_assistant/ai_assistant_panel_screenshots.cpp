/*
 * Produces the named pages that show the real assistant panel over fixed data. Each entry's
 * factory fills a ScreenshotAssistant and hands it to a PanelPage, which sets up the header,
 * composer and message rows around it and creates the panel last. Header and composer read that
 * one assistant by reference, while the text of a running answer takes a second path:
 * ScreenshotTurn parses it for the row factory. The assistant has to be complete before the page
 * is built, since the panel reads it in its constructor and the page reports no later change.
 */
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_screenshots.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_widget.h"
#include "widgets/project_editor_view/ai_assistant/ai_conversation_edited_files_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_cards.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_widget.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_source.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_row_factory_app.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services_of_assistant.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_streaming_turn_source.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include <QDateTime>
#include <QHBoxLayout>

#include <memory>

namespace {

// An assistant with one open chat and fixed messages; nothing is sent.
class ScreenshotAssistant final : public AiAssistantPanelAssistant,
                                  public AiAssistantPanelWorkspace,
                                  public AiAssistantPanelNotices {
public:
    // The scenario: a factory writes these fields before it builds the page. The panel turns
    // messages into rows while it is constructed, so a message added afterwards would stay out of
    // the list until onAssistantChanged() runs, which PanelPage does not call.
    QList<MessageModel> messages;
    bool streaming = false;
    // No override below returns this text. panelPage() passes it on to be parsed as the live
    // answer; the views that build a PanelPage directly leave it empty and give the page their own
    // text.
    QString streamText;
    QString title = QStringLiteral("Login form");

    bool hasOpenChatTab() const override { return true; }
    // The same id stands in message() and in the header's tab entry. Change it in all three
    // places, or the messages and the tab belong to a chat that is not the selected one.
    std::optional<QString> selectedChatId() const override { return QStringLiteral("chat-1"); }
    QString selectedChatTitle() const override { return title; }
    QList<MessageModel> displayMessages() const override { return messages; }
    bool isHiddenDeliveryErrorAssistantMessage(const MessageModel&) const override { return false; }
    bool isLoadingMessages() const override { return false; }
    bool isLoadingFiles() const override { return false; }
    bool isChatsLoading() const override { return false; }
    // A chat without messages counts as a draft. With the defaults, zero messages and no stream,
    // aiChatTranscriptPane() then gives the empty pane.
    bool isSelectedChatDraft() const override { return messages.isEmpty(); }
    bool isSelectedChatRestorePending() const override { return false; }
    bool isTranscriptAutoScrollSuppressed() const override { return false; }
    // One flag answers for streaming, busy and queueing alike. Setting it keeps the transcript
    // pane ready, asks the list for a streaming row, and sends a prompt down the panel's queue
    // branch, where enqueuePrompt() accepts the text and drops it.
    bool isStreamingInSelectedChat() const override { return streaming; }
    bool isSelectedChatTurnBusy() const override { return streaming; }
    bool isSelectedChatTurnFinishing() const override { return false; }
    bool canQueueInSelectedChat() const override { return streaming; }
    bool isSelectedChatQueuePending() const override { return false; }
    bool isEditingQueuedPromptInSelectedChat() const override { return false; }
    bool isOptimizingPrompt() const override { return false; }
    QString promptText() const override { return {}; }
    void setPromptText(const QString&, bool) override {}
    bool hasPendingAttachments() const override { return false; }
    bool hasComposerContextChips() const override { return false; }
    AiAgentMode composerAgentMode() const override { return AiAgentMode::agent; }
    std::optional<QString> composerError() const override { return std::nullopt; }
    std::optional<QString> cloudShareNotice() const override { return std::nullopt; }
    void clearComposerError() override {}
    // The number stays the same, so the panel sees no new focus request and does not move the
    // focus on its own account.
    int composerFocusRequest() const override { return 0; }
    // An empty result means "no refusal" to the panel. The task finishes without waiting for
    // anything, so a send leaves the field cleared and the messages as they were.
    QCoro::Task<std::optional<QString>> sendPrompt(QString) override { co_return std::nullopt; }
    bool enqueuePrompt(const QString&) override { return true; }
    QCoro::Task<std::optional<QString>> createChat() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickAndAttachFiles() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> attachDroppedPaths(QStringList) override { co_return std::nullopt; }
    bool isStreaming() const override { return streaming; }
    QCoro::Task<OptimizationPreflight> preflightPromptOptimization(QString) override { co_return {}; }
    QCoro::Task<std::optional<QString>> regeneratePromptWithAi() override { co_return std::nullopt; }
    // Answers as if the user had declined, which ends the panel's optimising flow before
    // regeneratePromptWithAi().
    QCoro::Task<bool> confirmPromptOptimization(QString) override { co_return false; }
    std::optional<QString> sendBlockReason() const override { return std::nullopt; }
    void showNotice(const QString&) override {}
    void showComposerNotice(const QString&) override {}
};

// The header of the assistant's one open chat; nothing is changed.
class ScreenshotHeaderSource final : public AiChatHeaderSource {
public:
    // Keeps a reference, so title and streaming are read anew on each call and the assistant has
    // to outlive this object.
    explicit ScreenshotHeaderSource(const ScreenshotAssistant& assistant) : m_assistant(assistant) {}

    bool isChatsLoading() const override { return false; }
    std::optional<QString> selectedChatId() const override { return m_assistant.selectedChatId(); }
    QList<AiChatTabStripEntry> chatTabStripEntries() const override
    {
        // Filled by position: the order has to follow the fields of AiChatTabStripEntry. The title
        // is the assistant's own, so the tab and chatTitle() agree.
        return {{QStringLiteral("chat-1"), m_assistant.streaming, false, false, m_assistant.title}};
    }
    std::optional<QString> chatTitle(const QString&) const override { return m_assistant.title; }
    bool aiPanelOnLeft() const override { return false; }
    void createChat() override {}
    void selectChat(const QString&) override {}
    QCoro::Task<void> renameChat(QString, QString) override { co_return; }
    void reorderOpenChatTabs(int, int) override {}
    void closeChatTab(const QString&) override {}
    void toggleAiPanelCollapsed() override {}
    std::optional<QString> agentModeNotice() const override { return std::nullopt; }
    QList<ChatSessionModel> chatHistorySessions() const override { return {}; }
    bool isChatSessionBusy(const QString&) const override { return m_assistant.streaming; }
    void toggleChatPinned(const QString&) override {}
    void toggleChatFavorite(const QString&) override {}
    QCoro::Task<void> deleteChat(QString) override { co_return; }

private:
    const ScreenshotAssistant& m_assistant;
};

// The composer of that chat: empty, its turn running while the answer streams.
class ScreenshotComposer final : public AiComposerBarAssistant, public AiPromptQueueAssistant {
public:
    explicit ScreenshotComposer(const ScreenshotAssistant& assistant) : m_assistant(assistant) {}

    // Derives the bar's state from the same flag that the panel reads, so both agree on whether a
    // turn runs. Fields that are not set here keep the defaults of AiComposerBarInputs.
    AiComposerBarInputs inputs() const override
    {
        AiComposerBarInputs values;
        values.selectedChatId = m_assistant.selectedChatId();
        values.turnBusy = m_assistant.streaming;
        values.canQueue = m_assistant.streaming;
        values.agentMode = m_assistant.composerAgentMode();
        return values;
    }
    QString promptText() const override { return {}; }
    void setPromptText(const QString&) override {}
    bool isChatSwitchInProgress() const override { return false; }
    QList<AiComposerSlashItem> quickSlashItems(const AiComposerSlashTrigger&) const override { return {}; }
    void applyComposerSlashSelection(const AiComposerSlashItem&, int, int) override {}
    void removePendingAttachment(const QString&) override {}
    void removeComposerContextChip(const QString&) override {}
    void stopStreaming() override {}
    QList<AiPromptQueueItem> promptQueue() const override { return {}; }
    std::optional<QString> editingQueuedPromptId() const override { return std::nullopt; }
    void clearPromptQueue() override {}
    void reorderQueuedPrompt(int, int) override {}
    QCoro::Task<std::optional<QString>> sendQueuedPromptNow(QString) override { co_return std::nullopt; }
    void restoreQueuedPromptToComposer(const QString&) override {}
    void removeQueuedPrompt(const QString&) override {}
    // The callback is dropped, as nothing here changes by itself. The bar is brought up to date by
    // the panel's own refresh() calls.
    void watch(QObject*, std::function<void()>) override {}

private:
    const ScreenshotAssistant& m_assistant;
};

// The fixed chat has no worktree.
class ScreenshotWorktrees final : public AiChatWorktreeFlow {
public:
    bool pendingApplyForChat(const QString&) const override { return false; }
    QCoro::Task<bool> settleBeforeClose(QString) override { co_return true; }
    QCoro::Task<void> discard(QString) override { co_return; }
    QCoro::Task<void> apply(QString) override { co_return; }
};

// The panel's own header and composer over the fixed chat.
class ScreenshotParts final : public AiAssistantPanelParts {
public:
    // The assistant is held by reference inside the header source and the composer, but the diff
    // neighbours are kept by value, so the caller's object may go away after the call.
    ScreenshotParts(const ScreenshotAssistant& assistant, AiFileDiffNeighbours fileDiffs)
        : m_header(assistant), m_composer(assistant), m_fileDiffs(fileDiffs)
    {
    }

    QWidget* createHeader(QWidget* parent) override { return new AiChatHeaderWidget(m_header, m_worktrees, parent); }
    AiAssistantComposerBarWidget* createComposer(QWidget* parent) override
    {
        // The composer object is passed twice because it plays both roles, the bar's assistant and
        // the prompt queue's assistant.
        return new AiAssistantComposerBarWidget(m_composer, m_composer, parent);
    }
    // The fixed chat edited no file: the pill stays hidden.
    AiConversationEditedFilesWidget* createEditedFiles(QWidget* parent) override
    {
        return new AiConversationEditedFilesWidget(m_editedFiles, m_fileDiffs, parent);
    }

private:
    class NoEditedFiles final : public AiEditedFilesSource {
    public:
        QStringList editedFilePaths() const override { return {}; }
    };

    // The widgets created above are handed these members, so this object has to live as long as
    // they do. The widgets themselves belong to their Qt parent.
    ScreenshotHeaderSource m_header;
    ScreenshotComposer m_composer;
    ScreenshotWorktrees m_worktrees;
    AiFileDiffNeighbours m_fileDiffs;
    NoEditedFiles m_editedFiles;
};

// Builds a message of the one open chat. The id should differ within a conversation, since the
// panel passes the last message's uid to its scroll follow. Fields that are not set keep their
// defaults.
MessageModel message(const QString& id, MessageRole role, const QString& text)
{
    MessageModel m;
    m.uid = id;
    m.chatId = QStringLiteral("chat-1");
    m.role = role;
    m.content = text;
    return m;
}

// A turn that runs: its live display is the parse of a fixed stream text.
class ScreenshotTurn final : public AiStreamingTurnSource {
public:
    // Parses once, up front, and streamDisplay() then returns a copy of the result. The streaming
    // option tells the parser that the text is still arriving. An empty text is parsed too, as in
    // the view with a finished answer.
    ScreenshotTurn(const QString& streamText, std::optional<QString> label) : m_label(std::move(label))
    {
        AiChatDisplayHelper::ParseOptions options;
        options.isStreaming = true;
        m_display = AiChatDisplayHelper::parse(streamText, options);
    }
    // Constant, and not tied to ScreenshotAssistant::streaming. In the finished answer's view the
    // panel still asks for no streaming row, because it decides that by the assistant's flag.
    bool isSelectedChatTurnBusy() const override { return true; }
    bool isSelectedChatTurnFinishing() const override { return false; }
    std::optional<ParsedAiChatDisplay> streamDisplay() const override { return m_display; }
    std::optional<QString> streamingStatusLabel() const override { return m_label; }
    bool isInternalTurnPhase() const override { return false; }
    std::optional<QDateTime> streamStartedAt() const override
    {
        // Computed on each call as 14 seconds before now, so an elapsed time measured against the
        // clock comes to about 14 seconds however long the page has been open.
        return QDateTime::currentDateTimeUtc().addSecs(-14);
    }
    QHash<QString, AiLiveCommandSession> liveCommandSessions() const override { return {}; }
    std::optional<AiTurnPlan> activeTurnPlan() const override { return std::nullopt; }
    std::optional<AiTurnCriticResult> activeTurnCriticResult() const override { return std::nullopt; }

private:
    ParsedAiChatDisplay m_display;
    std::optional<QString> m_label;
};

// A page holding the panel and its fakes (the application's own message rows
// over a fixed running turn); the panel goes before the fakes.
class PanelPage final : public QWidget {
public:
    // The parameter is moved into m_assistant first, which is why the later initialisers use the
    // member and not the emptied parameter. The rows need the services and the turn, and build()
    // needs all of them, so it runs in the body. The page takes no share in controllers or
    // fileDiffs: whoever shows the page keeps them alive.
    PanelPage(EditorControllers& controllers, AiFileDiffCardSide& fileDiffs,
              std::shared_ptr<ScreenshotAssistant> assistant, const QString& streamText,
              std::optional<QString> statusLabel = std::nullopt)
        : m_assistant(std::move(assistant)),
          m_parts(std::make_unique<ScreenshotParts>(*m_assistant, fileDiffs.cards().neighbours)),
          m_turn(std::make_unique<ScreenshotTurn>(streamText, std::move(statusLabel))),
          m_services(std::make_unique<AiMessageViewServicesOfAssistant>(
              controllers.assistant(), controllers.ideSession(), fileDiffs.cards())),
          m_rows(std::make_unique<AiMessageRowFactoryOfApplication>(m_services->services(), *m_turn))
    {
        build();
    }
    // The members are destroyed after this body but before QWidget deletes its children. Left to
    // Qt, the panel would outlive the rows, parts and assistant it was given. Deleting it here
    // also takes it out of the page's children, so it is not deleted twice.
    ~PanelPage() override { delete m_panel; }

private:
    void build()
    {
        // A child widget paints no background of its own by default; with this the palette's
        // Window colour fills the page and shows in the gaps around the panel.
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, ThemeHelper::panel.toQColor());
        setPalette(palette);
        // The editor's place on the left, the panel as wide as the side zone.
        auto* layout = new QHBoxLayout(this);
        // No margin on the left, so the editor's area touches the page's edge; the other sides and
        // the gap to the panel are 6 pixels.
        layout->setContentsMargins(0, 6, 6, 6);
        layout->setSpacing(6);
        auto* editor = new QWidget(this);
        editor->setAutoFillBackground(true);
        QPalette editorPalette = editor->palette();
        editorPalette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
        editor->setPalette(editorPalette);
        // The stretch gives the editor's area the width that the fixed panel leaves. On a page
        // 1200 wide that is 1200 - 420 - 6 - 6 = 768 pixels.
        layout->addWidget(editor, 1);
        // The assistant is passed three times, once for each interface it implements. The parts
        // are used during this call to create the header, the edited files pill and the composer.
        m_panel = new AiAssistantPanelWidget(*m_assistant, *m_assistant, *m_assistant, *m_rows, *m_parts, this);
        m_panel->setFixedWidth(420);
        layout->addWidget(m_panel);
    }

    // Declaration order is construction order, and destruction runs backwards: the rows go before
    // the services and the turn they were built over, and the assistant goes last. Moving a line
    // here changes both.
    std::shared_ptr<ScreenshotAssistant> m_assistant;
    std::unique_ptr<ScreenshotParts> m_parts;
    std::unique_ptr<ScreenshotTurn> m_turn;
    std::unique_ptr<AiMessageViewServicesOfAssistant> m_services;
    std::unique_ptr<AiMessageRowFactory> m_rows;
    // Has the page as its Qt parent, but the destructor deletes it ahead of time.
    AiAssistantPanelWidget* m_panel = nullptr;
};

const QString turnPrompt = QStringLiteral("Make the road two and check it.");

// The work of one turn as the stream writes it: a thought, a read, an edit
// and a command.
QString turnWork(const QString& commandStatus, const QString& commandOutput)
{
    // The doubled backslashes leave \n escapes inside the JSON strings, while a single \n ends a
    // line of the block. The command's 6*7 is what makes the output given by the callers read
    // checked-42.
    return QStringLiteral(
               "\n```orvane-thinking\nThe road lives in the page: read it first, then change the constant.```\n\n"
               "```orvane-activity\n<!-- orvane-cursor-explore -->\nexplore: app/page.tsx\n```\n\n"
               "```orvane-file path=\"app/page.tsx\"\n<!-- orvane-cursor-file-diff -->\n"
               "{\"additions\":1,\"deletions\":1,\"isNewFile\":false,\"isStreaming\":false,\"remainingLineCount\":0,"
               "\"hunkCount\":1,\"previewLines\":[{\"t\":\"remove\",\"text\":\"// const road = 1;\",\"o\":1},"
               "{\"t\":\"add\",\"text\":\"// const road = 2;\",\"n\":1}],\"diffString\":\"--- a/app/page.tsx\\n"
               "+++ b/app/page.tsx\\n@@ -1 +1 @@\\n-// const road = 1;\\n+// const road = 2;\"}\n```\n\n"
               "```orvane-command\n<!-- orvane-cursor-shell -->\nid: cursor:call_3_0\ntitle: Run echo command\n"
               "status: %1\nrun: echo checked-$((6*7))\n%2```\n")
        .arg(commandStatus, commandOutput);
}

// Appended to turnWork(), which ends with a line break; the break at the start here adds an empty
// line between the two blocks.
const QString turnQuestion = QStringLiteral(
    "\n```orvane-question\n{\"id\": \"accent\", \"prompt\": \"Which accent colour should the page use?\", "
    "\"options\": [{\"id\": \"teal\", \"label\": \"Teal\", \"recommended\": true}, "
    "{\"id\": \"amber\", \"label\": \"Amber\"}], \"allowCustom\": false, \"multiSelect\": false}\n```\n");

// Starts without a line break, since turnWork() already ends with one and the heading thus begins
// on its own line. The number and the file name match the edit and the command in turnWork().
const QString turnAnswer = QStringLiteral(
    "### User-facing summary\n\n## Done\n\nThe road is now **2**, and the check printed `checked-42`.\n\n"
    "- edited `app/page.tsx`\n- ran the check once\n");

// Puts the user's prompt first and the replies after it: no replies give one message, one reply
// gives two. streamText stays empty, as the callers hand the live text to PanelPage themselves.
std::shared_ptr<ScreenshotAssistant> turnAssistant(const QList<MessageModel>& replies, bool streaming)
{
    auto assistant = std::make_shared<ScreenshotAssistant>();
    assistant->messages = {message(QStringLiteral("u1"), MessageRole::user, turnPrompt)};
    assistant->messages += replies;
    assistant->streaming = streaming;
    assistant->title = QStringLiteral("Road check");
    return assistant;
}

QWidget* panelPage(EditorControllers& controllers, AiFileDiffCardSide& fileDiffs,
                   std::shared_ptr<ScreenshotAssistant> assistant)
{
    // Copied before the call, since the order in which arguments are evaluated is not fixed and
    // the assistant is moved away in the same call.
    const QString streamText = assistant->streamText;
    return new PanelPage(controllers, fileDiffs, std::move(assistant), streamText);
}

} // namespace

// The factories capture the shared pointers by value, so controllers and fileDiffs live at least
// as long as the returned views. A page is built when its factory is called, with a fresh
// assistant each time, and comes back without a parent for the caller to own. The window argument
// is not used.
ScreenshotViews aiAssistantPanelScreenshotViews(std::shared_ptr<EditorControllers> controllers,
                                                std::shared_ptr<AiFileDiffCardSide> fileDiffs)
{
    return {
        {QStringLiteral("ai-panel-empty"),
         [controllers, fileDiffs](QMainWindow*) -> QWidget* { return panelPage(*controllers, *fileDiffs, std::make_shared<ScreenshotAssistant>()); }},
        {QStringLiteral("ai-panel-messages"),
         [controllers, fileDiffs](QMainWindow*) -> QWidget* {
             // The last message is the user's and the stream is on, so the answer appears as a
             // streaming row below m3 and not as a message.
             auto assistant = std::make_shared<ScreenshotAssistant>();
             assistant->messages = {
                 message(QStringLiteral("m1"), MessageRole::user,
                         QStringLiteral("Add a login form with e-mail and password to the start page.")),
                 message(QStringLiteral("m2"), MessageRole::assistant,
                         QStringLiteral("I added LoginForm in lib/login_form.dart: two fields with validation, a "
                                        "\"Sign in\" button that stays disabled until both are filled, and an error "
                                        "line under the button. The start page now shows it centred.")),
                 message(QStringLiteral("m3"), MessageRole::user, QStringLiteral("Remember the e-mail for next time.")),
             };
             assistant->streaming = true;
             assistant->streamText = QStringLiteral("Storing the last e-mail in the local settings…");
             return panelPage(*controllers, *fileDiffs, assistant);
         }},
        // One turn of the assistant as the application's rows show it.
        {QStringLiteral("ai-panel-turn-streaming"),
         [controllers, fileDiffs](QMainWindow*) -> QWidget* {
             // The command is still running, so its block has no output, and the stream text ends
             // with it.
             return new PanelPage(*controllers, *fileDiffs, turnAssistant({}, true), turnWork(QStringLiteral("running"), QString()),
                                  QStringLiteral("Running a command\u2026"));
         }},
        {QStringLiteral("ai-panel-turn-question"),
         [controllers, fileDiffs](QMainWindow*) -> QWidget* {
             // The command has finished and the question block comes last in the stream. No status
             // label is passed, so the turn reports none.
             return new PanelPage(*controllers, *fileDiffs, turnAssistant({}, true),
                                  turnWork(QStringLiteral("success"), QStringLiteral("checked-42\nexit code: 0\n")) +
                                      turnQuestion);
         }},
        // A reply written as plain prose, its words still arriving.
        {QStringLiteral("ai-panel-turn-plain-streaming"),
         [controllers, fileDiffs](QMainWindow*) -> QWidget* {
             // The prose follows the work blocks in the same stream and breaks off in the middle
             // of a sentence, with its Markdown already complete up to there.
             return new PanelPage(*controllers, *fileDiffs, turnAssistant({}, true),
                                  turnWork(QStringLiteral("success"), QStringLiteral("checked-42\nexit code: 0\n")) +
                                      QStringLiteral("\nThe road is now **2**: the page reads it from its first line, "
                                                     "and the check printed `checked-42`.\n\nReload the preview to"),
                                  QStringLiteral("Writing the answer\u2026"));
         }},
        {QStringLiteral("ai-panel-turn-answer"),
         [controllers, fileDiffs](QMainWindow*) -> QWidget* {
             // A finished reply holds the same blocks as the stream, here as the content of a
             // stored message.
             const QString reply =
                 turnWork(QStringLiteral("success"), QStringLiteral("checked-42\nexit code: 0\n")) + turnAnswer;
             // The assistant is not streaming and the stream text is empty: the whole turn comes
             // from message a1.
             return new PanelPage(*controllers, *fileDiffs, turnAssistant({message(QStringLiteral("a1"), MessageRole::assistant, reply)}, false),
                                  QString());
         }},
    };
}
