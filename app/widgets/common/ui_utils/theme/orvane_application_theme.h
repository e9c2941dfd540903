#pragma once
// Puts the theme on the running application and on single widgets.
//
// install() sets the application's style (OrvaneProxyStyle), palette and font
// and starts loading the typefaces without waiting. Widgets then draw from the
// theme: plain push buttons as outlined buttons (the default button as a filled
// one, flat ones as text buttons), line edits as theme fields, scroll bars as
// thin transient thumbs, and every scroll area gets the scroll behaviour of its
// subtree (OrvaneScrollConfiguration).
//
// A button or field that wants a particular factory's look carries it:
//   OrvaneApplicationTheme::setButtonStyle(button, ThemeHelper::orvaneOutlinedButtonStyle());

#include "infra/theme_helper/style_specs.h"

#include <QPalette>

#include <optional>

class QStyleOption;
class QWidget;

namespace OrvaneApplicationTheme {

// Needs the QApplication to exist.
void install();

QPalette palette();

void setButtonStyle(QWidget* button, const ButtonStyle& style);
std::optional<ButtonStyle> buttonStyleOf(const QWidget* button);

void setFieldDecoration(QWidget* field, const FieldDecoration& decoration);
std::optional<FieldDecoration> fieldDecorationOf(const QWidget* field);

// The interaction states a style option describes.
WidgetStates statesOf(const QStyleOption* option);

} // namespace OrvaneApplicationTheme
