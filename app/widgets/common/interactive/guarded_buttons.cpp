/*
 * Runs each click through a stored callback that the button's guard has wrapped around the
 * asynchronous action.
 */
#include "widgets/common/interactive/guarded_buttons.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"

GuardedButton::GuardedButton(const QString& text, const ButtonStyle& style, QWidget* parent) : QPushButton(text, parent)
{
    // Keeps Enter in a dialog from pressing the button just because it has focus.
    setAutoDefault(false);
    setButtonStyle(style);
    setEnabled(false);
    // Connected once and reading m_press at click time, so setOnPressed can swap the action
    // without reconnecting.
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_press)
            m_press();
    });
}

void GuardedButton::setOnPressed(Action action)
{
    m_press = m_guard.bindNullable(std::move(action));
    // An empty action leaves m_press empty, which disables the button.
    setEnabled(bool(m_press));
}

void GuardedButton::setButtonStyle(const ButtonStyle& style)
{
    OrvaneApplicationTheme::setButtonStyle(this, style);
    updateGeometry();
    update();
}

GuardedElevatedButton::GuardedElevatedButton(const QString& text, QWidget* parent)
    : GuardedButton(text, ThemeHelper::orvaneElevatedButtonStyle(), parent)
{
}

GuardedOutlinedButton::GuardedOutlinedButton(const QString& text, QWidget* parent)
    : GuardedButton(text, ThemeHelper::orvaneOutlinedButtonStyle(), parent)
{
}
