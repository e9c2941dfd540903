#pragma once
// Notices that the user closed the preview in a Chromium-family browser that
// this program started with remote debugging: the browser's DevTools HTTP
// endpoint on 127.0.0.1 ("/json/list") is polled once a second. The closed
// callback runs at most once, and never after stop. A preview that has not
// appeared yet is waited for; an endpoint that never answered never counts as
// a closed browser; one that answered before counts as closed after two
// failed polls in a row. The static operations close the preview's pages
// ("/json/close/<id>") and tell whether one is still open; none of them
// throws.

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;

// One page the DevTools endpoint reports: its id (never empty) and address.
struct DevToolsPageTarget {
    QString id;
    QString url;

    bool operator==(const DevToolsPageTarget&) const = default;
};

class ChromiumPreviewTabWatcher final : public QObject {
    Q_OBJECT

public:
    static constexpr int devToolsPort = 9223;
    static constexpr std::chrono::milliseconds requestLimit{800};
    static constexpr std::chrono::milliseconds pollInterval{1000};
    static constexpr int failedFetchesForClosed = 2;
    // The port assumed for an address without one.
    static constexpr int defaultPort = 80;

    ChromiumPreviewTabWatcher(int port, QString previewUrl, std::function<void()> onClosed,
                              std::chrono::milliseconds interval = pollInterval);
    ~ChromiumPreviewTabWatcher() override;

    // Polls every interval from now on, and once at once (awaited).
    QCoro::Task<void> start();
    void stop();
    bool isStopped() const { return m_stopped; }

    // Closes every page that shows the preview, one after another.
    static QCoro::Task<void> closeMatchingTabs(QString previewUrl, int port = devToolsPort);
    // True when a page shows the preview; false when the endpoint cannot tell.
    static QCoro::Task<bool> previewStillOpen(QString previewUrl, int port = devToolsPort);
    // Same loopback host (localhost and 0.0.0.0 count as 127.0.0.1) and, when
    // the preview names one, the same port; scheme and path do not count.
    static bool urlMatchesPreview(const QString& previewUrl, const QString& pageUrl);
    // The decision after one poll; `pages` is none when the fetch failed.
    static bool shouldStopPreview(const std::optional<QList<DevToolsPageTarget>>& pages, const QString& previewUrl,
                                  bool devToolsReached, bool previewSeen, const std::optional<QString>& matchedPageId,
                                  int failedFetches);

private:
    // The pages of the endpoint; none on any failure (it never throws).
    static QCoro::Task<std::optional<QList<DevToolsPageTarget>>> fetchPageTargets(int port);
    static QCoro::Task<void> closeTarget(int port, QString id);
    QCoro::Task<void> poll();
    void notifyTabClosed();

    int m_port;
    QString m_previewUrl;
    std::function<void()> m_onClosed;
    std::chrono::milliseconds m_interval;
    std::unique_ptr<AppTimer> m_timer;
    std::optional<QString> m_matchedPageId;
    bool m_stopped = false;
    bool m_closedReported = false;
    bool m_previewSeen = false;
    bool m_devToolsReached = false;
    bool m_polling = false; // a fetch is on its way: the ticks meanwhile skip
    int m_failedFetches = 0;
};
