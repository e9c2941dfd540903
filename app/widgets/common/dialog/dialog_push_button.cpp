/*
 * Builds a push button and gives it its name, focus behaviour and cursor before the theme applies
 * the style; with a null `parent` the caller owns it.
 */
#include "widgets/common/dialog/dialog_push_button.h"

#include "widgets/common/ui_utils/theme/orvane_application_theme.h"

#include <QPushButton>

QPushButton* dialogPushButton(const QString& text, const QString& objectName, const ButtonStyle& style, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    OrvaneApplicationTheme::setButtonStyle(button, style);
    return button;
}
