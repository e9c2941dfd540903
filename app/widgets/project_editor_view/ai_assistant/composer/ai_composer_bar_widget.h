#pragma once
// The input area at the bottom of the assistant panel, top to bottom: a thin
// rounded divider, the prompt queue, the composer toolbar (the panel hands
// it in) and an 8-px gap, the "/" and "@" menu while a trigger is active with
// an 8-px gap, and the composer box: context chips, the multi-line field and
// the button row (attach, stop while the turn is busy, optimise, send).
//
// The bar owns only the menu's state and its keys, file drops onto the box
// and the box's look by state. Everything else is read from the assistant
// after each of its changes; sending, optimising, attaching and dropping are
// the panel's operations, asked for through the signals below.
//
// Typing reports each edit to the assistant (without a notification) and
// rebuilds nothing but the send button and, when the trigger under the caret
// changes, the menu. A chat switch puts the incoming chat's text into the
// field without reporting it back; an edit the assistant ignored because a
// switch was still under way is reported again once the switch is over.

#include "infra/theme_helper/palette_color.h"
#include "services/ai/context/ai_composer_context_chip.h"
#include "services/ai/composer/ai_composer_slash_trigger.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_assistant.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AiAssistantComposerSendButton;
class AiComposerBox;
class AiComposerContextChipsRowWidget;
class AiComposerMentionField;
class AiComposerSlashMenuWidget;
class AiComposerStopButton;
class AiPromptQueueWidget;
class OrvaneTextField;
class QLabel;
class QPlainTextEdit;
class QHBoxLayout;
class QVBoxLayout;

// The border and fill of the composer box.
struct AiComposerBoxLook {
    PaletteColor border;
    PaletteColor fill;
    bool operator==(const AiComposerBoxLook&) const = default;
};

namespace AiComposerBarRules {
// First that applies: dragging, field focused, hovering, otherwise.
AiComposerBoxLook boxLook(bool dragging, bool focused, bool hovering);
// The field's hint; each per-mode hint ends in a line break and "(@ or / for context)".
QString hint(bool dragging, const AiComposerBarInputs& inputs);
} // namespace AiComposerBarRules

class AiAssistantComposerBarWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxRadius = 12;
    static constexpr int lookAnimationMs = 140;

    AiAssistantComposerBarWidget(AiComposerBarAssistant& assistant, AiPromptQueueAssistant& queue,
                                 QWidget* parent = nullptr);
    ~AiAssistantComposerBarWidget() override;

    // The composer toolbar, placed above the menu (owned by the bar from then on).
    void setToolbar(QWidget* toolbar);
    // Gives the composer field focus (the panel's Command+I).
    void focusPromptField();
    // Reads the assistant again (also after every change it reports).
    void refresh();
    // The menu's reports: the list it shows (a list with other ids replaces
    // the bar's, keeping the selection within it) and a row it highlighted.
    void menuItemsChanged(const QList<AiComposerSlashItem>& items);
    void menuSelectedIndexChanged(int index);

    // The kit's multi-line field (1 to 15 lines, Enter submits, Shift+Enter breaks the line).
    OrvaneTextField* promptField() const { return m_field; }
    QPlainTextEdit* promptEditor() const { return m_editor; }
    AiAssistantComposerSendButton* sendButton() const { return m_send; }
    AiComposerStopButton* stopButton() const { return m_stop; }
    QWidget* attachButton() const { return m_attach; }
    QWidget* optimizeButton() const;
    AiPromptQueueWidget* queueWidget() const { return m_queue; }
    AiComposerSlashMenuWidget* slashMenu() const { return m_menu; }
    AiComposerContextChipsRowWidget* chipsRow() const { return m_chips; }
    // The line under the chips that says where pending media are copied.
    QLabel* attachmentNote() const { return m_attachmentNote; }
    // The field's mention tokens: their edit rules and pills.
    AiComposerMentionField* mentionField() const { return m_mentions; }
    QWidget* composerBox() const;

    // The menu's state.
    const std::optional<AiComposerSlashTrigger>& activeTrigger() const { return m_trigger; }
    int selectedIndex() const { return m_selectedIndex; }
    bool isSlashMenuActive() const;
    bool isSlashMenuShown() const;
    bool isDragging() const { return m_dragging; }
    AiComposerBoxLook boxLook() const;

Q_SIGNALS:
    // The panel sends, queues or saves the queued-prompt edit, whichever applies.
    void sendRequested();
    void optimizeRequested();
    void attachRequested();
    // File-system paths of the dropped items, in drop order; never empty.
    void filesDropped(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class AiComposerBox;
    // The field's edit: stored in the assistant, then the trigger follows it.
    void handlePromptChanged(const QString& text);
    void reportPromptText(const QString& text);
    void reportAgainAfterChatSwitch();
    void submitPrompt();
    void syncSlashTrigger();
    QList<AiComposerSlashItem> buildSlashItems(const AiComposerSlashTrigger& trigger) const;
    QList<AiComposerSlashItem> keyItems() const;
    bool handleMenuKey(QKeyEvent* event);
    void applySlashItem(const AiComposerSlashItem& item);
    void dismissSlashMenu();
    void clearSlashMenuState();
    void showMenuState();
    void setDragging(bool dragging);
    void handleDrop(const QStringList& paths);
    void updateSendButton();
    void updateLook();
    void watchOutsideTaps(bool on);
    int fieldCaret() const;
    // The text and a collapsed caret, set as the program (no edit report).
    void setFieldText(const QString& text, int caret);

    AiComposerBarAssistant& m_assistant;
    AiComposerBarInputs m_inputs;
    bool m_inputsRead = false;
    QString m_lastAssistantText;

    std::optional<AiComposerSlashTrigger> m_trigger;
    int m_selectedIndex = 0;
    QList<AiComposerSlashItem> m_items;
    std::optional<int> m_dismissedTriggerStart;
    int m_lastCaret = 0;
    QString m_lastText;
    bool m_dragging = false;
    bool m_hovering = false;
    bool m_watchingTaps = false;
    bool m_reportAgainPending = false;
    QPointer<QWidget> m_window;

    QVBoxLayout* m_column;
    AiPromptQueueWidget* m_queue;
    QVBoxLayout* m_toolbarSlot;
    QWidget* m_menuHolder;
    AiComposerSlashMenuWidget* m_menu;
    AiComposerBox* m_box;
    AiComposerContextChipsRowWidget* m_chips;
    QLabel* m_attachmentNote;
    OrvaneTextField* m_field;
    QPlainTextEdit* m_editor;
    AiComposerMentionField* m_mentions;
    QWidget* m_attach;
    AiComposerStopButton* m_stop;
    class AiComposerOptimizeButton* m_optimize;
    AiAssistantComposerSendButton* m_send;
};
