// The preview health probe against scripted pages on loopback (a project's
// probe on the preview ports themselves), its page heuristics, and the routes
// of a Next.js project for edited paths.

#include "services/preview/web_preview_health_helper.h"
#include "services/preview/web_preview_route_helper.h"

#include "support/coro_test.h"
#include "support/loopback_fixture_server.h"
#include "support/temp_tree.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using WebPreviewHealthHelper::probeUrl;

// Page that passes the health checks as styled. The extra bytes go into the head, so a test can
// add stylesheet or script links while the body, with its three links and classed nav, stays the
// same.
QByteArray styledPage(const QByteArray& extra = {})
{
    return "<html><head>" + extra + "</head><body><nav class=\"nav\"><a href=\"/\">a</a><a href=\"/b\">b</a>"
           "<a href=\"/c\">c</a></nav></body></html>";
}

// GoogleTest builds a new fixture for each test, so the routes and request counts of one test
// never leak into the next.
class HealthProbe : public ::testing::Test {
protected:
    QString url(const QString& path) const { return m_server.url(path); }
    LoopbackFixtureServer m_server;
};

// Runs one table of pages through the probe and compares every field of the result. The path
// /missing is deliberately never given a route, which makes the server answer 404.
TEST_F(HealthProbe, StatusesFindingsAndSummaries)
{
    m_server.setRoute("/good", {200, styledPage()});
    m_server.setRoute("/blank", {200, "  \n\t "});
    m_server.setRoute("/next-error", {200, "<html><script id=\"__next_error__\"></script></html>"});
    m_server.setRoute("/dart-error", {200, "<html>NoSuchMethodError: x</html>"});
    // Five links with no stylesheet, style block or class: the unstyled finding for a plain probe,
    // yet accepted when the probe is told the page is Flutter.
    m_server.setRoute("/unstyled", {200, "<a href=1>1</a><a href=2>2</a><a href=3>3</a><a href=4>4</a><a href=5>5</a>"});
    m_server.setRoute("/broken", {500, "boom"});

    struct Row {
        QString path;
        bool flutter;
        bool healthy;
        std::optional<int> status;
        QString detail;
        QString summary;
    };
    // A bad status is summarised as "preview HTTP 404", while a bad document behind status 200
    // becomes "preview error: " plus the detail. The page /dart-error is listed twice because its
    // text counts as a runtime error only with the flutter flag set.
    const QList<Row> rows{
        {"/good", false, true, 200, {}, "preview healthy"},
        {"/missing", false, false, 404, "HTTP 404", "preview HTTP 404"},
        {"/broken", false, false, 500, "HTTP 500", "preview HTTP 500"},
        {"/blank", false, false, 200, "preview returned an empty document",
         "preview error: preview returned an empty document"},
        {"/next-error", false, false, 200, "runtime error in preview (__next_error__)",
         "preview error: runtime error in preview (__next_error__)"},
        {"/dart-error", false, true, 200, {}, "preview healthy"},
        {"/dart-error", true, false, 200, "runtime error in preview (NoSuchMethodError)",
         "preview error: runtime error in preview (NoSuchMethodError)"},
        {"/unstyled", true, true, 200, {}, "preview healthy"},
    };
    for (const Row& row : rows) {
        // The flag is part of the trace because two rows share the path /dart-error and would
        // otherwise look the same in a failure.
        SCOPED_TRACE(row.path.toStdString() + (row.flutter ? " (flutter)" : ""));
        const WebPreviewHealthResult result = runTask(probeUrl(url(row.path), row.flutter));
        // Running means that something answered on the port, so it holds for the 404 and 500 rows
        // as well.
        EXPECT_TRUE(result.running);
        EXPECT_EQ(result.healthy, row.healthy);
        EXPECT_EQ(result.statusCode, row.status);
        EXPECT_EQ(result.errorDetail, row.detail);
        EXPECT_EQ(result.summary(), row.summary);
        EXPECT_EQ(result.url, url(row.path));
    }
    // The same page that passed as Flutter in the table fails here, where the flag is left at its
    // default. The check compares the start of the detail, so the rest of that message may change
    // freely.
    const WebPreviewHealthResult unstyled = runTask(probeUrl(url("/unstyled")));
    EXPECT_TRUE(unstyled.errorDetail.startsWith(QStringLiteral("page looks unstyled"))) << unstyled.errorDetail.toStdString();
}

