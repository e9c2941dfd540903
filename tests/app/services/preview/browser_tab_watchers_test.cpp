// The browser tab watchers: the Chromium decision table and its DevTools
// requests against a scripted endpoint on loopback, and the Safari scripts,
// polls and misses through the fake osascript.

#include "infra/crash/guarded_scope.h"
#include "services/preview/chromium_preview_tab_watcher.h"
#include "services/preview/safari_preview_helper.h"

#include "support/coro_test.h"
#include "support/fake_tool_bin.h"
#include "support/qt_printers.h"
#include "support/recording_http_server.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using Pages = QList<DevToolsPageTarget>;

QByteArray pageList(const QList<QPair<QString, QString>>& pages)
{
    QByteArray body = "[";
    for (const auto& [id, url] : pages) {
        if (body.size() > 1)
            body += ',';
        body += R"({"type":"page","id":")" + id.toUtf8() + R"(","url":")" + url.toUtf8() + R"("})";
    }
    return body + "]";
}

int listRequests(const RecordingHttpServer& server)
{
    int count = 0;
    for (const auto& request : server.requests())
        count += request.path == QStringLiteral("/json/list") ? 1 : 0;
    return count;
}

// A port nobody listens on.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

TEST(ChromiumTabWatcher, UrlMatchingComparesNormalisedHostAndPort)
{
    const QString preview = QStringLiteral("http://127.0.0.1:3850/");
    struct Row {
        QString preview;
        QString page;
        bool matches;
    };
    const QList<Row> rows{
        {preview, "http://localhost:3850/about?x=1", true},
        {preview, "http://0.0.0.0:3850/", true},
        {preview, "https://LOCALHOST:3850/deep/page.html", true},
        {preview, "http://127.0.0.1:3851/", false},
        {preview, "http://127.0.0.1:38501/", false},
        {preview, "http://127.0.0.1/", false},
        {preview, "http://example.com:3850/", false},
        {preview, "about:blank", false},
        {preview, "", false},
        {"http://127.0.0.1/", "http://localhost:9999/", true},
        {"http://127.0.0.1:80/", "http://127.0.0.1/", true},
        {"  http://127.0.0.1:3850  ", " http://localhost:3850/ ", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ChromiumPreviewTabWatcher::urlMatchesPreview(row.preview, row.page), row.matches)
            << row.preview.toStdString() << " / " << row.page.toStdString();
}

TEST(ChromiumTabWatcher, DecisionTable)
{
    const QString preview = QStringLiteral("http://127.0.0.1:3850/");
    const Pages withPreview{{"a", "http://localhost:3850/"}, {"b", "https://example.com/"}};
    const Pages without{{"b", "https://example.com/"}};
    struct Row {
        const char* name;
        std::optional<Pages> pages;
        bool reached;
        bool seen;
        int failed;
        bool stop;
    };
    const QList<Row> rows{
        {"preview not yet shown", without, true, false, 0, false},
        {"preview still shown", withPreview, true, true, 0, false},
        {"shown before, now gone", without, true, true, 0, true},
        {"shown before, empty list", Pages{}, true, true, 0, true},
        {"never reached, many failures", std::nullopt, false, false, 9, false},
        {"reached, one failure", std::nullopt, true, false, 1, false},
        {"reached, two failures", std::nullopt, true, false, 2, true},
        {"seen, two failures", std::nullopt, false, true, 2, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ChromiumPreviewTabWatcher::shouldStopPreview(row.pages, preview, row.reached, row.seen, std::nullopt,
                                                               row.failed),
                  row.stop)
            << row.name;
}

TEST(ChromiumTabWatcher, PageListsThatAreNotListsOfPagesTellNothing)
{
    RecordingHttpServer devTools;
    const QString preview = QStringLiteral("http://127.0.0.1:3850/");
    struct Row {
        const char* name;
        int status;
        QByteArray body;
        bool open;
    };
    const QList<Row> rows{
        {"a page of the preview", 200, pageList({{"p", "http://localhost:3850/x"}}), true},
        {"another port only", 200, pageList({{"p", "http://localhost:3851/"}}), false},
        {"not a page", 200, R"([{"type":"iframe","id":"p","url":"http://localhost:3850/"}])", false},
        {"empty id", 200, R"([{"type":"page","id":"","url":"http://localhost:3850/"}])", false},
        {"url not text", 200, R"([{"type":"page","id":"p","url":3850}])", false},
        {"mixed elements", 200, R"([1,"x",{"type":"page","id":"p","url":"http://127.0.0.1:3850/"}])", true},
        {"an object", 200, R"({"type":"page","id":"p","url":"http://localhost:3850/"})", false},
        {"not JSON", 200, "[{", false},
        {"not UTF-8", 200, "[{\"type\":\"page\",\"id\":\"\xff\",\"url\":\"http://localhost:3850/\"}]", false},
        {"status 500", 500, pageList({{"p", "http://localhost:3850/"}}), false},
    };
    for (const Row& row : rows) {
        devTools.queueReply({row.status, row.body});
        EXPECT_EQ(runTask(ChromiumPreviewTabWatcher::previewStillOpen(preview, devTools.port())), row.open) << row.name;
    }
    EXPECT_FALSE(runTask(ChromiumPreviewTabWatcher::previewStillOpen(preview, closedPort()))) << "nobody listens";
}

TEST(ChromiumTabWatcher, ClosesEveryMatchingPageInListOrder)
{
    RecordingHttpServer devTools;
    devTools.queueReply({200, pageList({{"first", "http://localhost:3850/"},
                                        {"other", "http://localhost:3851/"},
                                        {"x?y", "http://127.0.0.1:3850/about"}})});
    runTask(ChromiumPreviewTabWatcher::closeMatchingTabs(QStringLiteral("http://127.0.0.1:3850/"), devTools.port()));
    QStringList paths;
    for (const auto& request : devTools.requests())
        paths << request.path;
    // The id is one path segment: "?" is escaped, not taken for a query.
    EXPECT_EQ(paths, (QStringList{"/json/list", "/json/close/first", "/json/close/x?y"}));

    // Nothing to close, or nobody to ask: no failure.
    runTask(ChromiumPreviewTabWatcher::closeMatchingTabs(QStringLiteral("http://127.0.0.1:3850/"), closedPort()));
}

// The watcher over a few polls of a scripted endpoint; `closed` counts reports.
struct WatchRun {
    RecordingHttpServer devTools;
    int closed = 0;
    std::unique_ptr<ChromiumPreviewTabWatcher> watcher;

    void start(int port, std::chrono::milliseconds interval = 20ms)
    {
        watcher = std::make_unique<ChromiumPreviewTabWatcher>(port, QStringLiteral("http://127.0.0.1:3850/"),
                                                              [this] { ++closed; }, interval);
        runTask(watcher->start());
    }
};

TEST(ChromiumTabWatcher, ReportsAClosedPreviewOnceAndNeverAfterStop)
{
    {
        SCOPED_TRACE("waits for the preview, then reports the first list without it");
        WatchRun run;
        run.devTools.queueReply({200, pageList({})});
        run.devTools.queueReply({200, pageList({{"p", "http://localhost:3850/"}})});
        run.devTools.setDefaultReply({200, pageList({{"q", "https://example.com/"}})});
        run.start(run.devTools.port());
        ASSERT_TRUE(processEventsWhile([&] { return run.closed == 0; }, 5000));
        const int polls = listRequests(run.devTools);
        EXPECT_GE(polls, 3);
        processEventsWhile([] { return true; }, 150);
        EXPECT_EQ(run.closed, 1);
        EXPECT_EQ(listRequests(run.devTools), polls) << "a watcher that reported polls no more";
        EXPECT_TRUE(run.watcher->isStopped());
    }
    {
        SCOPED_TRACE("an endpoint that answered once, then fails twice");
        WatchRun run;
        run.devTools.queueReply({200, pageList({})});
        run.devTools.setDefaultReply({500, "down"});
        run.start(run.devTools.port());
        ASSERT_TRUE(processEventsWhile([&] { return run.closed == 0; }, 5000));
        EXPECT_GE(listRequests(run.devTools), 3);
    }
    {
        SCOPED_TRACE("an endpoint that never answered, and a stopped watcher");
        WatchRun run;
        run.start(closedPort());
        processEventsWhile([] { return true; }, 300);
        EXPECT_EQ(run.closed, 0);

        WatchRun stopped;
        stopped.devTools.queueReply({200, pageList({{"p", "http://localhost:3850/"}})});
        stopped.devTools.setDefaultReply({200, pageList({})});
        // A long interval: on a busy machine the next poll may otherwise come
        // while the first is still under way, before the stop.
        stopped.start(stopped.devTools.port(), 10s);
        stopped.watcher->stop();
        processEventsWhile([] { return true; }, 150);
        EXPECT_EQ(stopped.closed, 0);
        EXPECT_EQ(listRequests(stopped.devTools), 1);
    }
}

// An endpoint slower than the interval: the ticks meanwhile ask nothing more.
TEST(ChromiumTabWatcher, PollsOneAtATime)
{
    WatchRun run;
    run.devTools.setDefaultReply({200, pageList({}), "application/json", true}); // never answered
    run.watcher = std::make_unique<ChromiumPreviewTabWatcher>(run.devTools.port(), QStringLiteral("http://127.0.0.1:3850/"),
                                                              [&run] { ++run.closed; }, 20ms);
    GuardedScope::start(run.watcher->start());
    processEventsWhile([] { return true; }, 300);
    EXPECT_EQ(listRequests(run.devTools), 1) << "a tick asked again while the first fetch waited";
    EXPECT_EQ(run.closed, 0);
}

TEST(SafariPreview, RootsNeedlesAndEscapes)
{
    struct Row {
        QString url;
        QString root;
        QStringList needles;
    };
    const QList<Row> rows{
        {"http://localhost:3850/about/page.html", "http://127.0.0.1:3850/",
         {"http://127.0.0.1:3850/", "http://localhost:3850/"}},
        {"  https://example.com/x ", "http://127.0.0.1:80/", {"http://127.0.0.1:80/", "http://localhost:80/"}},
        {"not a url", "not a url", {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SafariPreviewHelper::normalizeLoopbackRoot(row.url), row.root) << row.url.toStdString();
        EXPECT_EQ(SafariPreviewHelper::loopbackPortNeedles(row.url), row.needles) << row.url.toStdString();
    }
    // A tab is the preview only when its address begins with a needle: the
    // whole port and the slash after it.
    const QStringList needles = SafariPreviewHelper::loopbackPortNeedles(QStringLiteral("http://127.0.0.1:3850/"));
    for (const char* tab : {"http://127.0.0.1:38501/", "http://example.com/?u=http://localhost:3850/"})
        for (const QString& needle : needles)
            EXPECT_FALSE(QString::fromLatin1(tab).startsWith(needle)) << tab;
    EXPECT_EQ(SafariPreviewHelper::escapeAppleScriptString(QStringLiteral(R"(a"b\c)")), QStringLiteral(R"(a\"b\\c)"));
    EXPECT_TRUE(SafariPreviewHelper::pollScript(QStringLiteral("not a url")).isEmpty());
}

TEST(SafariPreview, OpenScriptText)
{
    EXPECT_EQ(SafariPreviewHelper::openOrFocusScript(QStringLiteral("http://localhost:3850/about")),
              QStringLiteral("tell application \"Safari\"\n"
                             "  activate\n"
                             "  set previewURL to \"http://127.0.0.1:3850/\"\n"
                             "  repeat with w in windows\n"
                             "    repeat with t in tabs of w\n"
                             "      try\n"
                             "        set tabURL to URL of t\n"
                             "        if (tabURL starts with \"http://127.0.0.1:3850/\") or "
                             "(tabURL starts with \"http://localhost:3850/\") then\n"
                             "          set URL of t to previewURL\n"
                             "          set current tab of w to t\n"
                             "          set index of w to 1\n"
                             "          return\n"
                             "        end if\n"
                             "      end try\n"
                             "    end repeat\n"
                             "  end repeat\n"
                             "  if (count of windows) is 0 then\n"
                             "    make new document with properties {URL:previewURL}\n"
                             "  else\n"
                             "    tell front window\n"
                             "      set current tab to (make new tab with properties {URL:previewURL})\n"
                             "    end tell\n"
                             "  end if\n"
                             "end tell\n"));
}

class SafariScripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bin.add(QStringLiteral("osascript"));
        m_bin.setEnv("FAKE_OSASCRIPT_LOG", m_scripts.path().toUtf8());
        m_bin.setEnv("FAKE_OSASCRIPT_ANSWERS", answersFile().toUtf8());
    }
    QString answersFile() const { return m_bin.root() + QStringLiteral("/answers"); }
    void answer(const QByteArray& lines) { writeTreeFile(answersFile(), lines); }
    int scriptsRun() const { return int(QDir(m_scripts.path()).entryList(QDir::Files).size()); }
    QString script(int number) const
    {
        QFile file(m_scripts.path() + u'/' + QString::number(number));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void clearScripts()
    {
        for (const QString& name : QDir(m_scripts.path()).entryList(QDir::Files))
            QFile::remove(m_scripts.path() + u'/' + name);
    }

    FakeToolBin m_bin;
    QTemporaryDir m_scripts;
};

TEST_F(SafariScripts, OpenPollAndCloseRunTheirScripts)
{
    const QString preview = QStringLiteral("http://127.0.0.1:3850/");
    answer("\n");
    EXPECT_TRUE(runTask(SafariPreviewHelper::openOrFocusPreviewTab(preview)));
    m_bin.setEnv("FAKE_OSASCRIPT_EXIT", "1");
    EXPECT_FALSE(runTask(SafariPreviewHelper::openOrFocusPreviewTab(preview)));
    m_bin.setEnv("FAKE_OSASCRIPT_EXIT", "0");
    EXPECT_EQ(script(1), SafariPreviewHelper::openOrFocusScript(preview));
    EXPECT_FALSE(runTask(SafariPreviewHelper::openOrFocusPreviewTab(QStringLiteral("no url")))) << "no needles";
    EXPECT_EQ(scriptsRun(), 2) << "no script without needles";

    struct Row {
        QByteArray printed;
        SafariPreviewPoll poll;
    };
    const QList<Row> rows{
        {"yes\n", {true, true}},
        {"  yes \n", {true, true}},
        {"not-running\n", {false, false}},
        {"no\n", {true, false}},
        {"\n", {true, false}},
        {"maybe\n", {true, false}},
    };
    for (const Row& row : rows) {
        clearScripts();
        answer(row.printed);
        EXPECT_EQ(runTask(SafariPreviewHelper::pollPreviewTab(preview)), row.poll) << row.printed.toStdString();
        EXPECT_EQ(script(1), SafariPreviewHelper::pollScript(preview));
    }

    clearScripts();
    runTask(SafariPreviewHelper::closePreviewTabs(preview));
    EXPECT_EQ(script(1), SafariPreviewHelper::closeScript(preview));
    EXPECT_TRUE(script(1).contains(QStringLiteral("repeat with wi from windowCount to 1 by -1\n")));
    EXPECT_TRUE(script(1).contains(QStringLiteral("(tabURL starts with \"http://localhost:3850/\") then\n"
                                                  "              close tab ti\n")));
}

TEST(SafariPreviewNoTool, AScriptThatCannotRunNeverEndsAPreview)
{
    FakeToolBin bin;
    QTemporaryDir empty;
    bin.setEnv("PATH", empty.path().toUtf8());
    const QString preview = QStringLiteral("http://127.0.0.1:3850/");
    EXPECT_EQ(runTask(SafariPreviewHelper::pollPreviewTab(preview)), (SafariPreviewPoll{true, true}));
    EXPECT_FALSE(runTask(SafariPreviewHelper::openOrFocusPreviewTab(preview)));
    runTask(SafariPreviewHelper::closePreviewTabs(preview));
}

TEST_F(SafariScripts, WatcherCountsMisses)
{
    struct Row {
        const char* name;
        QByteArray answers;
        int pollsToClosed;
    };
    const QList<Row> rows{
        {"seen, then gone", "yes\nyes\nno\n", 3},
        {"never seen while Safari runs", "no\n\nno\nno\n", 3},
        {"Safari quit", "yes\nnot-running\n", 2},
        {"never running", "not-running\n", 1},
    };
    for (const Row& row : rows) {
        clearScripts();
        answer(row.answers);
        int closed = 0;
        SafariPreviewTabWatcher watcher(QStringLiteral("http://127.0.0.1:3850/"), [&closed] { ++closed; }, 300ms);
        runTask(watcher.start());
        EXPECT_TRUE(processEventsWhile([&] { return closed == 0; }, 5000)) << row.name;
        EXPECT_EQ(scriptsRun(), row.pollsToClosed) << row.name;
        EXPECT_TRUE(watcher.isStopped()) << row.name;
    }
    clearScripts();
    answer("yes\n");
    int closed = 0;
    SafariPreviewTabWatcher open(QStringLiteral("http://127.0.0.1:3850/"), [&closed] { ++closed; }, 300ms);
    runTask(open.start());
    processEventsWhile([] { return true; }, 700);
    EXPECT_EQ(closed, 0) << "an open tab keeps the preview";
    EXPECT_GE(scriptsRun(), 2);
    open.stop();
}

} // namespace
