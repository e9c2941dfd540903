/*
 * Turns the dark theme into an application style, palette and font, and lets a single widget carry
 * a look of its own. A ButtonStyle or FieldDecoration set on a widget is kept as a dynamic
 * property, and OrvaneProxyStyle reads it back through the matching getter when it measures or
 * paints, falling back to its defaults when there is none. The interaction flags of a style option
 * become the WidgetStates by which theme colours are resolved.
 */
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"

#include <QApplication>
#include <QStyleOption>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace {
// Setter and getter share these keys. A dynamic property lets a plain QWidget carry a style
// without a subclass.
constexpr const char* buttonStyleProperty = "orvane.buttonStyle";
constexpr const char* fieldDecorationProperty = "orvane.fieldDecoration";
} // namespace

namespace OrvaneApplicationTheme {

QPalette palette()
{
    const OrvaneThemeData& theme = ThemeHelper::instance().darkTheme();
    using T = ThemeHelper;
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The disabled group differs from the others in its text roles alone; fills and accents
        // stay the same.
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, theme.scaffoldBackground);
        palette.setColor(group, QPalette::WindowText, disabled ? T::textMuted : T::text);
        palette.setColor(group, QPalette::Base, theme.inputDecoration.fillColor);
        palette.setColor(group, QPalette::AlternateBase, T::panel);
        palette.setColor(group, QPalette::Text, disabled ? T::textMuted : T::text);
        palette.setColor(group, QPalette::PlaceholderText, T::textMuted);
        palette.setColor(group, QPalette::Button, T::surface);
        palette.setColor(group, QPalette::ButtonText, disabled ? T::textMuted : T::text);
        palette.setColor(group, QPalette::BrightText, T::white);
        palette.setColor(group, QPalette::Highlight, theme.selection.selectionColor);
        palette.setColor(group, QPalette::HighlightedText, T::text);
        palette.setColor(group, QPalette::ToolTipBase, theme.tooltip.background);
        palette.setColor(group, QPalette::ToolTipText, T::text);
        palette.setColor(group, QPalette::Link, T::primary);
        palette.setColor(group, QPalette::LinkVisited, T::secondary);
        palette.setColor(group, QPalette::Light, T::hoverFill);
        palette.setColor(group, QPalette::Midlight, T::pressedFill);
        palette.setColor(group, QPalette::Mid, T::panel);
        palette.setColor(group, QPalette::Dark, T::surface);
        palette.setColor(group, QPalette::Shadow, T::black);
    }
    return palette;
}

void install()
{
    ThemeHelper& helper = ThemeHelper::instance();
    const OrvaneThemeData& theme = helper.darkTheme();
    // The application takes ownership of the style object.
    QApplication::setStyle(new OrvaneProxyStyle);
    QApplication::setPalette(palette());
    QApplication::setFont(ThemeHelper::font(theme.textTheme.style(TextRole::BodyMedium)));
    // Tooltips keep a palette and font of their own, which the application-wide calls above do not
    // set.
    QToolTip::setPalette(palette());
    QToolTip::setFont(ThemeHelper::font(theme.tooltip.textStyle));
    // Started, not awaited: until the files are in, the platform's fallback shows.
    GuardedScope::start(helper.preloadFonts());
}

void setButtonStyle(QWidget* button, const ButtonStyle& style)
{
    button->setProperty(buttonStyleProperty, QVariant::fromValue(style));
    button->setAttribute(Qt::WA_Hover);
    // Padding and text style change the size hint, so the layout must ask again; update() alone
    // would repaint at the old size.
    button->updateGeometry();
    button->update();
}

std::optional<ButtonStyle> buttonStyleOf(const QWidget* button)
{
    if (!button)
        return std::nullopt;
    const QVariant value = button->property(buttonStyleProperty);
    // An unset property gives an invalid QVariant, whose type does not match, so the caller gets
    // nullopt rather than a default-constructed style.
    if (value.metaType() != QMetaType::fromType<ButtonStyle>())
        return std::nullopt;
    return value.value<ButtonStyle>();
}

void setFieldDecoration(QWidget* field, const FieldDecoration& decoration)
{
    // Stored before the re-polish below, because polish reads it back to set the text margins.
    field->setProperty(fieldDecorationProperty, QVariant::fromValue(decoration));
    field->setAttribute(Qt::WA_Hover);
    // Re-polish so the text margins follow the decoration's padding.
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->updateGeometry();
    field->update();
}

std::optional<FieldDecoration> fieldDecorationOf(const QWidget* field)
{
    if (!field)
        return std::nullopt;
    const QVariant value = field->property(fieldDecorationProperty);
    if (value.metaType() != QMetaType::fromType<FieldDecoration>())
        return std::nullopt;
    return value.value<FieldDecoration>();
}

// The states add up: an enabled, hovered, checked box gives Hovered and Selected together. The
// option must not be null.
WidgetStates statesOf(const QStyleOption* option)
{
    WidgetStates states;
    if (!(option->state & QStyle::State_Enabled))
        states |= WidgetState::Disabled;
    if (option->state & QStyle::State_MouseOver)
        states |= WidgetState::Hovered;
    if (option->state & QStyle::State_Sunken)
        states |= WidgetState::Pressed;
    if (option->state & QStyle::State_HasFocus)
        states |= WidgetState::Focused;
    if (option->state & QStyle::State_On)
        states |= WidgetState::Selected;
    return states;
}

} // namespace OrvaneApplicationTheme
