/*
 * Gives a window without a system frame its minimise, maximise and close buttons and keeps them in
 * step with that window. refresh() is the centre: it makes the buttons when they are first needed,
 * shows or hides them and sets the look of the maximise button. It runs at construction, after a
 * maximise click, when the strip is shown or gets a new parent, and when the watched window
 * changes state. The maximised state comes from a WindowManager if there is one, otherwise from
 * the Qt window.
 */
#include "widgets/common/toolbar/orvane_windows_toolbar_window_controls.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/window/window_manager.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

QToolButton* windowButton(const QString& name, const QString& tooltip, const PaletteColor& hover, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setFixedSize(OrvaneWindowsToolbarWindowControls::buttonWidth,
                         OrvaneWindowsToolbarWindowControls::buttonHeight);
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    // A click on a window button must not take the keyboard focus from the field in use.
    button->setFocusPolicy(Qt::NoFocus);
    // The hover colour enters the style sheet as text, so it is fixed when the button is made.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; background: transparent; }"
                                         "QToolButton:hover { background: %1; }")
                              .arg(hover.css()));
    return button;
}

} // namespace

OrvaneWindowsToolbarWindowControls::OrvaneWindowsToolbarWindowControls(double trailingGap, QWidget* parent,
                                                                       WindowManager* manager)
    : QWidget(parent), m_trailingGap(trailingGap), m_manager(manager)
{
    setObjectName(QStringLiteral("OrvaneWindowsToolbarWindowControls"));
    auto* row = new QHBoxLayout(this);
    // The fraction is cut off here and in sizeHint() alike: a gap of 8.7 counts as 8 in both.
    row->setContentsMargins(0, 0, int(trailingGap), 0);
    row->setSpacing(0);
    // Comes after the layout is set, since buildButtons() adds to layout().
    refresh();
}

void OrvaneWindowsToolbarWindowControls::buildButtons()
{
    m_minimize = windowButton(QStringLiteral("minimize"), QStringLiteral("Minimize"), ThemeHelper::hoverFill, this);
    m_minimize->setIcon(MaterialIcons::icon(QStringLiteral("minimize"), 16, ThemeHelper::textSecondary));
    // Its icon is left out here because refresh(), the only caller, sets it right afterwards.
    m_maximize = windowButton(QStringLiteral("maximize"), QStringLiteral("Maximize"), ThemeHelper::hoverFill, this);
    m_close = windowButton(QStringLiteral("close"), QStringLiteral("Close"), ThemeHelper::danger, this);
    m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), 16, ThemeHelper::textSecondary));
    layout()->addWidget(m_minimize);
    layout()->addWidget(m_maximize);
    layout()->addWidget(m_close);
    // window() is asked at the click, so the button acts on the window the strip is in by then.
    connect(m_minimize, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
    connect(m_maximize, &QToolButton::clicked, this, [this] {
        if (WindowManager* windows = this->manager()) {
            if (windows->isMaximized())
                windows->unmaximize();
            else
                windows->maximize();
        } else {
            window()->isMaximized() ? window()->showNormal() : window()->showMaximized();
        }
        // Updates the icon at once; a state change that comes later arrives through eventFilter().
        refresh();
    });
    connect(m_close, &QToolButton::clicked, this, [this] { window()->close(); });
}

bool OrvaneWindowsToolbarWindowControls::drawsOwnButtons(const QWidget* window)
{
    // Null and child widgets give false; only a top-level widget with the frameless flag counts.
    return window && window->isWindow() && window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool OrvaneWindowsToolbarWindowControls::showsButtons() const
{
    return drawsOwnButtons(window());
}

WindowManager* OrvaneWindowsToolbarWindowControls::manager() const
{
    // Looked up on each call and not stored; callers fall back to the Qt window when it gives
    // null.
    return m_manager ? m_manager : WindowManager::instance();
}

QSize OrvaneWindowsToolbarWindowControls::sizeHint() const
{
    if (!showsButtons())
        return QSize(0, 0);
    // With a gap of 8 this is 3 * 40 + 8 = 128 wide and 32 high.
    return QSize(3 * buttonWidth + int(m_trailingGap), buttonHeight);
}

void OrvaneWindowsToolbarWindowControls::refresh()
{
    const bool shown = showsButtons();
    // Under a system title bar the buttons are never seen: they are made
    // when a window first leaves them to the application.
    if (!m_maximize) {
        // The maximise button stands for all three, as buildButtons() makes them together.
        if (!shown) {
            updateGeometry();
            return;
        }
        buildButtons();
    }
    // Once made, the buttons are kept and only hidden if the window gets its system frame back.
    for (QToolButton* button : {m_minimize, m_maximize, m_close})
        button->setVisible(shown);
    const bool maximized = manager() ? manager()->isMaximized() : window()->isMaximized();
    m_maximize->setToolTip(maximized ? QStringLiteral("Restore") : QStringLiteral("Maximize"));
    m_maximize->setIcon(MaterialIcons::icon(maximized ? QStringLiteral("filter_none") : QStringLiteral("crop_square"), 16,
                                            ThemeHelper::textSecondary));
    updateGeometry();
}

bool OrvaneWindowsToolbarWindowControls::event(QEvent* event)
{
    // A new parent can mean another window: follow its state and flags.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        // ParentChange reaches only the widget whose own parent changed. When an ancestor moves to
        // another window, a later Show is what brings the new window here.
        QWidget* top = window();
        if (top != m_watched) {
            if (m_watched)
                m_watched->removeEventFilter(this);
            // The pointer is a QPointer, so a window destroyed in the meantime reads as null and
            // needs no filter removed. A strip without a parent is its own window and gets no
            // filter.
            m_watched = top;
            if (top && top != this)
                top->installEventFilter(this);
        }
        // Runs for an unchanged window too: new window flags hide a window, and the Show that
        // follows may find another answer from showsButtons().
        refresh();
    }
    return QWidget::event(event);
}

bool OrvaneWindowsToolbarWindowControls::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed; the base class's answer lets the window handle it as usual.
    if (watched == m_watched && event->type() == QEvent::WindowStateChange)
        refresh();
    return QWidget::eventFilter(watched, event);
}