TEST_F(HealthProbe, NothingListeningIsAPreviewThatDoesNotRun)
{
    // Listening without a port number lets the system pick a free one. Closing the server again
    // leaves an address where a connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port has to be read before close(), since a closed QTcpServer reports port 0.
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
    const WebPreviewHealthResult result = runTask(probeUrl(address));
    EXPECT_FALSE(result.running);
    // A preview that does not run still counts as healthy, so a caller must look at running before
    // it takes healthy to mean that a page was served.
    EXPECT_TRUE(result.healthy);
    EXPECT_EQ(result.errorDetail, QStringLiteral("not listening"));
    EXPECT_EQ(result.summary(), QStringLiteral("preview not running"));
    EXPECT_EQ(WebPreviewHealthResult{}.summary(), QStringLiteral("preview not running"));
}

// The page carries thirteen stylesheets on its own origin, one on another origin and two scripts.
// The request counts kept by the server show which of them the probe fetched.
TEST_F(HealthProbe, OnlyTheFirstTwelveAssetsOfThePagesOwnOriginAreProbed)
{
    QByteArray links;
    for (int i = 1; i <= 13; ++i) {
        const QString path = QStringLiteral("/s%1.css").arg(i);
        links += "<link rel=\"stylesheet\" href=\"" + path.toUtf8() + "\">";
        // The path /s13.css stays without a route and would answer 404. If the probe went past
        // twelve assets, the page would turn unhealthy as well as raise the request count.
        if (i < 13)
            m_server.setRoute(path, {200, "body{}"});
    }
    // This address belongs to another origin. The origin rule also has a direct check at the end
    // of the test, where no limit on the number of assets is involved.
    links += "<link rel=\"stylesheet\" href=\"http://192.0.2.1/elsewhere.css\">";
    links += "<script src=\"/_next/static/chunks/main.js\"></script><script src=\"/plain.js\"></script>";
    m_server.setRoute("/_next/static/chunks/main.js", {200, "x"});
    m_server.setRoute("/page", {200, styledPage(links)});
    const WebPreviewHealthResult result = runTask(probeUrl(url("/page")));
    EXPECT_TRUE(result.healthy) << result.errorDetail.toStdString();
    EXPECT_EQ(m_server.requestCount("/s12.css"), 1);
    EXPECT_EQ(m_server.requestCount("/s13.css"), 0) << "the 13th asset is not probed";
    EXPECT_EQ(m_server.requestCount("/plain.js"), 0) << "only Next.js and Flutter scripts count";

    // Here href stands before rel, the reverse of the links above, so both attribute orders must
    // be recognised. Nothing serves /gone.css, and one failed asset is enough to make a page with
    // status 200 unhealthy.
    m_server.setRoute("/bad-asset", {200, styledPage("<link href=\"/gone.css\" rel=\"stylesheet\">")});
    const WebPreviewHealthResult bad = runTask(probeUrl(url("/bad-asset")));
    EXPECT_FALSE(bad.healthy);
    // The detail names the absolute address although the page holds a relative one, so the link
    // was resolved against the page's address.
    EXPECT_EQ(bad.errorDetail, QStringLiteral("asset failed (404): ") + url("/gone.css"));
    EXPECT_EQ(bad.summary(), QStringLiteral("preview error: asset failed (404): ") + url("/gone.css"));

    // Calls the extraction alone, without any request. The stylesheet uses single quotes and has a
    // foreign origin; the icon has the right origin but the wrong rel.
    EXPECT_EQ(WebPreviewHealthHelper::extractAssetUrls(
                  QStringLiteral("<link rel='stylesheet' href='https://cdn.example/x.css'><link rel=\"icon\" href=\"/i.png\">"),
                  url("/")),
              QStringList{}) << "another origin and a non-stylesheet link are left out";
}

