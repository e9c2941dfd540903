#pragma once
// The strip of open chat tabs at the top of the assistant panel. It shows the
// controller's tab entries in order, minus the tabs whose close is under
// way; a tap selects, a double tap selects and opens the inline rename, the
// close button closes (asking first when the chat's agent edits wait in its
// worktree), a drag reorders. With no tab it reads "No open conversations".
//
// Its own state is only presentation: the tab being renamed and the ids
// whose close is awaited (hidden, and a second close of one is ignored).
// A rename commits trimmed, non-blank text that differs from the chat's
// stored title; anything else changes nothing.
//
// After the selection or the number of tabs changes it brings the selected
// tab into view on the next turn (over 200 ms, at once when tabs went away),
// and back to 0 when every tab fits.

#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"

#include <QPointer>
#include <QSet>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class AiChatHeaderSource;
class AiChatWorktreeFlow;
class IdeReorderableHorizontalStrip;
class OrvaneInlineRenameField;
class QLabel;
class QToolButton;

// The busy ring or the done check of a chat (nothing for neither).
QWidget* aiChatSessionStatusIcon(bool busy, bool done);

class AiChatTabWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 36;
    static constexpr int maxTitleWidth = 120;
    static inline const QString closeTooltip = QStringLiteral("Close conversation");

    struct Inputs {
        AiChatTabStripEntry entry;
        bool selected = false;
        bool renaming = false;
        QString renameText; // the stored title, given to the rename field
    };
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void tabTapped(const QString& chatId) = 0;
        virtual void tabDoubleTapped(const QString& chatId) = 0;
        virtual void tabCloseRequested(const QString& chatId) = 0;
        virtual void renameCommitted(const QString& chatId, const QString& text) = 0;
        virtual void renameCancelled() = 0;
    };

    AiChatTabWidget(const Inputs& inputs, Listener& listener, QWidget* parent = nullptr);

    const QString& chatId() const { return m_inputs.entry.id; }
    bool isSelected() const { return m_inputs.selected; }
    QToolButton* closeButton() const { return m_close; }
    OrvaneInlineRenameField* renameField() const { return m_rename; }
    QLabel* titleLabel() const { return m_title; }
    // What leads the title: "busy", "done", "isolated" or "".
    QString leadingMark() const;
    QSize sizeHint() const override { return {QWidget::sizeHint().width(), height}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Inputs m_inputs;
    Listener& m_listener;
    bool m_hovered = false;
    QLabel* m_title = nullptr;
    OrvaneInlineRenameField* m_rename = nullptr;
    QToolButton* m_close = nullptr;
};

class AiChatTabStripWidget : public QWidget, private AiChatTabWidget::Listener {
    Q_OBJECT
public:
    static inline const QString emptyText = QStringLiteral("No open conversations");
    static constexpr int revealDurationMs = 200;
    static constexpr double revealInset = 6.0;

    AiChatTabStripWidget(AiChatHeaderSource& source, AiChatWorktreeFlow& worktrees, QWidget* parent = nullptr);
    ~AiChatTabStripWidget() override;

    // The tabs shown, in order (the entries minus those closing).
    QList<AiChatTabWidget*> tabs() const;
    AiChatTabWidget* tabFor(const QString& chatId) const;
    QLabel* emptyLabel() const { return m_empty; }
    IdeReorderableHorizontalStrip* strip() const { return m_strip; }
    const std::optional<QString>& renamingChatId() const { return m_renamingId; }
    const QSet<QString>& closingIds() const { return m_closingIds; }
    // The animation bringing the selected tab into view; null when none runs.
    QVariantAnimation* revealAnimation() const { return m_reveal; }

    // The strip's operations, also run by its tabs.
    void handleTabTap(const QString& chatId);
    void startRename(const QString& chatId);
    void commitRename(const QString& chatId, const QString& text);
    void cancelRename();
    // Commits the open rename with the field's text.
    void finishRename();
    void handleClose(const QString& chatId);

private:
    void tabTapped(const QString& chatId) override { handleTabTap(chatId); }
    void tabDoubleTapped(const QString& chatId) override { startRename(chatId); }
    void tabCloseRequested(const QString& chatId) override { handleClose(chatId); }
    void renameCommitted(const QString& chatId, const QString& text) override { commitRename(chatId, text); }
    void renameCancelled() override { cancelRename(); }

    void onSourceChanged();
    // Tabs are rebuilt on the next turn: the change may come from inside a
    // tab's own event (its close button, its rename field).
    void scheduleRebuild();
    void rebuild();
    void scrollSelectedTabIntoView(bool animate);
    bool tabNeedsScrollToReveal(const QWidget* tab) const;
    void snapScrollToValidExtent();

    AiChatHeaderSource& m_source;
    AiChatWorktreeFlow& m_worktrees;
    QList<AiChatTabStripEntry> m_entries;
    std::optional<QString> m_selectedId;
    std::optional<QString> m_renamingId;
    QSet<QString> m_closingIds;
    IdeReorderableHorizontalStrip* m_strip;
    QLabel* m_empty;
    QPointer<QVariantAnimation> m_reveal;
    bool m_rebuildPending = false;
};
