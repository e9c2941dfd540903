#pragma once
// Buttons whose asynchronous action cannot run twice at once. Each button owns
// one AsyncActionGuard for its whole life: a press while the previous press's
// action still runs does nothing at all (no queue, no feedback, the button
// keeps its enabled look), and the guard is free again as soon as the action
// completes or fails. A failure is not the button's to handle: the guard
// prints it. Without an action the button is disabled.

#include "infra/async_action_guard/async_action_guard.h"
#include "infra/theme_helper/style_specs.h"

#include <QPushButton>

#include <functional>

class GuardedButton : public QPushButton {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;

    // An empty action disables the button.
    void setOnPressed(Action action);
    bool hasAction() const { return bool(m_press); }
    void setButtonStyle(const ButtonStyle& style);

    const AsyncActionGuard& guard() const { return m_guard; }

protected:
    GuardedButton(const QString& text, const ButtonStyle& style, QWidget* parent);

private:
    AsyncActionGuard m_guard;
    std::function<void()> m_press;
};

// The theme's elevated button.
class GuardedElevatedButton : public GuardedButton {
    Q_OBJECT
public:
    explicit GuardedElevatedButton(const QString& text = {}, QWidget* parent = nullptr);
};

// The theme's outlined button, with a text.
class GuardedOutlinedButton : public GuardedButton {
    Q_OBJECT
public:
    explicit GuardedOutlinedButton(const QString& text = {}, QWidget* parent = nullptr);
};
