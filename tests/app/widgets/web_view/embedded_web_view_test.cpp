// The embedded web view over the real browser engine: a diagram drawn by the
// pinned library (the page's SVG has the diagram's nodes), its height and
// errors on the channels, and a page that can reach nothing: no request
// leaves it, it cannot navigate away and opens no window.

#include "widgets/common/web_view/embedded_web_view.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_widget.h"

#include "support/coro_test.h"
#include "support/loopback_fixture_server.h"
#include "support/message_capture.h"

#include <QOpenGLContext>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Upper limit in milliseconds for one wait on the engine, not a fixed delay: each wait ends as
// soon as its condition changes.
constexpr int engineWaitMs = 60000;

const QString flow = QStringLiteral("graph TD\n  A[Alpha] --> B[Beta]\n  B --> C[Gamma]\n  C --> D[Delta]\n"
                                    "  D --> E[Epsilon]");

// The program asks for no shared drawing context at its start: the first web
// view makes it before the engine loads, and the engine finds it (it warns when
// it loads without one, and then draws in software only).
TEST(EmbeddedWebView, TheFirstViewMakesTheSharedDrawingContextBeforeTheEngineLoads)
{
    // Capturing has to start before create(), because the warning would come while the engine
    // loads. A capture made later would miss it, and the loop at the end would pass with nothing
    // to check.
    MessageCapture messages;
    QWidget host;
    std::unique_ptr<EmbeddedWebViewController> web = EmbeddedWebView::create(&host);
    ASSERT_TRUE(web && web->view());
    EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr);
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    for (const QString& message : messages.messages())
        EXPECT_FALSE(message.contains("AA_ShareOpenGLContexts")) << message.toStdString();
}

TEST(EmbeddedWebView, AnAnswersDiagramIsDrawnReadBackAndZoomed)
{
    ASSERT_TRUE(EmbeddedWebView::isAvailable());
    AiMermaidDiagramWidget tab({flow, 100000, false, true, true});
    tab.resize(700, 600);
    tab.show();
    // Waits for either outcome. A failed render ends the wait at once, and the next line prints
    // its message instead of a bare time-out.
    ASSERT_TRUE(processEventsWhile([&] { return !tab.extractedSvg() && !tab.hasError(); }, engineWaitMs));
    ASSERT_FALSE(tab.hasError()) << tab.errorMessage().value_or(QString()).toStdString();
    const QString svg = *tab.extractedSvg();
    for (const char* node : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"})
        EXPECT_TRUE(svg.contains(QLatin1String(node))) << node;
    // The names looked for above would also be found inside HTML labels, so only this line shows
    // that the labels are real SVG text.
    EXPECT_FALSE(svg.contains("<foreignObject")) << "labels are SVG text";
    EXPECT_TRUE(tab.showsZoomControls());
    EXPECT_TRUE(tab.zoomSurface()->hasPicture());
    tab.zoomInStep();
    EXPECT_EQ(tab.zoomPercentText(), "125%");

    AiMermaidDiagramWidget inChat({flow, 520, true, false, false});
    inChat.resize(500, 200);
    inChat.show();
    // A height of 120 or less counts as not reported yet, so the diagram must be taller than that;
    // the five nodes stacked from top to bottom see to it. An error ends the wait too, which is
    // why the height is checked again below.
    ASSERT_TRUE(processEventsWhile([&] { return inChat.bodyHeight() <= 120 && !inChat.hasError(); }, engineWaitMs));
    EXPECT_GT(inChat.bodyHeight(), 120) << "the page reported the drawing's height";
    EXPECT_LE(inChat.bodyHeight(), 520);

    // The arrow has no target, which is a syntax error in the diagram language.
    AiMermaidDiagramWidget broken({"graph TD\n  A[Start] -->", 520, true, false, false});
    broken.show();
    ASSERT_TRUE(processEventsWhile([&] { return !broken.hasError(); }, engineWaitMs));
    EXPECT_EQ(broken.headerTitle(), "Diagram render failed");
    EXPECT_FALSE(broken.errorMessage().value_or(QString()).trimmed().isEmpty());
}

TEST(EmbeddedWebView, ThePageReachesNothingOutsideItself)
{
    LoopbackFixtureServer server;
    ASSERT_TRUE(server.listening());
    // The address gives a real page, so a navigation that got through would succeed and change
    // location.href, which the last check would notice.
    server.setRoute("/x", {200, "<html>outside</html>"});
    QWidget host;
    std::unique_ptr<EmbeddedWebViewController> web = EmbeddedWebView::create(&host);
    // The page's script uses Probe while the page is still being parsed. Without that name the
    // call would throw and nothing would be posted.
    web->addJavaScriptChannel("Probe");
    QStringList posted;
    QObject::connect(web.get(), &EmbeddedWebViewController::channelMessage, &host,
                     [&](const QString& channel, const QString& message) { posted << channel + ":" + message; });
    bool finished = false;
    // A load that ends with ok false leaves the flag false, so the wait below runs into its limit
    // and the test stops there.
    QObject::connect(web.get(), &EmbeddedWebViewController::pageFinished, &host, [&](bool ok) { finished = ok; });
    const QString outside = server.url("/x");
    web->loadHtmlString("<html><body><img src=\"" + outside + "?img\"><script>Probe.postMessage('up');</script>"
                        "</body></html>");
    ASSERT_TRUE(processEventsWhile([&] { return !finished; }, engineWaitMs));
    ASSERT_TRUE(processEventsWhile([&] { return posted.isEmpty(); }, 10000));
    EXPECT_EQ(posted, QStringList{"Probe:up"}) << "a message posted before the channel was up still arrives";

    // Read before the attempts to get out, so the last check compares with the page's actual
    // address and assumes nothing about its form.
    const QString origin = runTask(web->evaluate("location.href")).toString();
    // A refused window.open returns null, which String() turns into the text "null"; a window that
    // did open would give an object's text instead.
    EXPECT_EQ(runTask(web->evaluate("String(window.open('" + outside + "?window'))")).toString(), "null");
    // Refusals are expected here: catch() takes the rejected fetch and the try block a throwing
    // request. The closing 1 makes the script's result a plain number, not a promise.
    runTask(web->evaluate("fetch('" + outside + "?fetch').catch(function(){}); "
                          "var r = new XMLHttpRequest(); try { r.open('GET', '" + outside + "?xhr'); r.send(); } "
                          "catch (e) {} 1"));
    runTask(web->evaluate("location.href = '" + outside + "?navigate'; 1"));
    // Nothing is meant to happen, so there is no event to wait for. The pause keeps the event loop
    // running long enough for a request that slipped out to reach the server.
    QTest::qWait(1500);
    EXPECT_TRUE(server.requests().isEmpty()) << server.requests().size() << " request(s) left the page";
    EXPECT_EQ(runTask(web->evaluate("location.href")).toString(), origin) << "the page stays where it was";
}

} // namespace
