/*
 * Keeps the open routes in one ordered list and makes the window behind them modal. open() adds a
 * route to the list, gives the window its input blocker and announces the route; the opener then
 * calls setContent(), which places and shows it. Whether the route ends by pop() or by its
 * destructor, finish() undoes those steps in a fixed order and reports the result. The blocker
 * asks the list for the top route, so the list has to change before the blocker is synced.
 * popResult() lets a coroutine wait for the ending.
 */
#include "widgets/common/dialog/orvane_modal_route.h"

#include "infra/crash/guarded_scope.h"
#include "widgets/common/effective_size_hint.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace {

// Every open route, bottom first.
QList<QPointer<OrvaneModalRoute>>& routes()
{
    // The pointers are weak: a route belongs to its window as a child, and its entry turns null
    // once it is destroyed. finish() also sweeps out such entries.
    static QList<QPointer<OrvaneModalRoute>> list;
    return list;
}

bool isInside(const QObject* object, const QWidget* ancestor)
{
    for (const QObject* current = object; current; current = current->parent()) {
        if (current == ancestor)
            return true;
    }
    return false;
}

QWidget* fallbackWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops) {
        if (qobject_cast<QMainWindow*>(top) && top->isVisible())
            return top;
    }
    for (QWidget* top : tops) {
        if (top->isVisible() && !top->windowFlags().testFlag(Qt::Popup) && !top->windowFlags().testFlag(Qt::ToolTip))
            return top;
    }
    return nullptr;
}

} // namespace

// Keeps input, focus and shortcuts of a window with open routes inside its
// top route. Each such window has one, a child of the window installed on the
// application, from its first open route until its last one ends.
class ModalInputBlocker final : public QObject {
public:
    // Gives `window` its blocker when it has open routes, else takes it away.
    static void sync(QWidget* window)
    {
        if (!window || !qApp)
            return;
        QObject* blocker = window->findChild<QObject*>(objectNameOfBlocker, Qt::FindDirectChildrenOnly);
        // Read from the route list, so callers change the list first: open() appends before it
        // syncs, and finish() removes before it syncs.
        const bool any = !OrvaneModalRoute::openRoutes(window).isEmpty();
        if (any && !blocker) {
            new ModalInputBlocker(window);
        } else if (!any && blocker) {
            // Out of use at once, deleted from the event loop: the route may
            // end while an event passes the filter. A route opened before
            // then makes a blocker of its own.
            qApp->removeEventFilter(blocker);
            // The lookup above goes by this name. With the name cleared, a blocker awaiting
            // deletion is no longer found and a new one can be made.
            blocker->setObjectName(QString());
            blocker->deleteLater();
        }
    }

    ~ModalInputBlocker() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::FocusIn:
            break;
        default:
            return false;
        }
        const QWidget* owner = ownerOf(watched);
        if (!owner || owner->window() != m_window)
            return false;
        // The route counts as inside itself, so presses on its barrier arrive. Widgets of a lower
        // route in the same window lie outside the top one and are blocked like the rest of the
        // window.
        OrvaneModalRoute* top = OrvaneModalRoute::topOf(m_window);
        if (!top || isInside(owner, top))
            return false;
        // The event passes and the focus moves back later, since changing the focus here would
        // nest one focus change in another. The route may end before the posted call runs, hence
        // the weak pointer and the open check.
        if (event->type() == QEvent::FocusIn) {
            // Focus that wandered behind the route goes back into it.
            GuardedScope::post(top, [route = QPointer<OrvaneModalRoute>(top)] {
                if (route && route->isOpen())
                    route->focusInside();
            });
            return false;
        }
        return true;
    }

private:
    static inline const QString objectNameOfBlocker = QStringLiteral("orvane.modalInputBlocker");

    explicit ModalInputBlocker(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(objectNameOfBlocker);
        qApp->installEventFilter(this);
    }

    // The widget an event's receiver stands for: a shortcut or an action
    // belongs to the widget it lives on.
    static const QWidget* ownerOf(QObject* watched)
    {
        if (watched->isWidgetType())
            return static_cast<QWidget*>(watched);
        if (auto* shortcut = qobject_cast<QShortcut*>(watched))
            return qobject_cast<QWidget*>(shortcut->parent());
        if (auto* action = qobject_cast<QAction*>(watched)) {
            for (QObject* object : action->associatedObjects()) {
                if (object->isWidgetType())
                    return static_cast<QWidget*>(object);
            }
            return qobject_cast<QWidget*>(action->parent());
        }
        return nullptr;
    }

    QWidget* m_window;
};

