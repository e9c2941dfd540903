#pragma once
// The history menu of the chat header: a popup anchored to the history
// button, 300 px wide and at most 320 high, with the caption
// "Conversations" and one row per stored chat in the history's order
// (pinned first, then the latest last message), or "No conversations yet".
//
// A row opens its chat (the popup closes first, the switch runs on the next
// turn), pins, favourites, renames in place (only a trimmed, non-blank title
// that differs from the chat's is written) and deletes after a confirmation
// (the popup closes before the delete). Rows are kept per chat id, so a row's
// hover and rename survive a re-sort.

#include "model/chat/chat_session_model.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class AiChatHeaderSource;
class OrvaneInlineRenameField;
class OrvaneModalRoute;
class QLabel;
class QToolButton;
class QVBoxLayout;

class AiChatHistoryRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int trailingWidth = 104;

    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void rowSelected(const QString& chatId) = 0;
        virtual void rowTogglePinned(const QString& chatId) = 0;
        virtual void rowToggleFavorite(const QString& chatId) = 0;
        virtual void rowRenamed(const QString& chatId, const QString& title) = 0;
        virtual void rowDeleteRequested(const QString& chatId) = 0;
    };

    AiChatHistoryRow(Listener& listener, QWidget* parent = nullptr);

    void setInputs(const ChatSessionModel& chat, bool selected, bool busy);
    const ChatSessionModel& chat() const { return m_chat; }

    void startRename();
    void cancelRename();
    void commitRename(const QString& text);

    bool isHovered() const { return m_hovered; }
    bool isRenaming() const { return m_renaming; }
    QColor rowBackgroundColor() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* dateLabel() const { return m_date; }
    QWidget* actions() const { return m_actions; }
    // The action icons: "pin", "favorite", "rename", "delete".
    QToolButton* action(const QString& name) const;
    OrvaneInlineRenameField* renameField() const { return m_rename; }
    QString statusMark() const; // "busy" or "done"

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void applyEmphasis();
    void setHovered(bool hovered);

    Listener& m_listener;
    ChatSessionModel m_chat;
    bool m_selected = false;
    bool m_busy = false;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_renaming = false;
    QWidget* m_content = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_date = nullptr;
    QWidget* m_dated = nullptr;
    QWidget* m_actions = nullptr;
    OrvaneInlineRenameField* m_rename = nullptr;
};

class AiChatHistoryMenuWidget : public QWidget, private AiChatHistoryRow::Listener {
    Q_OBJECT
public:
    static constexpr double width = 300;
    static constexpr double maxHeight = 320;
    static constexpr int listMaxHeight = 280;
    static inline const QString caption = QStringLiteral("Conversations");
    static inline const QString emptyText = QStringLiteral("No conversations yet");

    // Opens the menu anchored to `anchor`; null when the anchor is not laid out.
    static OrvaneModalRoute* open(QWidget* anchor, AiChatHeaderSource& source);

    AiChatHistoryMenuWidget(AiChatHeaderSource& source, OrvaneModalRoute* route, QWidget* parent = nullptr);

    // The rows shown, in order.
    QList<AiChatHistoryRow*> rows() const;
    AiChatHistoryRow* rowFor(const QString& chatId) const;
    QLabel* emptyLabel() const { return m_empty; }

private:
    void rowSelected(const QString& chatId) override;
    void rowTogglePinned(const QString& chatId) override;
    void rowToggleFavorite(const QString& chatId) override;
    void rowRenamed(const QString& chatId, const QString& title) override;
    void rowDeleteRequested(const QString& chatId) override;

    void refresh();

    AiChatHeaderSource& m_source;
    QPointer<OrvaneModalRoute> m_route;
    QLabel* m_empty;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QWidget* m_scroll;
    QHash<QString, AiChatHistoryRow*> m_rows;
    QList<AiChatHistoryRow*> m_order;
};
