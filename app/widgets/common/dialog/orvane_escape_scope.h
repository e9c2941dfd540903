#pragma once
// Escape bindings around a subtree. OrvaneEscapeScope calls its action for the
// Escape key pressed without Control, Shift, Alt or Meta (key repeats too)
// that no widget inside took; with autofocus it takes the focus itself when
// shown, unless a widget inside already has it, so Escape works without a
// click into it. Disabled, it lets every key through.
//
// OrvaneDialogEscapeScope is the dialogs' form: Escape pops the top route of
// the scope's window, only while `closeOnEscape` holds and the route's pop
// guard allows it.

#include <QWidget>

#include <functional>

class OrvaneEscapeScope : public QWidget {
    Q_OBJECT
public:
    OrvaneEscapeScope(QWidget* child, std::function<void()> onEscape, bool enabled = true, bool autofocus = false,
                      QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    void setScopeEnabled(bool enabled) { m_enabled = enabled; }
    bool isScopeEnabled() const { return m_enabled; }

    // Escape without Control, Shift, Alt or Meta.
    static bool isPlainEscape(const QKeyEvent& event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_child;
    std::function<void()> m_onEscape;
    bool m_enabled;
    bool m_autofocus;
    bool m_focused = false;
};

class OrvaneDialogEscapeScope : public OrvaneEscapeScope {
    Q_OBJECT
public:
    explicit OrvaneDialogEscapeScope(QWidget* child, bool closeOnEscape = true, QWidget* parent = nullptr);
};
