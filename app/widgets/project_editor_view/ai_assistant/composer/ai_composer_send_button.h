#pragma once
// The composer's send button, a filled circle of 32 px whose icon and tooltip
// tell what a submit does: send, queue behind the running turn, or save the
// edit of a queued prompt. The rules are plain functions of its inputs.

#include <QString>
#include <QWidget>

#include <optional>

struct AiComposerSendButtonInputs {
    bool canQueue = false;
    bool queuePending = false;
    bool editingQueued = false;
    int queuedCount = 0;
    bool optimising = false;
    std::optional<QString> sendBlockReason;
    // Trimmed text, pending attachments or context chips.
    bool hasContent = false;

    bool operator==(const AiComposerSendButtonInputs&) const = default;
};

namespace AiComposerSendButtonRules {
// A blank reason blocks nothing.
bool isBlocked(const AiComposerSendButtonInputs& inputs);
bool isEnabled(const AiComposerSendButtonInputs& inputs);
// "check" while editing a queued prompt, "queue" while a submit queues, else "arrow_upward".
QString iconName(const AiComposerSendButtonInputs& inputs);
QString tooltip(const AiComposerSendButtonInputs& inputs);
} // namespace AiComposerSendButtonRules

class AiAssistantComposerSendButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 32;
    static constexpr double iconSize = 18.0;

    explicit AiAssistantComposerSendButton(QWidget* parent = nullptr);

    void setInputs(const AiComposerSendButtonInputs& inputs);
    const AiComposerSendButtonInputs& inputs() const { return m_inputs; }
    // The widget stays enabled while the button is not, so its tooltip still shows.
    bool isSendEnabled() const { return AiComposerSendButtonRules::isEnabled(m_inputs); }
    QString iconName() const { return AiComposerSendButtonRules::iconName(m_inputs); }

    QSize sizeHint() const override { return {side, side}; }

Q_SIGNALS:
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AiComposerSendButtonInputs m_inputs;
};
