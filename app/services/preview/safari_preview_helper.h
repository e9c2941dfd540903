#pragma once
// Safari's preview tabs, driven through AppleScript ("osascript -e SCRIPT"):
// open or focus the preview, ask whether it is still open, close it, and a
// watcher that polls once a second and reports a closed preview once.
//
// A tab counts as the preview when its address begins with the preview's
// loopback root on 127.0.0.1 or localhost ("http://127.0.0.1:3850/"): host
// and port are compared whole, so a tab on port 38501 is not the preview of
// port 3850. Safari is always pointed at that root. Nothing here throws: a
// script that cannot run gives false (open), an open tab (poll) or nothing
// (close). Safari exists only on macOS (isAvailable).

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class AppTimer;

struct SafariPreviewPoll {
    bool safariRunning = false;
    bool tabOpen = false;

    bool operator==(const SafariPreviewPoll&) const = default;
};

class SafariPreviewHelper {
public:
    // The port assumed for an address without one.
    static constexpr int defaultPort = 80;

    // True on macOS, where Safari is.
    static bool isAvailable();
    static QCoro::Task<bool> openOrFocusPreviewTab(QString previewUrl);
    static QCoro::Task<SafariPreviewPoll> pollPreviewTab(QString previewUrl);
    static QCoro::Task<void> closePreviewTabs(QString previewUrl);

    // "http://127.0.0.1:<port>/" for an address with a scheme; else the
    // trimmed text unchanged.
    static QString normalizeLoopbackRoot(const QString& url);
    // The address prefixes a preview tab begins with; none for an address
    // that does not parse.
    static QStringList loopbackPortNeedles(const QString& url);
    static QString escapeAppleScriptString(const QString& text);

    // The three scripts, for `previewUrl`; empty when there are no needles.
    static QString openOrFocusScript(const QString& previewUrl);
    static QString pollScript(const QString& previewUrl);
    static QString closeScript(const QString& previewUrl);

    SafariPreviewHelper() = delete;
};

class SafariPreviewTabWatcher final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pollInterval{1000};
    // Polls that miss a tab never seen, while Safari runs, before it counts as closed.
    static constexpr int missesForClosed = 3;

    SafariPreviewTabWatcher(QString previewUrl, std::function<void()> onClosed,
                            std::chrono::milliseconds interval = pollInterval);
    ~SafariPreviewTabWatcher() override;

    QCoro::Task<void> start();
    void stop();
    bool isStopped() const { return m_stopped; }

private:
    QCoro::Task<void> poll();

    QString m_previewUrl;
    std::function<void()> m_onClosed;
    std::chrono::milliseconds m_interval;
    std::unique_ptr<AppTimer> m_timer;
    bool m_stopped = false;
    bool m_closedReported = false;
    bool m_previewSeen = false;
    int m_misses = 0;
};