namespace {

// Waits for one route's pop. The waiting coroutine is resumed from the event
// loop, never from inside the pop (which may run in the route's destructor).
struct PopWait {
    struct State {
        bool done = false;
        QVariant result;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> state;

    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
    QVariant await_resume() const { return state->result; }
};

// Lives in the waiting coroutine's frame: a frame destroyed before the pop
// must not be resumed.
struct ForgetWaiter {
    std::shared_ptr<PopWait::State> state;
    ~ForgetWaiter() { state->waiter = {}; }
};

} // namespace

// QCoro starts a task at once, so the connection exists before the caller gets its task back. The
// route pointer is not used after the wait begins, which lets the route be deleted meanwhile.
QCoro::Task<QVariant> OrvaneModalRoute::popResult(OrvaneModalRoute* route)
{
    if (!route)
        co_return QVariant();
    auto state = std::make_shared<PopWait::State>();
    if (!route->isOpen()) {
        state->done = true;
        state->result = route->result();
    } else {
        QObject::connect(route, &OrvaneModalRoute::popped, qApp, [state](const QVariant& result) {
            state->done = true;
            state->result = result;
            GuardedScope::post(qApp, [state] {
                // Taking the handle out empties the state, so the coroutine is resumed at most
                // once. If its frame is already gone, ForgetWaiter has cleared the handle and
                // nothing runs.
                if (std::coroutine_handle<> waiter = std::exchange(state->waiter, {}))
                    waiter.resume();
            });
        });
    }
    // Has to be in the frame before the wait starts, so that destroying the suspended coroutine
    // runs its destructor.
    const ForgetWaiter forget{state};
    PopWait wait{state};
    QVariant result = co_await wait;
    co_return result;
}

OrvaneModalRouteEvents* OrvaneModalRouteEvents::of(QWidget* window)
{
    if (auto* events = window->findChild<OrvaneModalRouteEvents*>(QString(), Qt::FindDirectChildrenOnly))
        return events;
    return new OrvaneModalRouteEvents(window);
}

OrvaneModalRoute* OrvaneModalRoute::open(QWidget* context, const ModalRouteOptions& options)
{
    QWidget* window = context ? context->window() : fallbackWindow();
    if (!window)
        return nullptr;
    // Looks at the routes of all windows, so a kind open over one window is refused over another
    // too. Routes with an empty key stack freely.
    if (!options.kindKey.isEmpty() && isKindOpen(options.kindKey))
        return nullptr;
    auto* route = new OrvaneModalRoute(window, options);
    routes().append(route);
    ModalInputBlocker::sync(window);
    // The route is still hidden and has no content here; watchers can read its name and options.
    Q_EMIT OrvaneModalRouteEvents::of(window)->pushed(route);
    return route;
}

OrvaneModalRoute::OrvaneModalRoute(QWidget* window, const ModalRouteOptions& options)
    : QWidget(window), m_options(options), m_window(window), m_previousFocus(QApplication::focusWidget())
{
    setObjectName(QStringLiteral("orvane.modalRoute"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    // Shown (and focused) once the opener has put its content in, on this turn.
    GuardedScope::post(this, [this] {
        // setContent() has normally shown the route by now, so this matters for a route that was
        // given no content. One popped on the same turn stays hidden.
        if (m_open && !isVisible())
            show();
    });
}

// Still open here means destroyed without pop(), for instance together with its window. Waiting
// coroutines are then released with an invalid result.
OrvaneModalRoute::~OrvaneModalRoute()
{
    if (m_open)
        finish(QVariant());
}

// The route becomes the parent, and so the owner, of the content; a widget it replaces is deleted
// later. Passing the same widget again keeps it and changes its placement.
void OrvaneModalRoute::setContent(QWidget* content, Placement placement)
{
    if (m_content && m_content != content)
        m_content->deleteLater();
    m_content = content;
    m_placement = placement ? std::move(placement) : Placement(&OrvaneModalRoute::centredPlacement);
    if (content) {
        content->setParent(this);
        content->installEventFilter(this);
        content->show();
    }
    relayout();
    if (!isVisible() && m_open)
        show();
}

void OrvaneModalRoute::relayout()
{
    if (m_window)
        setGeometry(m_window->rect());
    if (m_content && m_placement)
        m_content->setGeometry(m_placement(size(), m_content));
}

// An 800 x 600 overlay leaves 720 x 552: content that hints 400 x 700 and has no height-for-width
// gets 400 x 552 at (200, 24). An overlay smaller than the insets leaves 0, not a negative size.
QRect OrvaneModalRoute::centredPlacement(const QSize& overlay, QWidget* content)
{
    const int availableWidth = qMax(0, overlay.width() - 2 * dialogHorizontalInset);
    const int availableHeight = qMax(0, overlay.height() - 2 * dialogVerticalInset);
    const QSize hint = effectiveSizeHint(content);
    const int width = qMin(hint.width(), availableWidth);
    int height = content->hasHeightForWidth() ? content->heightForWidth(width) : hint.height();
    height = qMin(height, availableHeight);
    return QRect((overlay.width() - width) / 2, (overlay.height() - height) / 2, width, height);
}

void OrvaneModalRoute::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    raise();
    relayout();
    focusInside();
}

void OrvaneModalRoute::focusInside()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && isInside(focus, this))
        return;
    // The content itself (its escape scope): keys reach the route without
    // putting a button in focus.
    if (m_content)
        m_content->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// A child widget hands Tab on to its parent, so requests from inside end up here. Answering true
// even when nothing can take the focus keeps Tab from reaching the widgets behind the route.
bool OrvaneModalRoute::focusNextPrevChild(bool next)
{
    // Tab cycles through the route's own focusable widgets.
    QList<QWidget*> chain;
    for (QWidget* widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
        if (isInside(widget, this) && widget->isVisibleTo(this) && widget->isEnabled()
            && (widget->focusPolicy() & Qt::TabFocus))
            chain.append(widget);
    }
    if (chain.isEmpty())
        return true;
    const int current = int(chain.indexOf(QApplication::focusWidget()));
    int target = 0;
    if (current < 0)
        target = next ? 0 : int(chain.size()) - 1;
    else
        target = int((current + (next ? 1 : chain.size() - 1)) % chain.size());
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void OrvaneModalRoute::paintEvent(QPaintEvent*)
{
    if (m_options.barrierColor.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_options.barrierColor.toQColor());
}

void OrvaneModalRoute::mousePressEvent(QMouseEvent* event)
{
    // Only the barrier gets here: the content takes its own clicks.
    event->accept();
    // A press that the content leaves unaccepted travels up to the route as well; the geometry
    // test keeps it from ending the route.
    if (m_options.barrierDismissible && (!m_content || !m_content->geometry().contains(event->position().toPoint())))
        pop();
}

bool OrvaneModalRoute::eventFilter(QObject* watched, QEvent* event)
{
    // A resize of the window is followed at once. The filter sees the content's layout request
    // before the content does, so that relayout is posted to run after it.
    if (watched == m_window && event->type() == QEvent::Resize)
        relayout();
    else if (watched == m_content && (event->type() == QEvent::LayoutRequest))
        GuardedScope::post(this, [this] { relayout(); });
    return QWidget::eventFilter(watched, event);
}

void OrvaneModalRoute::pop(const QVariant& result)
{
    if (!m_open)
        return;
    // finish() clears the open flag, so the destructor does not report again. Deletion is deferred
    // because pop() can run inside the route's own event handlers, such as mousePressEvent().
    finish(result);
    hide();
    deleteLater();
}

bool OrvaneModalRoute::popIfAllowed()
{
    if (!m_open || (m_popGuard && !m_popGuard()))
        return false;
    pop();
    return true;
}

void OrvaneModalRoute::finish(const QVariant& result)
{
    // Cleared first, so a pop() made by a handler during the steps below returns at once.
    m_open = false;
    m_result = result;
    routes().removeAll(QPointer<OrvaneModalRoute>(this));
    routes().removeAll(QPointer<OrvaneModalRoute>());
    // The list no longer holds this route, so the blocker goes away with the last route or guards
    // the one below. The focus change that follows is therefore not pulled back into this route.
    ModalInputBlocker::sync(m_window);
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_previousFocus && m_previousFocus->isVisible() && !isInside(m_previousFocus, this))
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    // A window that is gone took its watchers with it.
    if (m_window)
        Q_EMIT OrvaneModalRouteEvents::of(m_window)->removed(this);
    // Comes last, so handlers find the list, the blocker and the focus settled and result() set.
    Q_EMIT popped(result);
}

OrvaneModalRoute* OrvaneModalRoute::of(const QWidget* widget)
{
    for (const QWidget* current = widget; current; current = current->parentWidget()) {
        if (auto* route = qobject_cast<OrvaneModalRoute*>(const_cast<QWidget*>(current)))
            return route;
    }
    return nullptr;
}

QList<OrvaneModalRoute*> OrvaneModalRoute::openRoutes(const QWidget* window)
{
    QList<OrvaneModalRoute*> result;
    for (const QPointer<OrvaneModalRoute>& route : std::as_const(routes())) {
        if (route && route->m_open && (!window || route->m_window == window))
            result.append(route);
    }
    return result;
}

OrvaneModalRoute* OrvaneModalRoute::topOf(const QWidget* window)
{
    const QList<OrvaneModalRoute*> open = openRoutes(window);
    return open.isEmpty() ? nullptr : open.last();
}

bool OrvaneModalRoute::isKindOpen(const QString& kindKey)
{
    if (kindKey.isEmpty())
        return false;
    const QList<OrvaneModalRoute*> open = openRoutes();
    return std::any_of(open.begin(), open.end(), [&](OrvaneModalRoute* route) { return route->kindKey() == kindKey; });
}

int OrvaneModalRoute::openCount(const QString& routeName)
{
    const QList<OrvaneModalRoute*> open = openRoutes();
    return int(std::count_if(open.begin(), open.end(),
                             [&](OrvaneModalRoute* route) { return route->routeName() == routeName; }));
}

void OrvaneModalRoute::raiseRoutes(QWidget* window)
{
    // Going bottom first, the last one raised is the top route and their order stays.
    for (OrvaneModalRoute* route : openRoutes(window))
        route->raise();
}
