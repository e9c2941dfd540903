#pragma once
// The navigator as code below the views sees it: a stack of routes, each a page
// (a screen) or a popup (a dialog or menu over the pages), named by a route
// name and carrying arguments. The UI layer's navigator implements it; the
// navigation controller drives it and observers watch it.

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QObject;

struct RouteInfo {
    quint64 id = 0;     // unique for the life of the navigator
    QString name;       // may be empty
    QVariant arguments; // invalid when none
    bool isPopup = false;
};

// Told of every change of the navigator's stack, in the order they happen.
class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(const RouteInfo& route, const std::optional<RouteInfo>& previous);
    virtual void didPop(const RouteInfo& route, const std::optional<RouteInfo>& previous);
    virtual void didRemove(const RouteInfo& route, const std::optional<RouteInfo>& previous);
    virtual void didReplace(const std::optional<RouteInfo>& newRoute, const std::optional<RouteInfo>& oldRoute);
};

class AppNavigator {
public:
    using RoutePredicate = std::function<bool(const RouteInfo&)>;

    virtual ~AppNavigator() = default;

    // The navigator as a QObject: its lifetime, and the context through which
    // code without a screen of its own opens dialogs.
    virtual QObject* navigatorObject() = 0;

    // Whether the navigator has a route for the name (in its table or from its
    // generator).
    virtual bool hasRoute(const QString& name, const QVariant& arguments = {}) const = 0;
    // Pushes the named route. False, with nothing pushed, for a name the
    // navigator has no route for.
    virtual bool pushNamed(const QString& name, const QVariant& arguments = {}) = 0;
    // Pushes the named route, then removes the routes below it, nearest first,
    // until `keep` accepts one; without `keep` every route below goes.
    virtual bool pushNamedAndRemoveUntil(const QString& name, const RoutePredicate& keep,
                                         const QVariant& arguments = {}) = 0;

    // Whether a page lies below the top page.
    virtual bool canPop() const = 0;
    // Pops the top page (popups close through their own dialogs).
    virtual void pop() = 0;

    // The page route that holds `context`: its page, or a widget inside it.
    virtual std::optional<RouteInfo> routeOf(const QObject* context) const = 0;
    virtual bool isFirst(quint64 routeId) const = 0;
    // False while the route's screen refuses to be popped (it blocks the back action).
    virtual bool allowsPop(quint64 routeId) const = 0;
    // The route's screen guards its pops itself: a refused pop is its to handle.
    virtual bool hasPopGuard(quint64 routeId) const
    {
        (void)routeId;
        return false;
    }

    // Popup routes: a dialog announces itself when it opens and when it closes,
    // so observers see it like any other route.
    virtual quint64 pushPopup(const QString& name) = 0;
    virtual void removePopup(quint64 routeId) = 0;
};
