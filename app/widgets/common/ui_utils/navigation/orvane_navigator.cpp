#include "widgets/common/ui_utils/navigation/orvane_navigator.h"

#include "infra/navigation_service/navigation_service.h"
#include "infra/window/refresh_rate_animation_driver.h"
#include "widgets/common/ui_utils/crash/failed_part_view.h"
#include "widgets/common/ui_utils/window/window_frame_pacer.h"

#include <QDebug>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStackedLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {
constexpr const char* popScopeProperty = "orvanePopScopeCanPop";
constexpr const char* popGuardName = "orvanePopGuard";

class PopGuardHolder final : public QObject {
public:
    PopGuardHolder(std::function<bool()> guard, QObject* parent) : QObject(parent), guard(std::move(guard))
    {
        setObjectName(QLatin1String(popGuardName));
    }
    std::function<bool()> guard;
};

PopGuardHolder* popGuardOf(const QWidget* page)
{
    return page ? page->findChild<PopGuardHolder*>(QLatin1String(popGuardName), Qt::FindDirectChildrenOnly)
                : nullptr;
}

constexpr const char* pageFadeName = "orvanePageFade";
// The rows of one band of the fade's fill (PageFade::paintEvent).
constexpr int fillBandRows = 32;

// The colour behind the navigator's pages: the background of the nearest
// widget from the navigator down to its window that fills its own (a window
// always does).
QColor backdropOf(const QWidget* navigator)
{
    const QWidget* widget = navigator;
    while (!widget->autoFillBackground() && !widget->isWindow() && widget->parentWidget())
        widget = widget->parentWidget();
    return widget->palette().color(widget->backgroundRole());
}

