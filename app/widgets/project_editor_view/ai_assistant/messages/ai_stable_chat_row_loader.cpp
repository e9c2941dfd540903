/*
 * Sets the spinner's size, stroke and colour once, at construction.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_stable_chat_row_loader.h"

#include "infra/theme_helper/theme_helper.h"

AiStableChatRowLoader::AiStableChatRowLoader(QWidget* parent) : OrvaneSpinner(14, parent)
{
    setStroke(1.6, 1);
    QColor color = ThemeHelper::textSecondary.toQColor();
    // Replaces the theme colour's own alpha, not scales it.
    color.setAlphaF(0.65f);
    setColor(color);
}
