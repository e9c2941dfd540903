/*
 * Builds the theme's font without letter spacing; a size of 7.5 becomes 9.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_text_style.h"

#include "infra/theme_helper/theme_helper.h"

#include <QtGlobal>

QFont aiComposerFont(double size, int weight)
{
    return ThemeHelper::font(TextStyleSpec{qMax(9.0, size), weight, std::nullopt, 0.0});
}
