/*
 * Walks up from the widget that changed, itself included, and tells only the nearest enclosing
 * message list; outside such a list nothing happens.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_user_layout_change.h"

#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_list_widget.h"

namespace AiChatUserLayoutChange {

void notify(QWidget* from)
{
    for (QWidget* up = from; up; up = up->parentWidget()) {
        if (auto* list = qobject_cast<AiChatMessageListWidget*>(up)) {
            list->noteUserLayoutChange();
            return;
        }
    }
}

} // namespace AiChatUserLayoutChange
