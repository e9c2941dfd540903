#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_screenshots.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_row_factory_least.h"

#include <QHBoxLayout>

namespace {

// An assistant with one open chat and fixed messages; nothing is sent.
class ScreenshotAssistant final : public AiAssistantPanelAssistant,
                                  public AiAssistantPanelWorkspace,
                                  public AiAssistantPanelNotices {
public:
    QList<MessageModel> messages;
    bool streaming = false;
    QString streamText;

    bool hasOpenChatTab() const override { return true; }
    std::optional<QString> selectedChatId() const override { return QStringLiteral("chat-1"); }
    QString selectedChatTitle() const override { return QStringLiteral("Login form"); }
    QList<MessageModel> displayMessages() const override { return messages; }
    bool isHiddenDeliveryErrorAssistantMessage(const MessageModel&) const override { return false; }
    bool isLoadingMessages() const override { return false; }
    bool isLoadingFiles() const override { return false; }
    bool isChatsLoading() const override { return false; }
    bool isSelectedChatDraft() const override { return messages.isEmpty(); }
    bool isSelectedChatRestorePending() const override { return false; }
    bool isTranscriptAutoScrollSuppressed() const override { return false; }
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
    int composerFocusRequest() const override { return 0; }
    void repairStashedComposerPrompt(const QString&, const QString&) override {}
    QCoro::Task<std::optional<QString>> sendPrompt(QString) override { co_return std::nullopt; }
    bool enqueuePrompt(const QString&) override { return true; }
    QCoro::Task<std::optional<QString>> createChat() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickAndAttachFiles() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> attachDroppedPaths(QStringList) override { co_return std::nullopt; }
    bool isStreaming() const override { return streaming; }
    QCoro::Task<OptimizationPreflight> preflightPromptOptimization(QString) override { co_return {}; }
    QCoro::Task<std::optional<QString>> regeneratePromptWithAi() override { co_return std::nullopt; }
    QCoro::Task<bool> confirmPromptOptimization(QString) override { co_return false; }
    std::optional<QString> sendBlockReason() const override { return std::nullopt; }
    void showNotice(const QString&) override {}
    void showComposerNotice(const QString&) override {}
};

MessageModel message(const QString& id, MessageRole role, const QString& text)
{
    MessageModel m;
    m.uid = id;
    m.chatId = QStringLiteral("chat-1");
    m.role = role;
    m.content = text;
    return m;
}

// A page holding the panel and its fakes; the panel goes before the fakes.
class PanelPage final : public QWidget {
public:
    explicit PanelPage(std::shared_ptr<ScreenshotAssistant> assistant)
        : m_assistant(std::move(assistant))
        , m_rows([assistant = m_assistant.get()] { return assistant->streamText; })
    {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, ThemeHelper::panel.toQColor());
        setPalette(palette);
        // The editor's place on the left, the panel as wide as the side zone.
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 6, 6, 6);
        layout->setSpacing(6);
        auto* editor = new QWidget(this);
        editor->setAutoFillBackground(true);
        QPalette editorPalette = editor->palette();
        editorPalette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
        editor->setPalette(editorPalette);
        layout->addWidget(editor, 1);
        m_panel = new AiAssistantPanelWidget(*m_assistant, *m_assistant, *m_assistant, m_rows, this);
        m_panel->setFixedWidth(420);
        layout->addWidget(m_panel);
    }
    ~PanelPage() override { delete m_panel; }

private:
    std::shared_ptr<ScreenshotAssistant> m_assistant;
    AiMessageRowFactoryLeast m_rows;
    AiAssistantPanelWidget* m_panel = nullptr;
};

QWidget* panelPage(std::shared_ptr<ScreenshotAssistant> assistant)
{
    return new PanelPage(std::move(assistant));
}

} // namespace

ScreenshotViews aiAssistantPanelScreenshotViews()
{
    return {
        {QStringLiteral("ai-panel-empty"),
         [](QMainWindow*) -> QWidget* { return panelPage(std::make_shared<ScreenshotAssistant>()); }},
        {QStringLiteral("ai-panel-messages"),
         [](QMainWindow*) -> QWidget* {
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
             return panelPage(assistant);
         }},
    };
}
