/*
 * Runs a window's snack bars as a first-in, first-out queue whose front is the one on screen. A
 * request is normalised and wrapped in a controller; showNext creates its view, places it and
 * starts the timer. Timeout, close and the hide and remove calls lead to finish, which takes the
 * view down, reports the reason and shows the next. The messenger is a child of its window and is
 * found through a dynamic property set on that window.
 */
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"

#include "infra/clock/app_clock.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/snack_bar/orvane_snack_bar_view.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {
constexpr const char* messengerProperty = "orvane.scaffoldMessenger";
constexpr const char* keepClearProperty = "orvane.keepClearOfSnackBars";
} // namespace

SnackBarController::SnackBarController(OrvaneScaffoldMessenger* messenger, OrvaneSnackBar snackBar)
    : QObject(messenger), m_messenger(messenger), m_snackBar(std::move(snackBar))
{
}

OrvaneSnackBarView* SnackBarController::view() const
{
    return m_view;
}

void SnackBarController::close()
{
    if (m_closed || !m_messenger)
        return;
    m_messenger->finish(this, SnackBarClosedReason::Hide);
}

OrvaneScaffoldMessenger* OrvaneScaffoldMessenger::install(QWidget* window)
{
    if (!window)
        return nullptr;
    // Any widget resolves to its top-level window, so calls from different children of one window
    // share a messenger.
    window = window->window();
    if (OrvaneScaffoldMessenger* existing = of(window))
        return existing;
    auto* messenger = new OrvaneScaffoldMessenger(window);
    window->setProperty(messengerProperty, QVariant::fromValue(static_cast<QObject*>(messenger)));
    return messenger;
}

OrvaneScaffoldMessenger* OrvaneScaffoldMessenger::of(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    return qobject_cast<OrvaneScaffoldMessenger*>(widget->window()->property(messengerProperty).value<QObject*>());
}

OrvaneScaffoldMessenger* OrvaneScaffoldMessenger::ofOrAnyWindow(const QWidget* widget)
{
    if (OrvaneScaffoldMessenger* messenger = of(widget))
        return messenger;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            if (OrvaneScaffoldMessenger* messenger = of(window))
                return messenger;
    return nullptr;
}

OrvaneScaffoldMessenger::OrvaneScaffoldMessenger(QWidget* window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

OrvaneScaffoldMessenger::~OrvaneScaffoldMessenger()
{
    // The timer's callback captures this messenger, so it must not fire once destruction has
    // begun.
    if (m_timer)
        m_timer->stop();
}

SnackBarController* OrvaneScaffoldMessenger::showSnackBar(const OrvaneSnackBar& requested)
{
    auto* controller = new SnackBarController(this, OrvaneSnackBars::normalize(requested));
    m_queue.push_back(controller);
    // A request that brings the queue to size 1 is shown at once; a second brings it to 2 and
    // waits until finish calls showNext.
    if (m_queue.size() == 1)
        showNext();
    return controller;
}

SnackBarController* OrvaneScaffoldMessenger::current() const
{
    return m_queue.empty() ? nullptr : m_queue.front().data();
}

void OrvaneScaffoldMessenger::showNext()
{
    // The queue holds guarded pointers, so a controller deleted elsewhere reads as null and is
    // dropped here.
    while (!m_queue.empty() && !m_queue.front())
        m_queue.pop_front();
    if (m_queue.empty() || !m_window)
        return;
    SnackBarController* controller = m_queue.front();
    // A slot on closed may request a new snack bar while finish is still running. That request
    // finds the queue empty and is shown at once, so the showNext at the end of finish must not
    // build a second view for it.
    if (controller->m_showing)
        return;
    controller->m_showing = true;
    controller->m_view = new OrvaneSnackBarView(controller->snackBar(), m_window);
    place();
    controller->m_view->show();
    // Under any dialog or popup of the window.
    controller->m_view->raise();
    OrvaneModalRoute::raiseRoutes(m_window);
    if (!m_timer)
        m_timer = AppClock::instance().createTimer();
    const QPointer<SnackBarController> shown(controller);
    m_timer->start(*controller->snackBar().duration, false, [this, shown] {
        if (shown)
            finish(shown, SnackBarClosedReason::Timeout);
    });
}

void OrvaneScaffoldMessenger::finish(SnackBarController* controller, SnackBarClosedReason reason)
{
    if (!controller || controller->m_closed)
        return;
    const bool wasShowing = controller->m_showing;
    // Set before any signal goes out, so a slot that calls close() on this controller returns at
    // once.
    controller->m_closed = true;
    controller->m_showing = false;
    if (controller->m_view) {
        // Hidden while its shadow is still attached, so the window repaints
        // the shadow's area too and no faint frame stays behind.
        controller->m_view->hide();
        controller->m_view->deleteLater();
    }
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (*it == controller) {
            m_queue.erase(it);
            break;
        }
    }
    if (wasShowing && m_timer)
        m_timer->stop();
    // The empty rectangle tells listeners that the bottom of the window is free again; a bar that
    // ended while still queued never took up any area.
    if (wasShowing)
        Q_EMIT snackBarAreaChanged(QRect());
    Q_EMIT controller->closed(reason);
    controller->deleteLater();
    if (wasShowing)
        showNext();
}

