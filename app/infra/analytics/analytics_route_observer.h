#pragma once
// Watches the root navigator: every page that comes to the front is reported
// as a screen view under its trimmed route name (a push reports the pushed
// page, a pop the page or route that becomes visible again, a replacement the
// new page). Dialogs and popups are not pages: opening one reports nothing,
// closing it reports the page underneath again. Routes without a name are
// not reported. The application's own reports wait for the window's next
// frame (afterNextFrame): a screen view is written once the screen is drawn,
// never before its first frame.
//
// Screens may also follow their own page: a RouteAware subscribed with its
// page's route id hears when the page is pushed or popped and when another
// page covers it or uncovers it.

#include "infra/navigation_service/app_navigator.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

class RouteAware {
public:
    virtual ~RouteAware() = default;
    virtual void didPush() {}     // this page was pushed
    virtual void didPop() {}      // this page was popped
    virtual void didPushNext() {} // a page was pushed over this one
    virtual void didPopNext() {}  // the page over this one was popped
};

class AnalyticsRouteObserver : public NavigatorObserver {
public:
    using ScreenSink = std::function<void(const QString& screenName)>;

    // Reports through `sink` (the analytics helper's screen view once the
    // navigator's window has drawn its next frame, when empty).
    explicit AnalyticsRouteObserver(ScreenSink sink = {});

    // A sink that hands each screen to `send` once the window `window()`
    // belongs to has drawn its next frame (NextFrame::after), in the order the
    // screens came: those that come while earlier ones are sent wait for the
    // frame after.
    static ScreenSink afterNextFrame(std::function<QCoro::Task<void>(QString)> send,
                                     std::function<QObject*()> window);

    void subscribe(RouteAware* aware, quint64 routeId);
    // Ends every subscription of `aware`; call it before `aware` is destroyed.
    void unsubscribe(RouteAware* aware);

    void didPush(const RouteInfo& route, const std::optional<RouteInfo>& previous) override;
    void didPop(const RouteInfo& route, const std::optional<RouteInfo>& previous) override;
    void didReplace(const std::optional<RouteInfo>& newRoute, const std::optional<RouteInfo>& oldRoute) override;

private:
    void sendScreen(const std::optional<RouteInfo>& route);
    void tell(quint64 routeId, void (RouteAware::*event)());

    ScreenSink m_sink;
    std::vector<std::pair<RouteAware*, quint64>> m_subscriptions;
};
