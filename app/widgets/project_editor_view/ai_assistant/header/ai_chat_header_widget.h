#pragma once
// The top of the assistant panel: a 36-px row with the tab strip, the
// new-chat and history buttons and the button that hides the panel (first
// when the panel sits left of the editor, last otherwise), a divider, the
// banner of a selected chat whose agent edits wait in its worktree, and the
// usage chip row the panel places under it.
//
// While chats load, the new-chat button shows a progress ring and does
// nothing. The header keeps no chat state: it reads the source again on each
// change and rebuilds only the parts whose values changed.

#include "widgets/common/dialog/orvane_modal_route.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AiChatHeaderSource;
class AiChatTabStripWidget;
class AiChatWorktreeFlow;
class IdePanelHeaderIconButton;
class QHBoxLayout;
class QVBoxLayout;

class AiChatHeaderWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 36;
    static inline const QString newChatTooltip = QStringLiteral("New conversation");
    static inline const QString loadingTooltip = QStringLiteral("Loading conversations");
    static inline const QString historyTooltip = QStringLiteral("Conversation history");
    static inline const QString hideTooltip = QStringLiteral("Hide AI assistant");
    static inline const QString bannerText = QStringLiteral("Isolated agent edits ready to apply");

    AiChatHeaderWidget(AiChatHeaderSource& source, AiChatWorktreeFlow& worktrees, QWidget* parent = nullptr);
    ~AiChatHeaderWidget() override;

    // The usage chip row, placed under the banner (owned by the header).
    void setUsageChipRow(QWidget* row);

    AiChatTabStripWidget* tabStrip() const { return m_tabs; }
    IdePanelHeaderIconButton* newChatButton() const { return m_newChat; }
    IdePanelHeaderIconButton* historyButton() const { return m_history; }
    IdePanelHeaderIconButton* hideButton() const { return m_hide; }
    QWidget* worktreeBanner() const { return m_banner; }
    // The history menu while it is open, else null.
    OrvaneModalRoute* historyMenu() const { return m_historyRoute && m_historyRoute->isOpen() ? m_historyRoute : nullptr; }
    void openHistoryMenu();

private:
    void onSourceChanged();
    void applyLoading(bool loading);
    void placeHideButton(bool onLeft);
    void updateBanner();

    AiChatHeaderSource& m_source;
    AiChatWorktreeFlow& m_worktrees;
    QHBoxLayout* m_row;
    QVBoxLayout* m_column;
    AiChatTabStripWidget* m_tabs;
    IdePanelHeaderIconButton* m_newChat;
    IdePanelHeaderIconButton* m_history;
    IdePanelHeaderIconButton* m_hide = nullptr;
    QWidget* m_leading;
    QWidget* m_trailing;
    QWidget* m_banner = nullptr;
    std::optional<QString> m_bannerChatId;
    QWidget* m_usageRow = nullptr;
    QPointer<OrvaneModalRoute> m_historyRoute;
    std::optional<bool> m_loading;
    std::optional<bool> m_onLeft;
};
