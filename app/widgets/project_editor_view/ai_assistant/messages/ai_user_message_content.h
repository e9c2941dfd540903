#pragma once
// The user's message in the chat. Three layouts:
//   an answer to the agent's questions: "Your answer", then each question
//     in muted text over a bubble with its answer (every pair of the
//     message, not only the first question and the last answer);
//   a message that is only a Mermaid diagram: the diagrams, no bubble;
//   any other message: the attachment chips, the bubble with the text.
// A failed answer to the message adds its border (plain when recoverable,
// red otherwise) and the recovery row.

#include "model/message/message_attachment_model.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_interrupted_turn_recovery.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AiComposerChipPillWidget;
class AiInterruptedTurnRecoveryInlineRow;
class AiMermaidDiagramOpener;

struct AiUserMessageContentInputs {
    QString content;
    QList<MessageAttachmentModel> attachments;
    bool failed = false;
    std::optional<QString> failureText;
    bool recoverable = false;
    std::optional<AiInterruptedTurnRecovery> recovery;
    // Opens a tapped diagram (none: taps open nothing); outlives the view.
    AiMermaidDiagramOpener* diagrams = nullptr;
};

class AiUserMessageBubble;

class AiUserMessageContent : public QWidget {
    Q_OBJECT
public:
    enum class Layout { answer, diagrams, plain };
    enum class Border { none, plain, failureRed };

    explicit AiUserMessageContent(const AiUserMessageContentInputs& inputs, QWidget* parent = nullptr);

    Layout layoutKind() const { return m_layout; }
    // The question texts and the bubble texts, top to bottom.
    QStringList questionTexts() const { return m_questions; }
    QStringList bubbleTexts() const;
    Border bubbleBorder() const { return m_border; }
    int diagramCount() const { return m_diagrams; }
    QList<AiComposerChipPillWidget*> chips() const;
    AiInterruptedTurnRecoveryInlineRow* recoveryRow() const { return m_recovery; }

private:
    void buildAnswer(const QString& content);
    void buildPlain(const QString& text, const QList<MessageAttachmentModel>& attachments);
    AiUserMessageBubble* addBubble(const std::function<QWidget*(QWidget* bubble)>& makeContent, double radius);
    void addRecovery(const AiUserMessageContentInputs& inputs);

    Layout m_layout = Layout::plain;
    Border m_border = Border::none;
    QStringList m_questions;
    QList<AiUserMessageBubble*> m_bubbles;
    int m_diagrams = 0;
    AiInterruptedTurnRecoveryInlineRow* m_recovery = nullptr;
    class QVBoxLayout* m_column;
};

class AiUserMessageBubble : public QWidget {
    Q_OBJECT
public:
    // The content is made in the bubble: moved into it later, a text edit
    // would be styled and polished a second time.
    AiUserMessageBubble(const std::function<QWidget*(QWidget* bubble)>& makeContent, double radius,
                        AiUserMessageContent::Border border, QWidget* parent = nullptr);
    QString text() const;

protected:
    void paintEvent(class QPaintEvent* event) override;

private:
    QWidget* m_content;
    double m_radius;
    AiUserMessageContent::Border m_border;
};
