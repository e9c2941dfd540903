#pragma once
// One stored message of the chat shown, as a row of the message list: a
// user message (its bubble, and the recovery choices while its answer
// failed and none follows), or an answer (its cached content with the
// action row, or the recovery choices of its failed turn while the chat has
// no busy turn; nothing while the running turn answers the same message
// again). The row reads its neighbours again on their change notifications
// and rebuilds only when what it shows changed; `update` gives it a newer
// copy of its message in place.

#include "model/message/message_model.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_content_views.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

class AiChatMessageRowWidget : public QWidget {
    Q_OBJECT
public:
    AiChatMessageRowWidget(const AiMessageViewServices& services, const MessageModel& message,
                           QWidget* parent = nullptr);

    void updateMessage(const MessageModel& message);
    const MessageModel& message() const { return m_message; }

    // What the row shows: a user message's content, an answer's cached
    // content, or neither (a superseded answer).
    AiMessageContentWidget* userContent() const { return m_user; }
    AiCachedMessageContentWidget* assistantContent() const { return m_assistant; }

Q_SIGNALS:
    // The user folded or unfolded a work log inside the row.
    void userLayoutChanged();

private:
    void refresh();
    void refreshUser();
    void refreshAssistant();

    AiMessageViewServices m_services;
    MessageModel m_message;
    QVBoxLayout* m_layout;
    QString m_userKey;
    QPointer<AiMessageContentWidget> m_user;
    QPointer<AiCachedMessageContentWidget> m_assistant;
};
