// Safari's preview tabs, driven through AppleScript ("osascript -e SCRIPT").
#include "services/preview/safari_preview_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/process/safe_process_helper.h"

#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString osascript = u"osascript"_s;

QString tabConditions(const QStringList& needles)
{
    QStringList terms;
    for (const QString& needle : needles)
        terms << u"(tabURL starts with \""_s + SafariPreviewHelper::escapeAppleScriptString(needle) + u"\")"_s;
    return terms.join(u" or "_s);
}

QCoro::Task<ProcessResult> runScript(QString script)
{
    auto running = SafeProcessHelper::run(osascript, {u"-e"_s, std::move(script)});
    co_return co_await running;
}

} // namespace

bool SafariPreviewHelper::isAvailable()
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

QString SafariPreviewHelper::normalizeLoopbackRoot(const QString& url)
{
    const QString trimmed = url.trimmed();
    const QUrl parsed(trimmed);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return trimmed;
    return u"http://127.0.0.1:"_s + QString::number(parsed.port(defaultPort)) + u'/';
}

QStringList SafariPreviewHelper::loopbackPortNeedles(const QString& url)
{
    const QUrl root(normalizeLoopbackRoot(url));
    if (!root.isValid() || root.scheme().isEmpty())
        return {};
    const QString port = QString::number(root.port(defaultPort));
    // The whole authority and the slash after it: Safari gives every http
    // address a path, so the prefix compares host and port exactly.
    return {u"http://127.0.0.1:"_s + port + u'/', u"http://localhost:"_s + port + u'/'};
}

QString SafariPreviewHelper::escapeAppleScriptString(const QString& text)
{
    QString escaped = text;
    // Backslashes go first. The other way round, the backslash just put before a quote would be
    // doubled: a"b would become a\"b and then a\\"b, where the quote ends the AppleScript literal.
    escaped.replace(u"\\"_s, u"\\\\"_s);
    escaped.replace(u"\""_s, u"\\\""_s);
    return escaped;
}

QString SafariPreviewHelper::openOrFocusScript(const QString& previewUrl)
{
    const QStringList needles = loopbackPortNeedles(previewUrl);
    if (needles.isEmpty())
        return {};
    // The first matching tab is pointed at the root, made current and its window raised; "return"
    // then ends the script, so a new tab is made only without a match. With no window open there
    // is no front window to hold a tab, hence the new document. The "try" sits inside the loop, so
    // a tab whose address cannot be read is skipped and the search goes on.
    return u"tell application \"Safari\"\n"
           u"  activate\n"
           u"  set previewURL to \""_s
        + escapeAppleScriptString(normalizeLoopbackRoot(previewUrl))
        + u"\"\n"
          u"  repeat with w in windows\n"
          u"    repeat with t in tabs of w\n"
          u"      try\n"
          u"        set tabURL to URL of t\n"
          u"        if "_s
        + tabConditions(needles)
        + u" then\n"
          u"          set URL of t to previewURL\n"
          u"          set current tab of w to t\n"
          u"          set index of w to 1\n"
          u"          return\n"
          u"        end if\n"
          u"      end try\n"
          u"    end repeat\n"
          u"  end repeat\n"
          u"  if (count of windows) is 0 then\n"
          u"    make new document with properties {URL:previewURL}\n"
          u"  else\n"
          u"    tell front window\n"
          u"      set current tab to (make new tab with properties {URL:previewURL})\n"
          u"    end tell\n"
          u"  end if\n"
          u"end tell\n"_s;
}

QString SafariPreviewHelper::pollScript(const QString& previewUrl)
{
    const QStringList needles = loopbackPortNeedles(previewUrl);
    if (needles.isEmpty())
        return {};
    // The running test stands outside the "tell" block because addressing Safari there would
    // launch it. The words returned are the ones pollPreviewTab compares, so both must change
    // together.
    return u"if application \"Safari\" is running then\n"
           u"  tell application \"Safari\"\n"
           u"    repeat with w in windows\n"
           u"      repeat with t in tabs of w\n"
           u"        try\n"
           u"          set tabURL to URL of t\n"
           u"          if "_s
        + tabConditions(needles)
        + u" then return \"yes\"\n"
          u"        end try\n"
          u"      end repeat\n"
          u"    end repeat\n"
          u"  end tell\n"
          u"  return \"no\"\n"
          u"else\n"
          u"  return \"not-running\"\n"
          u"end if\n"_s;
}

