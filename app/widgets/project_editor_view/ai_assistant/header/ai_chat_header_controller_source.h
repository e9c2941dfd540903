#pragma once
// The chat header's view of the assistant (its chats' face, ai_assistant_faces.h), the IDE settings (which
// side the panel sits on) and the IDE session (hiding the panel). `changed`
// follows all three. Rename, pin, favourite and delete go through the
// controller's least chat edits until it offers its own.

#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_source.h"

class AiAssistantChatsFace;
class ControllerIdeSession;
class ControllerIdeSettings;

class AiChatHeaderControllerSource final : public AiChatHeaderSource {
    Q_OBJECT
public:
    AiChatHeaderControllerSource(AiAssistantChatsFace& assistant, ControllerIdeSettings& settings,
                                 ControllerIdeSession& session, QObject* parent = nullptr);

    bool isChatsLoading() const override;
    std::optional<QString> selectedChatId() const override;
    QList<AiChatTabStripEntry> chatTabStripEntries() const override;
    std::optional<QString> chatTitle(const QString& chatId) const override;
    bool aiPanelOnLeft() const override;
    void createChat() override;
    void selectChat(const QString& chatId) override;
    QCoro::Task<void> renameChat(QString chatId, QString title) override;
    void reorderOpenChatTabs(int from, int to) override;
    void closeChatTab(const QString& chatId) override;
    void toggleAiPanelCollapsed() override;
    std::optional<QString> agentModeNotice() const override;

    QList<ChatSessionModel> chatHistorySessions() const override;
    bool isChatSessionBusy(const QString& chatId) const override;
    void toggleChatPinned(const QString& chatId) override;
    void toggleChatFavorite(const QString& chatId) override;
    QCoro::Task<void> deleteChat(QString chatId) override;

private:
    AiAssistantChatsFace& m_assistant;
    ControllerIdeSettings& m_settings;
    ControllerIdeSession& m_session;
};
