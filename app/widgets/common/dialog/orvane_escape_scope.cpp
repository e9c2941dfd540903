/*
 * Handles Escape for whatever has the focus inside a widget: a key that no child takes climbs the
 * parents until it reaches the scope. That works only with the focus inside, so on its first show
 * an autofocus scope takes it unless the content already has it. The dialog variant supplies a
 * callback that pops the window's top route.
 */
#include "widgets/common/dialog/orvane_escape_scope.h"

#include "infra/crash/guarded_scope.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

OrvaneEscapeScope::OrvaneEscapeScope(QWidget* child, std::function<void()> onEscape, bool enabled, bool autofocus,
                                     QWidget* parent)
    : QWidget(parent), m_child(child), m_onEscape(std::move(onEscape)), m_enabled(enabled), m_autofocus(autofocus)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    if (autofocus && enabled)
        setFocusPolicy(Qt::ClickFocus);
}

bool OrvaneEscapeScope::isPlainEscape(const QKeyEvent& event)
{
    // Only these four modifiers count, so a flag such as the keypad's does not stop Escape.
    const Qt::KeyboardModifiers held = event.modifiers()
                                       & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    return event.key() == Qt::Key_Escape && held == Qt::NoModifier;
}

void OrvaneEscapeScope::keyPressEvent(QKeyEvent* event)
{
    if (m_enabled && m_onEscape && isPlainEscape(*event)) {
        // Accepted before the callback, and no member is used after it, because the callback may
        // close the dialog that holds this scope.
        event->accept();
        m_onEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrvaneEscapeScope::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_autofocus || !m_enabled || m_focused)
        return;
    m_focused = true;
    // After the content had its turn to take focus itself.
    GuardedScope::post(this, [this] {
        // Walks up from the focused widget; meeting this scope means the focus is already inside
        // and stays there.
        for (QWidget* focus = QApplication::focusWidget(); focus; focus = focus->parentWidget()) {
            if (focus == this)
                return;
        }
        setFocus(Qt::OtherFocusReason);
    });
}

OrvaneDialogEscapeScope::OrvaneDialogEscapeScope(QWidget* child, bool closeOnEscape, QWidget* parent)
    : OrvaneEscapeScope(
          child,
          // The window's top route, as a navigator pops its top route, unless
          // the route's pop guard keeps it.
          [this] {
              if (OrvaneModalRoute* route = OrvaneModalRoute::topOf(window()))
                  route->popIfAllowed();
          },
          closeOnEscape, true, parent)
{
}
