#pragma once
// The application's navigator: a stack of pages over one stacked host, built
// from a table of named routes and a generator for names outside the table.
// Only the top page is shown; the pages below stay alive until they are popped
// or removed. Popup routes (dialogs) are tracked so observers see them, while
// the dialogs themselves stay separate windows.
//
// A page comes in with a short fade unless its route says otherwise (the
// project editor appears and goes without one). A page may refuse to be popped
// (setPopScope), as the start view and the gate views do.

#include "infra/navigation_service/app_navigator.h"

#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class NavigatorKey;
class QStackedLayout;

class OrvaneNavigator : public QWidget, public AppNavigator {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultTransitionDuration{200};

    using PageBuilder = std::function<QWidget*(const QVariant& arguments)>;
    struct PageRoute {
        PageBuilder builder;
        std::chrono::milliseconds transitionDuration = defaultTransitionDuration;
    };
    // For names outside the table: a route, or none.
    using RouteGenerator = std::function<std::optional<PageRoute>(const QString& name, const QVariant& arguments)>;

    struct Options {
        QMap<QString, PageBuilder> routes; // named routes, default transition
        QString initialRoute;
        RouteGenerator onGenerateRoute;
        std::vector<NavigatorObserver*> observers; // told in this order
        NavigatorKey* key = nullptr;               // attached while the navigator lives
    };

    explicit OrvaneNavigator(Options options, QWidget* parent = nullptr);
    ~OrvaneNavigator() override;

    // A page that refuses to be popped (its back action is blocked).
    static void setPopScope(QWidget* page, bool canPop);
    // A page that decides each pop itself: the guard answers whether the page
    // may go now (a refusing guard may start the page's own way out).
    static void setPopGuard(QWidget* page, std::function<bool()> guard);

    QObject* navigatorObject() override { return this; }
    bool hasRoute(const QString& name, const QVariant& arguments = {}) const override;
    bool pushNamed(const QString& name, const QVariant& arguments = {}) override;
    bool pushNamedAndRemoveUntil(const QString& name, const RoutePredicate& keep,
                                 const QVariant& arguments = {}) override;
    bool canPop() const override;
    void pop() override;
    std::optional<RouteInfo> routeOf(const QObject* context) const override;
    bool isFirst(quint64 routeId) const override;
    bool allowsPop(quint64 routeId) const override;
    bool hasPopGuard(quint64 routeId) const override;
    quint64 pushPopup(const QString& name) override;
    void removePopup(quint64 routeId) override;

    // The pages' route names, bottom first.
    QStringList pageNames() const;
    QWidget* topPage() const;
    // How much of the top page shows while it fades in; 1 once it has.
    double topPageOpacity() const;
    std::optional<RouteInfo> topRoute() const;
    std::chrono::milliseconds transitionDurationOf(quint64 routeId) const;

private:
    struct Page {
        RouteInfo info;
        QPointer<QWidget> widget;
        std::chrono::milliseconds transition;
    };

    std::optional<PageRoute> resolve(const QString& name, const QVariant& arguments) const;
    bool pushPage(const QString& name, const QVariant& arguments);
    void removePageAt(std::size_t index);
    // Takes a page that left the stack off the host and deletes its widget.
    void discard(const Page& page);
    void showTop(std::chrono::milliseconds transition, bool replacesShownPage);
    const Page* findPage(quint64 routeId) const;

    Options m_options;
    QStackedLayout* m_stack = nullptr;
    std::vector<Page> m_pages;
    std::vector<RouteInfo> m_popups;
    quint64 m_nextId = 0;
};
