#pragma once
// Stand-in for the chat header until it lands: the selected chat's title (or
// the panel's name) and a "+" that starts a new conversation.

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

class AiChatHeaderLeast : public QWidget {
    Q_OBJECT
public:
    explicit AiChatHeaderLeast(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QToolButton* newChatButton() const { return m_newChat; }

Q_SIGNALS:
    void newChatRequested();

private:
    QLabel* m_title;
    QToolButton* m_newChat;
};
