#include "infra/analytics/analytics_route_observer.h"

#include "infra/analytics/analytics_helper.h"
#include "infra/app_lifecycle/after_first_screen.h"
#include "infra/async/event_loop_yield.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/navigation_service/navigation_service.h"
#include "infra/window/next_frame.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace {

bool isPage(const std::optional<RouteInfo>& route)
{
    return route && !route->isPopup;
}

// The screens an afterNextFrame sink holds for the next frame, and whether
// its sending runs.
struct WaitingScreens {
    QStringList names;
    bool sending = false;
};

QCoro::Task<void> sendAfterFrames(std::shared_ptr<WaitingScreens> waiting,
                                  std::function<QCoro::Task<void>(QString)> send, std::function<QObject*()> window)
{
    while (!waiting->names.isEmpty()) {
        // A screen pushed while its window is being put together (the first,
        // before the navigator is in the window) is drawn by the window it is
        // in once the event loop turns.
        co_await yieldToEventLoop();
        auto drawnTask = NextFrame::after(window ? window() : nullptr);
        co_await drawnTask;
        const QStringList names = std::exchange(waiting->names, {});
        for (const QString& name : names) {
            try {
                auto sendTask = send(name);
                co_await sendTask;
            } catch (...) {
                qWarning().noquote() << QStringLiteral("AnalyticsRouteObserver: ") + ErrorText::of(std::current_exception());
            }
        }
    }
    waiting->sending = false;
}

// A screen shown before the start's first screen has drawn its first frame
// (the start view) is sent with the rest of the work a start leaves until
// then, in the order shown; later screens go at once.
QCoro::Task<void> sendAfterFirstScreen(QString name)
{
    if (!AfterFirstScreen::hasBegun()) {
        AfterFirstScreen::leave([name] { GuardedScope::start(AnalyticsHelper::sendAnalyticsScreen(name)); });
        co_return;
    }
    auto sendTask = AnalyticsHelper::sendAnalyticsScreen(std::move(name));
    co_await sendTask;
}

} // namespace

AnalyticsRouteObserver::AnalyticsRouteObserver(ScreenSink sink) : m_sink(std::move(sink))
{
    if (!m_sink)
        m_sink = afterNextFrame([](QString name) { return sendAfterFirstScreen(std::move(name)); },
                                [] { return NavigationService::navigatorKey().currentContext(); });
}

AnalyticsRouteObserver::ScreenSink AnalyticsRouteObserver::afterNextFrame(std::function<QCoro::Task<void>(QString)> send,
                                                                          std::function<QObject*()> window)
{
    auto waiting = std::make_shared<WaitingScreens>();
    return [waiting, send = std::move(send), window = std::move(window)](const QString& name) {
        waiting->names << name;
        if (std::exchange(waiting->sending, true))
            return;
        GuardedScope::start(sendAfterFrames(waiting, send, window));
    };
}

void AnalyticsRouteObserver::subscribe(RouteAware* aware, quint64 routeId)
{
    if (!aware)
        return;
    const std::pair<RouteAware*, quint64> entry{aware, routeId};
    if (std::find(m_subscriptions.begin(), m_subscriptions.end(), entry) == m_subscriptions.end())
        m_subscriptions.push_back(entry);
}

void AnalyticsRouteObserver::unsubscribe(RouteAware* aware)
{
    std::erase_if(m_subscriptions, [aware](const auto& entry) { return entry.first == aware; });
}

void AnalyticsRouteObserver::didPush(const RouteInfo& route, const std::optional<RouteInfo>& previous)
{
    if (route.isPopup)
        return;
    sendScreen(route);
    if (isPage(previous))
        tell(previous->id, &RouteAware::didPushNext);
    tell(route.id, &RouteAware::didPush);
}

void AnalyticsRouteObserver::didPop(const RouteInfo& route, const std::optional<RouteInfo>& previous)
{
    if (!isPage(previous))
        return;
    sendScreen(previous);
    if (!route.isPopup) {
        tell(previous->id, &RouteAware::didPopNext);
        tell(route.id, &RouteAware::didPop);
    }
}

void AnalyticsRouteObserver::didReplace(const std::optional<RouteInfo>& newRoute, const std::optional<RouteInfo>&)
{
    if (isPage(newRoute))
        sendScreen(newRoute);
}

void AnalyticsRouteObserver::sendScreen(const std::optional<RouteInfo>& route)
{
    const QString name = route ? route->name.trimmed() : QString();
    if (!name.isEmpty() && m_sink)
        m_sink(name);
}

void AnalyticsRouteObserver::tell(quint64 routeId, void (RouteAware::*event)())
{
    // A copy: a screen may unsubscribe while being told.
    const auto subscriptions = m_subscriptions;
    for (const auto& [aware, id] : subscriptions)
        if (id == routeId)
            (aware->*event)();
}