// Fades the top page in by drawing the backdrop over it, less of it each
// frame. That is the same picture as drawing the page itself with growing
// opacity over that one colour, but the page is drawn as it is, under one
// translucent fill, where an opacity effect would render the whole page into
// a buffer of its own every frame. Clicks pass through.
class PageFade final : public QWidget {
public:
    PageFade(QWidget* navigator, QColor backdrop) : QWidget(navigator), m_backdrop(backdrop)
    {
        setObjectName(QLatin1String(pageFadeName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(navigator->rect());
        navigator->installEventFilter(this);
        raise();
        show();
    }

    double pageOpacity() const { return m_pageOpacity; }
    void setPageOpacity(double opacity)
    {
        m_pageOpacity = opacity;
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }

    // In bands: the raster engine blends a translucent fill of more than
    // about a hundred rows in pieces on the global thread pool and waits for
    // them. The first such fill starts the pool's threads in the middle of
    // the frame, and one while the pool is busy with other work waits behind
    // it; a band at a time is blended here, as fast, to the same pixels.
    void paintEvent(QPaintEvent* event) override
    {
        QColor cover = m_backdrop;
        cover.setAlphaF(float(cover.alphaF() * (1.0 - m_pageOpacity)));
        QPainter painter(this);
        const QRect area = event->rect() & rect();
        for (int top = area.top(); top <= area.bottom(); top += fillBandRows)
            painter.fillRect(QRect(area.left(), top, area.width(), qMin(fillBandRows, area.bottom() + 1 - top)), cover);
    }

private:
    QColor m_backdrop;
    double m_pageOpacity = 0.0;
};

// A page that takes the place of a shown one begins one refresh into its
// fade: at the transparent start its frame would draw nothing of it, and the
// window would show the page a refresh late. The first page, with nothing
// before it, fades in from nothing. A fade still running for an earlier page
// ends with the new one.
void fadeIn(QWidget* navigator, QWidget* page, std::chrono::milliseconds duration, bool replacesShownPage)
{
    delete navigator->findChild<PageFade*>(QLatin1String(pageFadeName), Qt::FindDirectChildrenOnly);
    if (duration.count() <= 0)
        return;
    QPointer<PageFade> fade = new PageFade(navigator, backdropOf(navigator));
    auto* animation = new QVariantAnimation(fade);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation, &QVariantAnimation::valueChanged, fade, [fade](const QVariant& value) {
        fade->setPageOpacity(value.toDouble());
    });
    QObject::connect(animation, &QVariantAnimation::finished, fade, [fade] { fade->deleteLater(); });
    // The fade belongs to its page: it goes with it.
    QObject::connect(page, &QObject::destroyed, fade, [fade] { delete fade.data(); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    if (replacesShownPage) {
        const QScreen* screen = page->screen();
        const qint64 refreshMs =
            RefreshRateAnimationDriver::periodNs(screen ? screen->refreshRate() : 0.0) / 1'000'000;
        animation->setCurrentTime(int(std::min<qint64>(refreshMs, duration.count())));
    }
}
} // namespace

OrvaneNavigator::OrvaneNavigator(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    if (m_options.key)
        m_options.key->attach(this);
    if (!m_options.initialRoute.isEmpty())
        pushNamed(m_options.initialRoute);
}

OrvaneNavigator::~OrvaneNavigator()
{
    if (m_options.key)
        m_options.key->detach(this);
}

void OrvaneNavigator::setPopScope(QWidget* page, bool canPop)
{
    page->setProperty(popScopeProperty, canPop);
}

void OrvaneNavigator::setPopGuard(QWidget* page, std::function<bool()> guard)
{
    delete popGuardOf(page);
    if (guard)
        new PopGuardHolder(std::move(guard), page);
}

std::optional<OrvaneNavigator::PageRoute> OrvaneNavigator::resolve(const QString& name,
                                                                   const QVariant& arguments) const
{
    const auto it = m_options.routes.constFind(name);
    if (it != m_options.routes.constEnd())
        return PageRoute{it.value(), defaultTransitionDuration};
    if (m_options.onGenerateRoute)
        return m_options.onGenerateRoute(name, arguments);
    return std::nullopt;
}

bool OrvaneNavigator::pushPage(const QString& name, const QVariant& arguments)
{
    const std::optional<PageRoute> route = resolve(name, arguments);
    // A page whose construction fails shows the failed-part notice instead.
    QWidget* widget = route && route->builder
                          ? FailedPartView::guardedBuild([&] { return route->builder(arguments); }, nullptr,
                                                         QStringLiteral("the page ") + name)
                          : nullptr;
    if (!widget) {
        qWarning().noquote() << QStringLiteral("OrvaneNavigator: no route named \"%1\"").arg(name);
        return false;
    }
    const std::optional<RouteInfo> previous = topRoute();
    Page page{RouteInfo{++m_nextId, name, arguments, false}, widget, route->transitionDuration};
    m_pages.push_back(page);
    m_stack->addWidget(widget);
    showTop(page.transition, previous.has_value());
    for (NavigatorObserver* observer : m_options.observers)
        observer->didPush(page.info, previous);
    return true;
}

bool OrvaneNavigator::hasRoute(const QString& name, const QVariant& arguments) const
{
    const std::optional<PageRoute> route = resolve(name, arguments);
    return route && route->builder;
}

bool OrvaneNavigator::pushNamed(const QString& name, const QVariant& arguments)
{
    return pushPage(name, arguments);
}

bool OrvaneNavigator::pushNamedAndRemoveUntil(const QString& name, const RoutePredicate& keep,
                                              const QVariant& arguments)
{
    if (!pushPage(name, arguments))
        return false;
    // Below the new page, nearest first.
    while (m_pages.size() >= 2) {
        const std::size_t index = m_pages.size() - 2;
        if (keep && keep(m_pages[index].info))
            break;
        removePageAt(index);
    }
    return true;
}

void OrvaneNavigator::removePageAt(std::size_t index)
{
    Page page = m_pages[index];
    m_pages.erase(m_pages.begin() + std::ptrdiff_t(index));
    discard(page);
    const std::optional<RouteInfo> below =
        index > 0 ? std::optional<RouteInfo>(m_pages[index - 1].info) : std::nullopt;
    for (NavigatorObserver* observer : m_options.observers)
        observer->didRemove(page.info, below);
}

void OrvaneNavigator::discard(const Page& page)
{
    if (!page.widget)
        return;
    m_stack->removeWidget(page.widget);
    page.widget->hide();
    // Later: the page may be the caller of the move that removes it.
    page.widget->deleteLater();
}

bool OrvaneNavigator::canPop() const
{
    return m_pages.size() > 1;
}

void OrvaneNavigator::pop()
{
    if (!canPop())
        return;
    Page page = m_pages.back();
    m_pages.pop_back();
    discard(page);
    showTop(page.transition, true);
    for (NavigatorObserver* observer : m_options.observers)
        observer->didPop(page.info, topRoute());
}

void OrvaneNavigator::showTop(std::chrono::milliseconds transition, bool replacesShownPage)
{
    if (m_pages.empty() || !m_pages.back().widget)
        return;
    QWidget* top = m_pages.back().widget;
    m_stack->setCurrentWidget(top);
    fadeIn(this, top, transition, replacesShownPage);
    WindowFramePacer::composeNextAtOnce(this);
}

const OrvaneNavigator::Page* OrvaneNavigator::findPage(quint64 routeId) const
{
    for (const Page& page : m_pages)
        if (page.info.id == routeId)
            return &page;
    return nullptr;
}

std::optional<RouteInfo> OrvaneNavigator::routeOf(const QObject* context) const
{
    for (const QObject* object = context; object; object = object->parent()) {
        for (const Page& page : m_pages)
            if (page.widget == object)
                return page.info;
        if (object == this)
            break;
    }
    return std::nullopt;
}

bool OrvaneNavigator::isFirst(quint64 routeId) const
{
    return !m_pages.empty() && m_pages.front().info.id == routeId;
}

bool OrvaneNavigator::allowsPop(quint64 routeId) const
{
    const Page* page = findPage(routeId);
    if (!page || !page->widget)
        return true;
    if (PopGuardHolder* holder = popGuardOf(page->widget))
        return holder->guard();
    const QVariant scope = page->widget->property(popScopeProperty);
    return !scope.isValid() || scope.toBool();
}

bool OrvaneNavigator::hasPopGuard(quint64 routeId) const
{
    const Page* page = findPage(routeId);
    return page && popGuardOf(page->widget) != nullptr;
}

quint64 OrvaneNavigator::pushPopup(const QString& name)
{
    const RouteInfo popup{++m_nextId, name, {}, true};
    const std::optional<RouteInfo> previous = m_popups.empty() ? topRoute() : std::optional(m_popups.back());
    m_popups.push_back(popup);
    for (NavigatorObserver* observer : m_options.observers)
        observer->didPush(popup, previous);
    return popup.id;
}

void OrvaneNavigator::removePopup(quint64 routeId)
{
    const auto it = std::find_if(m_popups.begin(), m_popups.end(), [routeId](const RouteInfo& r) { return r.id == routeId; });
    if (it == m_popups.end())
        return;
    const RouteInfo popup = *it;
    m_popups.erase(it);
    const std::optional<RouteInfo> below = m_popups.empty() ? topRoute() : std::optional(m_popups.back());
    for (NavigatorObserver* observer : m_options.observers)
        observer->didPop(popup, below);
}

QStringList OrvaneNavigator::pageNames() const
{
    QStringList names;
    for (const Page& page : m_pages)
        names.append(page.info.name);
    return names;
}

QWidget* OrvaneNavigator::topPage() const
{
    return m_pages.empty() ? nullptr : m_pages.back().widget.data();
}

double OrvaneNavigator::topPageOpacity() const
{
    const auto* fade = findChild<PageFade*>(QLatin1String(pageFadeName), Qt::FindDirectChildrenOnly);
    return fade ? fade->pageOpacity() : 1.0;
}

std::optional<RouteInfo> OrvaneNavigator::topRoute() const
{
    if (m_pages.empty())
        return std::nullopt;
    return m_pages.back().info;
}

std::chrono::milliseconds OrvaneNavigator::transitionDurationOf(quint64 routeId) const
{
    const Page* page = findPage(routeId);
    return page ? page->transition : std::chrono::milliseconds(0);
}
