#pragma once
// The row under an answer: copy, include or exclude from the AI context,
// fork the chat, and the local time; or, when the turn failed, its
// recovery choices and the time. Copy and fork confirm a success for
// 1400 ms on the application clock ("Copied", "Forked").

#include "widgets/project_editor_view/ai_assistant/messages/ai_interrupted_turn_recovery.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class AiChatMessageActionsHost;
class AiMessageGlyph;
class AiWorkLogText;

// A 14-px icon in a rounded box with a tooltip; bright when hovered, or in
// the accent colour when one is given.
class AiMessageActionButton : public QWidget {
    Q_OBJECT
public:
    AiMessageActionButton(const QString& label, const QString& icon, std::function<void()> onTap,
                          std::optional<QColor> accent = std::nullopt, QWidget* parent = nullptr);

    void setForm(const QString& label, const QString& icon, std::optional<QColor> accent);
    QString label() const { return toolTip(); }
    QString iconName() const;
    void tap();

protected:
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColours();

    AiMessageGlyph* m_glyph = nullptr;
    std::function<void()> m_onTap;
    std::optional<QColor> m_accent;
    bool m_hovered = false;
    // The hover tint, 0 to 1, eased over 120 ms.
    double m_tint = 0;
    class QVariantAnimation* m_tintAnimation = nullptr;
};

// "Copy response": the answer's copyable text to the clipboard, then "Copied".
class AiCopyResponseButton : public AiMessageActionButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds confirmation{1400};

    AiCopyResponseButton(QString content, QWidget* parent = nullptr);
    bool isDone() const { return m_done; }

private:
    void copy();

    QString m_content;
    bool m_done = false;
};

// "Fork chat from here": a new chat from this answer, then "Forked".
class AiForkChatButton : public AiMessageActionButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds confirmation{1400};

    AiForkChatButton(AiChatMessageActionsHost& host, QString messageId, QWidget* parent = nullptr);
    bool isDone() const { return m_done; }

private:
    void fork();
    void showDone(bool done);

    AiChatMessageActionsHost& m_host;
    QString m_messageId;
    bool m_done = false;
};

// The message's local date and time, muted and right-aligned; nothing at
// or before the epoch.
class AiMessageLocalTimestamp : public QWidget {
    Q_OBJECT
public:
    explicit AiMessageLocalTimestamp(const QDateTime& createdAt, QWidget* parent = nullptr);
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The failure text of a failed turn and its choices: retry (or resume),
// "Edit message", "Delete message".
class AiInterruptedTurnRecoveryInlineRow : public QWidget {
    Q_OBJECT
public:
    explicit AiInterruptedTurnRecoveryInlineRow(const AiInterruptedTurnRecovery& recovery, QWidget* parent = nullptr);

    QString failureText() const;
    bool isFailureRed() const { return m_red; }
    QString statusIconName() const;
    QList<AiMessageActionButton*> buttons() const;

private:
    AiMessageGlyph* m_icon = nullptr;
    AiWorkLogText* m_text = nullptr;
    bool m_red = false;
};

// The recovery operations of a user message: each runs its operation on the
// host and shows a refusal in a snack bar while the row still stands.
namespace AiInterruptedTurnRecoveryActions {
void retry(QWidget* context, AiChatMessageActionsHost& host, const QString& userMessageId);
void edit(QWidget* context, AiChatMessageActionsHost& host, const QString& userMessageId);
void remove(QWidget* context, AiChatMessageActionsHost& host, const QString& userMessageId);
} // namespace AiInterruptedTurnRecoveryActions

class AiAssistantMessageActions : public QWidget {
    Q_OBJECT
public:
    AiAssistantMessageActions(AiChatMessageActionsHost& host, const QString& messageId, const QString& content,
                              const QDateTime& createdAt, bool excludedFromContext,
                              std::function<void()> onToggleContext,
                              const std::optional<AiInterruptedTurnRecovery>& recovery, QWidget* parent = nullptr);

    AiCopyResponseButton* copyButton() const { return m_copy; }
    AiMessageActionButton* contextButton() const { return m_context; }
    AiForkChatButton* forkButton() const { return m_fork; }
    AiInterruptedTurnRecoveryInlineRow* recoveryRow() const { return m_recovery; }
    AiMessageLocalTimestamp* timestamp() const { return m_time; }

private:
    AiCopyResponseButton* m_copy = nullptr;
    AiMessageActionButton* m_context = nullptr;
    AiForkChatButton* m_fork = nullptr;
    AiInterruptedTurnRecoveryInlineRow* m_recovery = nullptr;
    AiMessageLocalTimestamp* m_time = nullptr;
};