TEST_F(HealthProbe, OnlyTheFirstHalfMebibyteOfAPageIsExamined)
{
    // The filler is exactly as long as the limit. In /late-error the marker therefore begins at
    // the first byte past the limit, and in /early-error it lies at the very start. Both bodies
    // have the same size, so the position alone decides the outcome.
    const QByteArray filler(WebPreviewHealthHelper::bodyLimitBytes, 'x');
    m_server.setRoute("/late-error", {200, filler + "Build Error"});
    m_server.setRoute("/early-error", {200, "Build Error" + filler});
    EXPECT_TRUE(runTask(probeUrl(url("/late-error"))).healthy);
    EXPECT_EQ(runTask(probeUrl(url("/early-error"))).errorDetail, QStringLiteral("runtime error in preview (Build Error)"));
}

// A project's probe asks the preview's own ports: 3851 for a Next.js project,
// with 3850 as its fallback, and 3850 for any other project.
TEST(ProjectProbe, TheKindPicksThePortAndNextRoutesAreEachAsked)
{
    using WebPreviewHealthHelper::probeProject;
    // The servers are held in optionals so that reset() can destroy one in the middle of the test
    // and free its port. They are built in place with a fixed port because probeProject takes no
    // address.
    std::optional<LoopbackFixtureServer> plain(std::in_place, quint16(WebPreviewHealthHelper::staticPreviewPort));
    std::optional<LoopbackFixtureServer> next(std::in_place, quint16(WebPreviewHealthHelper::nextDevPreviewPort));
    // Fixed ports may already be taken by a preview running on the developer's machine, which says
    // nothing about the code, so the test is skipped instead of failing.
    if (!plain->listening() || !next->listening())
        GTEST_SKIP() << "the preview ports 3850 and 3851 are in use on this machine";
    plain->setRoute("/", {200, styledPage()});
    next->setRoute("/", {200, styledPage()});
    next->setRoute("/blog", {200, styledPage()});

    QTemporaryDir site;
    writeTreeFile(site.path() + QStringLiteral("/index.html"), styledPage());
    const WebPreviewHealthResult plainResult = runTask(probeProject({"index.html"}, site.path()));
    EXPECT_TRUE(plainResult.healthy) << plainResult.errorDetail.toStdString();
    EXPECT_EQ(plainResult.url, QStringLiteral("http://127.0.0.1:3850/"));
    // A folder without a Next.js configuration must leave the Next.js port alone, even though a
    // server is answering there.
    EXPECT_TRUE(next->requests().isEmpty());

    QTemporaryDir app;
    writeTreeFile(app.path() + QStringLiteral("/next.config.mjs"), "export default {};");
    writeTreeFile(app.path() + QStringLiteral("/app/page.tsx"), "export default function Page() {}");
    writeTreeFile(app.path() + QStringLiteral("/app/blog/page.tsx"), "export default function Page() {}");
    // Only the blog page is named as edited, yet the home route is asked as well, as the two
    // counts below show.
    const QStringList edited{"app/blog/page.tsx"};
    EXPECT_TRUE(runTask(probeProject(edited, app.path())).healthy);
    EXPECT_EQ(next->requestCount("/"), 1);
    EXPECT_EQ(next->requestCount("/blog"), 1);
    // This one request dates from the probe of the static site above; the Next.js probe added
    // none.
    EXPECT_EQ(plain->requestCount("/"), 1) << "a Next.js project that answers asks no fallback";

    // The home route still answers well, so the result must be the one of the failing route and
    // not simply the first.
    next->setRoute("/blog", {500, "boom"});
    const WebPreviewHealthResult broken = runTask(probeProject(edited, app.path()));
    EXPECT_FALSE(broken.healthy);
    EXPECT_EQ(broken.url, QStringLiteral("http://127.0.0.1:3851/blog"));
    EXPECT_EQ(broken.statusCode, 500);

    // The edited route is not carried over to the fallback, which is asked for its root.
    next.reset(); // no dev server: the static preview answers for the project
    const WebPreviewHealthResult fallback = runTask(probeProject(edited, app.path()));
    EXPECT_TRUE(fallback.running);
    EXPECT_TRUE(fallback.healthy);
    EXPECT_EQ(fallback.url, QStringLiteral("http://127.0.0.1:3850/"));

    plain.reset(); // nothing runs: the first route that did not answer
    const WebPreviewHealthResult none = runTask(probeProject(edited, app.path()));
    EXPECT_FALSE(none.running);
    EXPECT_EQ(none.url, QStringLiteral("http://127.0.0.1:3851/"));
    EXPECT_EQ(none.summary(), QStringLiteral("preview not running"));
}