void OrvaneScaffoldMessenger::hideCurrentSnackBar()
{
    finish(current(), SnackBarClosedReason::Hide);
}

void OrvaneScaffoldMessenger::removeCurrentSnackBar()
{
    finish(current(), SnackBarClosedReason::Remove);
}

void OrvaneScaffoldMessenger::clearSnackBars()
{
    // The queued ones go first, so the shown one's end starts nothing new.
    while (m_queue.size() > 1) {
        SnackBarController* queued = m_queue.back();
        m_queue.pop_back();
        if (queued) {
            // A waiting bar has neither a view nor a running timer, so it is closed here without
            // going through finish.
            queued->m_closed = true;
            Q_EMIT queued->closed(SnackBarClosedReason::Remove);
            queued->deleteLater();
        }
    }
    finish(current(), SnackBarClosedReason::Remove);
}

void OrvaneScaffoldMessenger::keepClearOf(QWidget* widget)
{
    if (widget)
        widget->setProperty(keepClearProperty, true);
}

void OrvaneScaffoldMessenger::place()
{
    SnackBarController* controller = current();
    if (!controller || !controller->m_view || !m_window)
        return;
    QRect frame = controller->m_view->frameIn(m_window->size());
    if (controller->m_snackBar.behavior != SnackBarBehavior::Fixed) {
        QList<QRect> clear;
        // The search also reaches widgets in dialogs parented to this window; the window() test
        // leaves those out.
        for (QWidget* child : m_window->findChildren<QWidget*>())
            if (child->property(keepClearProperty).toBool() && child->isVisible() && child->window() == m_window)
                clear << QRect(child->mapTo(m_window, QPoint(0, 0)), child->size());
        // Each rise may bring the bar over another marked widget higher up.
        for (bool moved = true; moved;) {
            moved = false;
            for (const QRect& area : std::as_const(clear)) {
                // A widget with too little room above it is passed over: for a bar 48 px high and
                // a widget top at 50, 42 <= 48, so the bar is not pushed past the window's top.
                if (!area.intersects(frame) || area.top() - keepClearGap <= frame.height())
                    continue;
                // QRect's bottom is its last row, hence the extra 1: for a widget top at 500 the
                // bar ends on row 491 and rows 492 to 499 form the 8-px gap. Each move goes
                // upward, so the loop comes to an end.
                frame.moveBottom(area.top() - keepClearGap - 1);
                moved = true;
            }
        }
    }
    // A new view is still hidden at its first placement, so its frame is set and announced even if
    // the geometry happens to match.
    if (frame == controller->m_view->geometry() && controller->m_view->isVisible())
        return;
    controller->m_view->setGeometry(frame);
    Q_EMIT snackBarAreaChanged(frame);
}

QRect OrvaneScaffoldMessenger::snackBarArea() const
{
    SnackBarController* controller = current();
    return controller && controller->m_showing && controller->m_view ? controller->m_view->geometry() : QRect();
}

bool OrvaneScaffoldMessenger::eventFilter(QObject* watched, QEvent* event)
{
    // The window already has its new size when the resize event arrives, so place() can read it
    // here.
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}
