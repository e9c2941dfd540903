/*
 * An empty row, fixed at zero height, that only keeps its message id.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_response_feedback_least.h"

AiResponseFeedbackWidget::AiResponseFeedbackWidget(const QString& messageId, QWidget* parent)
    : QWidget(parent), m_messageId(messageId)
{
    setFixedHeight(0);
}
