/*
 * Polls a browser's DevTools endpoint and reports once that the preview's page is gone. A timer
 * tick runs poll, which fetches the page list, updates what has been seen so far, and lets
 * shouldStopPreview decide; notifyTabClosed then stops the timer before it runs the callback. A
 * failed fetch is kept apart from an empty list throughout, since the two lead to different
 * decisions. The static operations share the fetch and the address match but need no watcher.
 */
#include "services/preview/chromium_preview_tab_watcher.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/json/cursor_json.h"
#include "services/preview/loopback_http_exchange.h"

#include <QPointer>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString normalizeLoopbackHost(const QString& host)
{
    const QString lower = host.toLower();
    if (lower == u"localhost"_s || lower == u"0.0.0.0"_s)
        return u"127.0.0.1"_s;
    return lower;
}

QString devToolsUrl(int port, const QString& path)
{
    return u"http://127.0.0.1:"_s + QString::number(port) + path;
}

} // namespace

ChromiumPreviewTabWatcher::ChromiumPreviewTabWatcher(int port, QString previewUrl, std::function<void()> onClosed,
                                                     std::chrono::milliseconds interval)
    : m_port(port)
    , m_previewUrl(std::move(previewUrl))
    , m_onClosed(std::move(onClosed))
    , m_interval(interval)
{
}

ChromiumPreviewTabWatcher::~ChromiumPreviewTabWatcher() = default;

bool ChromiumPreviewTabWatcher::urlMatchesPreview(const QString& previewUrl, const QString& pageUrl)
{
    const QUrl preview(previewUrl.trimmed());
    const QUrl page(pageUrl.trimmed());
    if (!preview.isValid() || !page.isValid() || preview.isEmpty() || page.isEmpty())
        return false;
    if (normalizeLoopbackHost(preview.host()) != normalizeLoopbackHost(page.host()))
        return false;
    if (preview.port() < 0)
        return true;
    if (page.port() >= 0)
        return page.port() == preview.port();
    return preview.port() == defaultPort;
}

// With a list, one matching page keeps the preview, and no match ends it only if the page was seen
// before. Without a list, the endpoint must have answered earlier and two fetches in a row must
// have failed: one failure gives false, the second true.
bool ChromiumPreviewTabWatcher::shouldStopPreview(const std::optional<QList<DevToolsPageTarget>>& pages,
                                                  const QString& previewUrl, bool devToolsReached, bool previewSeen,
                                                  const std::optional<QString>&, int failedFetches)
{
    if (pages) {
        for (const DevToolsPageTarget& page : *pages)
            if (urlMatchesPreview(previewUrl, page.url))
                return false;
        return previewSeen;
    }
    return (devToolsReached || previewSeen) && failedFetches >= failedFetchesForClosed;
}

QCoro::Task<std::optional<QList<DevToolsPageTarget>>> ChromiumPreviewTabWatcher::fetchPageTargets(int port)
{
    LoopbackHttpExchange exchange(devToolsUrl(port, u"/json/list"_s));
    // The head is given 1600 ms and the body 800 ms more, so one fetch can outlast the one-second
    // tick. That is why poll keeps a flag against overlap.
    auto heading = exchange.waitForHead(requestLimit + requestLimit);
    const bool headArrived = co_await heading;
    if (!headArrived || exchange.status() != 200)
        co_return std::nullopt;
    QByteArray body;
    auto reading = exchange.readBody(body, requestLimit);
    const bool bodyRead = co_await reading;
    if (!bodyRead || exchange.failure() != LoopbackHttpExchange::Failure::none)
        co_return std::nullopt;
    // Bytes that are not UTF-8 fail the fetch instead of being replaced.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        co_return std::nullopt;
    const std::optional<QVariant> document = CursorJson::decode(text.toUtf8());
    // None here means "cannot tell" and counts as a failed fetch. An empty list would say that the
    // browser has no pages, which ends a preview already seen.
    if (!document || document->typeId() != QMetaType::QVariantList)
        co_return std::nullopt;
    QList<DevToolsPageTarget> pages;
    const auto isText = [](const QVariant& value) { return value.typeId() == QMetaType::QString; };
    for (const QVariant& element : document->toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap object = element.toMap();
        const QVariant type = object.value(u"type"_s);
        const QVariant id = object.value(u"id"_s);
        const QVariant url = object.value(u"url"_s);
        // The endpoint also lists targets such as service workers, which are no tabs. An entry
        // with a missing or mistyped field is skipped and the others still count.
        if (!isText(type) || type.toString() != u"page"_s || !isText(id) || id.toString().isEmpty() || !isText(url))
            continue;
        pages.append({id.toString(), url.toString()});
    }
    std::optional<QList<DevToolsPageTarget>> found(std::move(pages));
    co_return found;
}

