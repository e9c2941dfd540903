#pragma once
// The feedback row under the newest good answer: "Was this helpful?" with a
// like and a dislike. A choice opens a one-line comment (optional) with
// "Send"; a sent feedback thanks the user, a refusal shows its text. The
// row shows nothing without a host or while the host offers no feedback.

#include <QWidget>

class AiResponseFeedbackHost;
class AiMessageActionButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class AiResponseFeedbackWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QString prompt = QStringLiteral("Was this helpful?");
    static inline const QString thanks = QStringLiteral("Thanks for your feedback");

    AiResponseFeedbackWidget(AiResponseFeedbackHost* host, const QString& messageId, QWidget* parent = nullptr);

    QString messageId() const { return m_messageId; }
    // The choice the comment line belongs to: none before a choice.
    std::optional<bool> chosenLike() const { return m_liked; }
    void choose(bool liked);
    void send();
    QString noteText() const;

private:
    void refresh();
    void buildChoices();

    AiResponseFeedbackHost* m_host;
    QString m_messageId;
    std::optional<bool> m_liked;
    bool m_sending = false;
    bool m_sent = false;
    QVBoxLayout* m_column = nullptr;
    QLabel* m_prompt = nullptr;
    AiMessageActionButton* m_like = nullptr;
    AiMessageActionButton* m_dislike = nullptr;
    QWidget* m_commentRow = nullptr;
    QLineEdit* m_comment = nullptr;
    QPushButton* m_send = nullptr;
    QLabel* m_note = nullptr;
};
