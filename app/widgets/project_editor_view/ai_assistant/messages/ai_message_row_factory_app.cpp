/*
 * Makes the transcript's rows over one set of message services and one running turn, and brings
 * them up to date in place. A stored message's new state is pushed into its row, while the
 * streaming row holds the turn itself and is only asked to redraw. Preparing a message starts its
 * parse in the cache the rows share, so it helps when it comes before the making of the row but is
 * not required. Both kinds of row pass a change of layout by the user on through
 * AiChatUserLayoutChange.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_row_factory_app.h"

#include "services/ai/display/ai_message_display_cache.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_host.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_row_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_user_layout_change.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_content_views.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services_of_assistant.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_streaming_turn_source.h"

AiMessageRowFactoryOfApplication::AiMessageRowFactoryOfApplication(const AiMessageViewServicesOfAssistant& assistant)
    : AiMessageRowFactoryOfApplication(assistant.services(), assistant.turn())
{
}

AiMessageRowFactoryOfApplication::AiMessageRowFactoryOfApplication(AiMessageViewServices services,
                                                                   AiStreamingTurnSource& turn)
    : m_services(services), m_turn(turn)
{
}

QWidget* AiMessageRowFactoryOfApplication::createMessageRow(const MessageModel& message)
{
    // Made without a parent: the caller places the row and has to delete it.
    auto* row = new AiChatMessageRowWidget(m_services, message);
    // The row is sender and context at once, so the connection ends with it and the captured raw
    // pointer cannot dangle.
    QObject::connect(row, &AiChatMessageRowWidget::userLayoutChanged, row,
                     [row] { AiChatUserLayoutChange::notify(row); });
    return row;
}

void AiMessageRowFactoryOfApplication::updateMessageRow(QWidget* row, const MessageModel& message)
{
    // A null row or one of another type, such as the streaming row, fails the cast and is left as
    // it is.
    if (auto* messageRow = qobject_cast<AiChatMessageRowWidget*>(row))
        messageRow->updateMessage(message);
}

void AiMessageRowFactoryOfApplication::prepareMessageRow(const MessageModel& message)
{
    if (message.role == MessageRole::user)
        return;
    // The request the row's own content view makes (same message, text and
    // baselines), so the row finds the parse cached or joins it.
    const FileBaselines baselines = m_services.display.fileBaselinesForDisplayCache(message);
    m_services.cache.prefetch(baselines, baselines, message.uid, m_services.display.selectedProjectTypeId(),
                              message.content);
}

QWidget* AiMessageRowFactoryOfApplication::createStreamingRow()
{
    auto* row = new AiStreamingMessageContentWidget(m_services, m_turn);
    QObject::connect(row, &AiStreamingMessageContentWidget::userLayoutChanged, row,
                     [row] { AiChatUserLayoutChange::notify(row); });
    return row;
}

void AiMessageRowFactoryOfApplication::updateStreamingRow(QWidget* row)
{
    // The row follows the turn's own change signals; a change of the visible
    // streaming message only needs a redraw.
    if (auto* streaming = qobject_cast<AiStreamingMessageContentWidget*>(row))
        streaming->redraw();
}