QString SafariPreviewHelper::closeScript(const QString& previewUrl)
{
    const QStringList needles = loopbackPortNeedles(previewUrl);
    if (needles.isEmpty())
        return {};
    // Windows and tabs are counted down because closing one shifts the numbers after it: with tabs
    // 1 to 3, closing tab 2 turns tab 3 into tab 2, and a rising loop would pass it over.
    return u"if application \"Safari\" is running then\n"
           u"  tell application \"Safari\"\n"
           u"    set windowCount to count of windows\n"
           u"    repeat with wi from windowCount to 1 by -1\n"
           u"      tell window wi\n"
           u"        set tabCount to count of tabs\n"
           u"        repeat with ti from tabCount to 1 by -1\n"
           u"          try\n"
           u"            set tabURL to URL of tab ti\n"
           u"            if "_s
        + tabConditions(needles)
        + u" then\n"
          u"              close tab ti\n"
          u"            end if\n"
          u"          end try\n"
          u"        end repeat\n"
          u"      end tell\n"
          u"    end repeat\n"
          u"  end tell\n"
          u"end if\n"_s;
}

QCoro::Task<bool> SafariPreviewHelper::openOrFocusPreviewTab(QString previewUrl)
{
    const QString script = openOrFocusScript(previewUrl);
    if (script.isEmpty())
        co_return false;
    try {
        auto running = runScript(script);
        const ProcessResult result = co_await running;
        co_return result.exitCode == 0;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<SafariPreviewPoll> SafariPreviewHelper::pollPreviewTab(QString previewUrl)
{
    const QString script = pollScript(previewUrl);
    // An address without needles counts as Safari not running, which the watcher reports as closed
    // at its first poll.
    if (script.isEmpty())
        co_return SafariPreviewPoll{false, false};
    try {
        auto running = runScript(script);
        const ProcessResult result = co_await running;
        const QString answer = result.standardOutput.trimmed();
        if (answer == u"yes"_s)
            co_return SafariPreviewPoll{true, true};
        if (answer == u"not-running"_s)
            co_return SafariPreviewPoll{false, false};
        co_return SafariPreviewPoll{true, false};
    } catch (...) {
        // A poll that cannot run never ends a preview.
        co_return SafariPreviewPoll{true, true};
    }
}

QCoro::Task<void> SafariPreviewHelper::closePreviewTabs(QString previewUrl)
{
    const QString script = closeScript(previewUrl);
    if (script.isEmpty())
        co_return;
    try {
        auto running = runScript(script);
        co_await running;
    } catch (...) {
        // closing is a courtesy: a Safari that does not answer is left as it is
    }
}

SafariPreviewTabWatcher::SafariPreviewTabWatcher(QString previewUrl, std::function<void()> onClosed,
                                                 std::chrono::milliseconds interval)
    : m_previewUrl(std::move(previewUrl))
    , m_onClosed(std::move(onClosed))
    , m_interval(interval)
{
}

SafariPreviewTabWatcher::~SafariPreviewTabWatcher() = default;

// A stopped watcher stays stopped, as nothing clears m_stopped. Starting again before that
// replaces the timer. The first poll runs at once instead of after an interval, and the caller
// waits for its answer.
QCoro::Task<void> SafariPreviewTabWatcher::start()
{
    if (m_stopped)
        co_return;
    if (m_timer)
        m_timer->stop();
    m_timer = AppClock::instance().createTimer();
    const QPointer<SafariPreviewTabWatcher> self(this);
    m_timer->start(m_interval, true, [self] {
        if (self)
            GuardedScope::start(self->poll());
    });
    auto polling = poll();
    co_await polling;
}

void SafariPreviewTabWatcher::stop()
{
    // The flag is set before the timer goes, so a poll still waiting for osascript drops its
    // answer when it resumes.
    m_stopped = true;
    if (m_timer)
        m_timer->stop();
    m_timer.reset();
}

QCoro::Task<void> SafariPreviewTabWatcher::poll()
{
    if (m_stopped || m_closedReported)
        co_return;
    const QPointer<SafariPreviewTabWatcher> self(this);
    auto polling = SafariPreviewHelper::pollPreviewTab(m_previewUrl);
    const SafariPreviewPoll answer = co_await polling;
    // The await may outlast the watcher, so self is tested before a member is read. The flags are
    // tested again because a stop, or an overlapping poll that already reported, may have come
    // while the script ran.
    if (!self || m_stopped || m_closedReported)
        co_return;
    if (answer.tabOpen) {
        m_previewSeen = true;
        m_misses = 0;
        co_return;
    }
    ++m_misses;
    // A tab seen before counts as closed at its first miss, and so does a Safari that is not
    // running. A tab not yet seen gets time to appear: misses 1 and 2 wait, miss 3 reports.
    const bool closed = m_previewSeen || !answer.safariRunning || m_misses >= missesForClosed;
    if (!closed)
        co_return;
    m_closedReported = true;
    stop();
    // The flag and the stop come first so that the report is made once. The callback is copied to
    // a local because it may destroy this watcher, and m_onClosed with it, while it runs.
    const std::function<void()> onClosed = m_onClosed;
    if (onClosed)
        onClosed();
}
