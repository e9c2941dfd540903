#pragma once
// A modal route of a window: the layer every dialog and anchored popup opens
// on. It covers the whole window with the barrier colour, holds one content
// widget (centred for a dialog, placed by the opener for a popup) and ends
// exactly once, popped with a result or with none.
//
// Routes live inside their window as its top-most children, so the barrier
// dims the window itself and a click on it is seen (the toolkit's own modal
// windows could do neither). Being modal is done here: while a route is open,
// input, focus and shortcuts of its window reach only the top route; other
// windows are not affected. Tab cycles within the route. When the route ends,
// the focus goes back where it was.
//
// A route may carry a name (what NavigationModalObserver-style watchers look
// at, e.g. workspaceExitRouteName) and a kind key: while a route of one kind is
// open, opening another of that kind yields no route (the second quit request
// does not stack a second quit dialog).

#include "infra/theme_helper/orvane_palette.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

struct ModalRouteOptions {
    PaletteColor barrierColor = OrvanePalette::barrier;
    bool barrierDismissible = true;
    QString routeName;
    QString kindKey;
};

class OrvaneModalRoute : public QWidget {
    Q_OBJECT
public:
    static inline const QString workspaceExitRouteName = QStringLiteral("orvane.modal.workspace_exit");

    // The content's frame inside a route of `overlay` size.
    using Placement = std::function<QRect(const QSize& overlay, QWidget* content)>;

    // Opens a route over `context`'s window (the active window when null);
    // null when a route of the same kind is open or there is no window. The
    // content and its placement are set before the route shows.
    static OrvaneModalRoute* open(QWidget* context, const ModalRouteOptions& options);

    ~OrvaneModalRoute() override;

    void setContent(QWidget* content, Placement placement = {});
    QWidget* content() const { return m_content; }

    // Ends the route with `result` (invalid: none). Later calls do nothing.
    void pop(const QVariant& result = {});
    // What Escape asks before it ends the route: while the guard answers
    // false the route stays. pop() and a click on the barrier do not ask.
    void setPopGuard(std::function<bool()> guard) { m_popGuard = std::move(guard); }
    // Ends the route with none unless its pop guard refuses; whether it ended.
    bool popIfAllowed();
    bool isOpen() const { return m_open; }
    QVariant result() const { return m_result; }

    const QString& routeName() const { return m_options.routeName; }
    const QString& kindKey() const { return m_options.kindKey; }
    const ModalRouteOptions& options() const { return m_options; }
    // Whether a click on the barrier ends the route from now on (a dialog
    // that may not be left while it works turns it off for that time).
    void setBarrierDismissible(bool dismissible) { m_options.barrierDismissible = dismissible; }

    // Completes with the result `route` is popped with (none for a null
    // route), on the turn after the pop.
    static QCoro::Task<QVariant> popResult(OrvaneModalRoute* route);

    // Re-places the content (after its preferred size changed).
    void relayout();

    // The route that holds `widget`, if any.
    static OrvaneModalRoute* of(const QWidget* widget);
    // The open routes of `window` (all windows when null), bottom first.
    static QList<OrvaneModalRoute*> openRoutes(const QWidget* window = nullptr);
    static OrvaneModalRoute* topOf(const QWidget* window);
    static bool isKindOpen(const QString& kindKey);
    static int openCount(const QString& routeName);
    // Puts the window's routes above every other child (after an overlay rose).
    static void raiseRoutes(QWidget* window);

    // A dialog's frame: centred, at its preferred width and height, kept
    // `insets` from the window's edges.
    static QRect centredPlacement(const QSize& overlay, QWidget* content);
    static constexpr int dialogHorizontalInset = 40;
    static constexpr int dialogVerticalInset = 24;

Q_SIGNALS:
    // Once, when the route ends (also when it is destroyed without a pop).
    void popped(const QVariant& result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;

private:
    OrvaneModalRoute(QWidget* window, const ModalRouteOptions& options);
    void finish(const QVariant& result);
    void focusInside();

    ModalRouteOptions m_options;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_content;
    Placement m_placement;
    QPointer<QWidget> m_previousFocus;
    QVariant m_result;
    std::function<bool()> m_popGuard;
    bool m_open = true;

    friend class ModalInputBlocker;
};

// Tells watchers about routes opening and ending over one window; a child of
// the window.
class OrvaneModalRouteEvents : public QObject {
    Q_OBJECT
public:
    // The events of `window` (a top-level widget), made on first request.
    static OrvaneModalRouteEvents* of(QWidget* window);

Q_SIGNALS:
    void pushed(OrvaneModalRoute* route);
    void removed(OrvaneModalRoute* route);

private:
    explicit OrvaneModalRouteEvents(QObject* parent) : QObject(parent) {}
};
