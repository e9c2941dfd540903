#pragma once
// Stand-in for the feedback row under an answer until the feedback piece
// lands: it takes the message id and shows nothing.

#include <QWidget>

class AiResponseFeedbackWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiResponseFeedbackWidget(const QString& messageId, QWidget* parent = nullptr);

    QString messageId() const { return m_messageId; }

private:
    QString m_messageId;
};