QCoro::Task<void> ChromiumPreviewTabWatcher::closeTarget(int port, QString id)
{
    // The encoding keeps the id within one path segment: "a/b" becomes "a%2Fb".
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(id));
    LoopbackHttpExchange exchange(devToolsUrl(port, u"/json/close/"_s + encoded));
    auto heading = exchange.waitForHead(requestLimit + requestLimit);
    co_await heading;
}

QCoro::Task<void> ChromiumPreviewTabWatcher::closeMatchingTabs(QString previewUrl, int port)
{
    // Closing is a courtesy: a browser that does not answer is left as it is.
    auto fetching = fetchPageTargets(port);
    const std::optional<QList<DevToolsPageTarget>> pages = co_await fetching;
    if (!pages)
        co_return;
    const QList<DevToolsPageTarget> list = *pages;
    for (const DevToolsPageTarget& page : list) {
        if (!urlMatchesPreview(previewUrl, page.url))
            continue;
        auto closing = closeTarget(port, page.id);
        co_await closing;
    }
}

QCoro::Task<bool> ChromiumPreviewTabWatcher::previewStillOpen(QString previewUrl, int port)
{
    auto fetching = fetchPageTargets(port);
    const std::optional<QList<DevToolsPageTarget>> pages = co_await fetching;
    const bool open = pages && std::any_of(pages->cbegin(), pages->cend(), [&previewUrl](const DevToolsPageTarget& page) {
        return urlMatchesPreview(previewUrl, page.url);
    });
    co_return open;
}

QCoro::Task<void> ChromiumPreviewTabWatcher::start()
{
    // A stopped watcher stays stopped, and a new watch needs a new object.
    if (m_stopped)
        co_return;
    // A repeated start replaces the running timer, so two timers do not tick side by side.
    if (m_timer)
        m_timer->stop();
    m_timer = AppClock::instance().createTimer();
    const QPointer<ChromiumPreviewTabWatcher> self(this);
    m_timer->start(m_interval, true, [self] {
        if (self)
            GuardedScope::start(self->poll());
    });
    auto polling = poll();
    co_await polling;
}

void ChromiumPreviewTabWatcher::stop()
{
    // The flag also reaches a fetch already on its way: poll checks it after the wait and drops
    // the result.
    m_stopped = true;
    if (m_timer)
        m_timer->stop();
    m_timer.reset();
}

QCoro::Task<void> ChromiumPreviewTabWatcher::poll()
{
    // One fetch at a time: a slow endpoint never gathers overlapping polls,
    // and nothing is on its way once the closing is reported.
    if (m_stopped || m_closedReported || m_polling)
        co_return;
    // The watcher can be destroyed while the fetch is awaited, so `self` is checked before a
    // member is touched again.
    const QPointer<ChromiumPreviewTabWatcher> self(this);
    const int port = m_port;
    m_polling = true;
    auto fetching = fetchPageTargets(port);
    const std::optional<QList<DevToolsPageTarget>> pages = co_await fetching;
    if (!self)
        co_return;
    m_polling = false;
    if (m_stopped || m_closedReported)
        co_return;
    if (!pages) {
        ++m_failedFetches;
    } else {
        m_devToolsReached = true;
        // Only failures in a row count: fail, success, fail leaves the counter at 1 and the
        // preview open.
        m_failedFetches = 0;
        for (const DevToolsPageTarget& page : *pages) {
            if (urlMatchesPreview(m_previewUrl, page.url)) {
                m_previewSeen = true;
                if (!m_matchedPageId)
                    m_matchedPageId = page.id;
                break;
            }
        }
    }
    // The state is updated before the decision, so a page seen in one poll and absent from the
    // next ends the preview at that second poll.
    if (shouldStopPreview(pages, m_previewUrl, m_devToolsReached, m_previewSeen, m_matchedPageId, m_failedFetches))
        notifyTabClosed();
}

void ChromiumPreviewTabWatcher::notifyTabClosed()
{
    if (m_closedReported || m_stopped)
        return;
    // Set before stop and the callback, so a nested call returns at the check above.
    m_closedReported = true;
    stop();
    // The callback may drop this watcher: it runs last, from a copy.
    const std::function<void()> onClosed = m_onClosed;
    if (onClosed)
        onClosed();
}