// Each row adds one thing to the same five links, or takes links away, so a wrong answer points at
// a single rule.
TEST(UnstyledPage, NeedsThreeLinksAndNoSignOfStyles)
{
    const QString links = QStringLiteral("<a href=1>1</a><A href=2>2</a><a href=3>3</a><a href=4>4</a><a href=5>5</a>");
    struct Row {
        QString html;
        bool unstyled;
    };
    // The second stylesheet row has an upper-case REL and spaces around the equals sign. The last
    // two rows belong together: "mx-auto text-lg" counts as a sign of styles, while "context"
    // merely contains the letters "text" and does not.
    const QList<Row> rows{
        {links, true},
        {QStringLiteral("<a href=1>1</a><a href=2>2</a>"), false},
        {QStringLiteral("<link rel=\"stylesheet\" href=\"/a.css\">") + links, false},
        {QStringLiteral("<link REL = 'stylesheet' href='/a.css'>") + links, false},
        {QStringLiteral("<style>") + QString(120, u'x') + QStringLiteral("</style>") + links, false},
        {QStringLiteral("<div class=\"mx-auto text-lg\">") + links, false},
        {QStringLiteral("<div class=\"context\">") + links, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(WebPreviewHealthHelper::looksUnstyledPage(row.html), row.unstyled) << row.html.left(80).toStdString();
}

TEST(PreviewRoutes, EditedPagesGiveRoutesWithSampleIdsAtMostEight)
{
    QTemporaryDir project;
    const QString root = project.path();
    // This call must come before next.config.mjs is written, because that file is what turns the
    // folder into a Next.js project.
    EXPECT_EQ(WebPreviewRouteHelper::routesForEditedPaths({"app/blog/page.tsx"}, root), QStringList{"/"})
        << "not a Next.js project";

    writeTreeFile(root + QStringLiteral("/next.config.mjs"), "export default {};");
    // Gives the dynamic segment [id] its sample: the first id in the list, villa-1, ends up in
    // /properties/villa-1.
    writeTreeFile(root + QStringLiteral("/lib/properties.ts"), "export const list = [{ id: 'villa-1' }, { id: 'villa-2' }];");
    // Ten pages are written, more than the eight routes allowed, so the size check below really
    // meets the limit. They cover the tsx, jsx, ts and js extensions.
    for (const char* page : {"app/page.tsx", "app/blog/[slug]/page.tsx", "app/properties/[id]/page.tsx",
                             "app/about/page.tsx", "app/contact/page.jsx", "app/a/page.ts", "app/b/page.js",
                             "app/c/page.tsx", "app/d/page.tsx", "app/e/page.tsx"})
        writeTreeFile(root + u'/' + QString::fromLatin1(page), "export default function Page() {}");

    // Backslashes are read as separators and the empty path adds nothing. No sample exists for
    // [slug], so that page is reduced to its parent, /blog.
    const QStringList routes =
        WebPreviewRouteHelper::routesForEditedPaths({"app\\blog\\[slug]\\page.tsx", "app/properties/[id]/page.tsx", ""}, root);
    ASSERT_EQ(routes.size(), 8);
    EXPECT_EQ(routes.mid(0, 3), (QStringList{"/", "/blog", "/properties/villa-1"}));
    EXPECT_EQ(routes.count(QStringLiteral("/blog")), 1);

    // A file that is no page gives the home route alone, although the project holds ten pages.
    EXPECT_EQ(WebPreviewRouteHelper::routesForEditedPaths({"public/logo.svg"}, root), QStringList{"/"});
    EXPECT_EQ(WebPreviewRouteHelper::routesForEditedPaths({}, root), QStringList{"/"});
    // The folder and file name match in any case, while the route keeps the spelling Shop. No such
    // page was written here, so the path alone decides.
    EXPECT_EQ(WebPreviewRouteHelper::routesForEditedPaths({"APP/Shop/PAGE.TSX"}, root), (QStringList{"/", "/Shop"}));
}

} // namespace
