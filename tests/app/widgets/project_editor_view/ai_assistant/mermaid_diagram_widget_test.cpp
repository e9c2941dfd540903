// The Mermaid diagram view over a fake web view: the page built from its two
// resources, the three channels, the height that only grows (with the
// scroll anchored when it grows above the viewport) and the swap to a plain
// box outside the viewport, the zoom steps and controls, the tap debounce,
// the natural-size read-back of the SVG, and the failure views.

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_opener.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_widget.h"
#include "widgets/project_editor_view/ai_assistant/markdown/mermaid_webview_helper.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services_of_assistant.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/fake_embedded_web_view.h"

#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Helper = MermaidWebviewHelper;
// Has no blanks or line breaks at either end. Tests that add some around it can therefore expect
// exactly this text back once the source has been sanitised.
const QString flow = QStringLiteral("graph TD\n  A[Alpha] --> B[Beta]");

// Inputs as a message in the chat gives them. The values fill the struct by position, so their
// order matters; 520 is the height at which the body stops growing, as when a page reports 700.
AiMermaidDiagramInputs chatInputs(const QString& source = flow)
{
    return {source, 520, true, false, false};
}

AiMermaidDiagramInputs tabInputs(const QString& source = flow)
{
    // Inputs as the preview tab gives them: the three flags are the opposite of the chat's and the
    // height limit is far out of reach. Tests use these to get the view that reads its SVG back,
    // shows zoom controls and opens nothing when tapped.
    return {source, 100000, false, true, true};
}

// Gives an empty string when the resource cannot be opened, so a caller has to check the size
// before it relies on the text.
QString resourceText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class DiagramView : public ::testing::Test {
protected:
    FakeClock clock;
    // Declared after the clock it refers to: members are destroyed in reverse order, so the scope
    // ends while the clock still exists.
    FakeClockScope clockScope{clock};
    FakeEmbeddedWebViews views;

    // A view whose page has loaded.
    FakeEmbeddedWebView* ready(AiMermaidDiagramWidget& view)
    {
        // The last page made is taken to be the one of the given view, so this must be called
        // before another diagram view is created; the check on the controller catches a mix-up.
        FakeEmbeddedWebView* page = views.last();
        EXPECT_NE(page, nullptr);
        EXPECT_EQ(view.controller(), page);
        page->finishLoad();
        drainEvents();
        return page;
    }
    static void drainEvents()
    {
        // Several rounds, because handling one event may post another that a single round could
        // leave waiting.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

TEST(MermaidWebviewHelper, ThePageIsTheResourceWithTheLibraryInlinedAndTheScriptsAreExact)
{
    const QString page = runTask(Helper::inlinedShellHtml());
    const QString library = resourceText(Helper::libraryResource);
    // Stops the test if the resource could not be read. With an empty library the check on its
    // first 200 characters would pass for any page that has an opening script tag followed by a
    // line break.
    ASSERT_GT(library.size(), 100000) << "the pinned library ships as a resource";
    EXPECT_FALSE(page.contains(Helper::libraryScriptTag));
    EXPECT_TRUE(page.contains("<script>\n" + library.left(200)));
    EXPECT_TRUE(page.contains("id=\"wrap\""));
    EXPECT_TRUE(page.contains("securityLevel: \"strict\"")) << "model-written diagrams run no scripts";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(runTask(Helper::inlinedShellHtml()), page) << "the kept page, every time";

    EXPECT_EQ(Helper::inlineLibrary("a" + Helper::libraryScriptTag + "b" + Helper::libraryScriptTag, "LIB"),
              "a<script>\nLIB\n</script>b" + Helper::libraryScriptTag)
        << "only the first tag";
    EXPECT_EQ(Helper::setNaturalSizeJavaScript(true), "window.setMermaidNaturalSize(true);");
    // The source holds a quote, a line break and a backslash, the three characters that would end
    // or break a JavaScript string; each must arrive escaped inside the quoted argument.
    EXPECT_EQ(Helper::renderJavaScript("A[\"x\"] --> B\n\\"),
              "window.renderMermaidDiagram(\"A[\\\"x\\\"] --> B\\n\\\\\",false);");
}

TEST(MermaidWebviewHelper, ZoomStepsAndTheReadBackSvg)
{
    struct Step {
        // The expected steps go from the nearest quarter: 1.1 counts as 1.0 and gives 1.25 and
        // 0.75, while 1.125 lies halfway, counts as 1.25 and gives 1.5 and 1.0. Results stay
        // between 0.25 and 4.0, so 9.0 gives 4.0 both ways. The percentage is that of the zoom
        // itself, so 1.125 reads 113%.
        double zoom, in, out;
        const char* percent;
    };
    for (const Step& s : {Step{1.0, 1.25, 0.75, "100%"}, Step{1.1, 1.25, 0.75, "110%"}, Step{4.0, 4.0, 3.75, "400%"},
                          Step{0.25, 0.5, 0.25, "25%"}, Step{9.0, 4.0, 4.0, "400%"}, Step{1.125, 1.5, 1.0, "113%"}}) {
        EXPECT_DOUBLE_EQ(Helper::zoomIn(s.zoom), s.in) << s.zoom;
        EXPECT_DOUBLE_EQ(Helper::zoomOut(s.zoom), s.out) << s.zoom;
        EXPECT_EQ(Helper::formatZoomPercent(s.zoom), s.percent) << s.zoom;
    }
    EXPECT_EQ(Helper::parseExtractedSvg(QString("  <svg id=\"a\"></svg> ")), QString("<svg id=\"a\"></svg>"));
    EXPECT_EQ(Helper::parseExtractedSvg(QString("\"<svg id=\\\"a\\\"></svg>\"")), QString("<svg id=\"a\"></svg>"))
        << "a JSON-quoted result is decoded before the test";
    EXPECT_EQ(Helper::parseExtractedSvg(QString("\"\"")), std::nullopt);
    EXPECT_EQ(Helper::parseExtractedSvg(QVariant()), std::nullopt);
    EXPECT_EQ(Helper::parseExtractedSvg(QString("<div></div>")), std::nullopt);
}

TEST_F(DiagramView, TheLoadedPageRendersTheSourceAndItsChannelsDriveTheView)
{
    AiMermaidDiagramWidget view(chatInputs("  " + flow + "\n"));
    FakeEmbeddedWebView* page = views.last();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->channels, (QStringList{"MermaidHeight", "MermaidError", "MermaidSvg"}));
    drainEvents();
    ASSERT_EQ(page->loaded.size(), 1);
    EXPECT_EQ(page->loaded[0], runTask(Helper::inlinedShellHtml()));
    EXPECT_TRUE(page->scripts.isEmpty()) << "nothing runs before the page has loaded";
    ready(view);
    // The order counts: the size mode is set before the render script, so the first drawing
    // already follows it.
    EXPECT_EQ(page->scripts, (QStringList{Helper::setNaturalSizeJavaScript(false),
                                          Helper::renderJavaScript(view.diagramSource())}));

    struct Report {
        QString message;
        double height;
    };
    // The reports come one after another on the same view. 80 is below the starting 120 and
    // changes nothing, text that is no number is ignored, 700 is cut to the limit of 520, and 300
    // afterwards does not shrink the body again.
    for (const Report& r : {Report{"80", 120}, Report{"not a number", 120}, Report{"700", 520}, Report{"300", 520}}) {
        page->post("MermaidHeight", r.message);
        EXPECT_DOUBLE_EQ(view.bodyHeight(), r.height) << r.message.toStdString();
    }
    page->post("MermaidSvg", "<svg></svg>");
    EXPECT_EQ(view.extractedSvg(), std::nullopt) << "only the natural-size view reads the SVG";

    page->post("MermaidError", "Parse error on line 2");
    EXPECT_TRUE(view.hasError());
    EXPECT_EQ(view.headerTitle(), "Diagram render failed");
    EXPECT_EQ(view.findChild<QLabel*>("mermaidErrorText")->text(), "Parse error on line 2");

    // Another source starts over at 120 without the error.
    view.setInputs(chatInputs("graph LR\n  C --> D"));
    EXPECT_FALSE(view.hasError());
    EXPECT_DOUBLE_EQ(view.bodyHeight(), 120);
    // The page that is already loaded gets one more render script for the new source.
    EXPECT_EQ(page->scripts.last(), Helper::renderJavaScript("graph LR\n  C --> D"));
}

TEST_F(DiagramView, GrowingAboveTheViewportKeepsTheVisibleContentInPlace)
{
    QScrollArea area;
    area.resize(400, 300);
    // The widgets made with new pass to the scroll area through the layout and setWidget, so they
    // go when the area does.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* above = new QWidget;
    above->setFixedHeight(100);
    column->addWidget(above);
    auto* view = new AiMermaidDiagramWidget(chatInputs());
    column->addWidget(view);
    auto* below = new QWidget;
    below->setFixedHeight(2000);
    column->addWidget(below);
    area.setWidget(content);
    // Lets the content take a greater height when the diagram grows; the scroll range has to grow
    // with it for the bar to move on.
    area.setWidgetResizable(true);
    area.show();
    drainEvents();
    FakeEmbeddedWebView* page = ready(*view);

    QScrollBar* bar = area.verticalScrollBar();
    bar->setValue(250); // the view's top is above the viewport
    drainEvents();
    page->post("MermaidHeight", "320"); // grows by 200
    drainEvents();
    // The body grew from 120 to 320 while its top, at 100, lay above the scroll position of 250.
    // Moving the bar by the same 200 keeps what the user sees in place; at 250 the content would
    // have slid down.
    EXPECT_EQ(bar->value(), 450);

    bar->setValue(0); // wholly visible now
    drainEvents();
    const int before = bar->value();
    // Grows by another 80, but the top of the view is now inside the viewport, so the growth
    // happens below it and the bar has to stay.
    page->post("MermaidHeight", "400");
    drainEvents();
    EXPECT_EQ(bar->value(), before);
}

TEST_F(DiagramView, OutsideTheViewportAPlainBoxStandsInForTheWebView)
{
    QScrollArea area;
    area.resize(400, 500);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* view = new AiMermaidDiagramWidget(chatInputs());
    column->addWidget(view);
    auto* below = new QWidget;
    below->setFixedHeight(3000);
    column->addWidget(below);
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.show();
    drainEvents();
    ready(*view);
    EXPECT_TRUE(view->webviewVisible());

    area.verticalScrollBar()->setValue(view->height() / 2); // half out of a taller viewport
    drainEvents();
    EXPECT_FALSE(view->webviewVisible());

    // Taller than the viewport: shown while it overlaps it.
    views.last()->post("MermaidHeight", "520");
    // Makes the viewport lower than the diagram, which turns the rule round: above, a view that
    // fitted was replaced as soon as it was half out, and here any overlap is enough.
    area.resize(400, 200);
    drainEvents();
    area.verticalScrollBar()->setValue(100); // overlaps the viewport
    drainEvents();
    ASSERT_GT(view->height(), area.viewport()->height());
    EXPECT_TRUE(view->webviewVisible()) << "a view taller than the viewport shows while it overlaps";
    // The view starts at the top of the content, so scrolling 50 past its height leaves no overlap
    // at all.
    area.verticalScrollBar()->setValue(view->height() + 50);
    drainEvents();
    EXPECT_FALSE(view->webviewVisible());
}

// The native view would draw over a dialog of its window: while one is open
// above the diagram a plain box stands in, and a dialog that holds the
// diagram does not hide it.
TEST_F(DiagramView, ADialogOverTheWindowHidesTheWebViewUntilItCloses)
{
    QWidget window;
    window.resize(600, 700);
    auto* column = new QVBoxLayout(&window);
    auto* view = new AiMermaidDiagramWidget(chatInputs());
    column->addWidget(view);
    window.show();
    drainEvents();
    FakeEmbeddedWebView* page = ready(*view);
    // Must hold first, or the hidden view further down would say nothing about the dialog.
    ASSERT_TRUE(page->view()->isVisible());

    OrvaneModalRoute* dialog = OrvaneModalRoute::open(&window, {});
    ASSERT_NE(dialog, nullptr);
    dialog->setContent(new QLabel("Settings"));
    drainEvents();
    EXPECT_TRUE(view->coveredByDialog());
    EXPECT_FALSE(page->view()->isVisible()) << "no native drawing over the dialog";

    // A diagram inside the dialog shows; a second dialog over it hides it.
    auto* inside = new AiMermaidDiagramWidget(chatInputs(), dialog);
    // Needed because a child added to a parent that is already visible stays hidden until it is
    // shown.
    inside->show();
    drainEvents();
    FakeEmbeddedWebView* insidePage = ready(*inside);
    EXPECT_FALSE(inside->coveredByDialog());
    EXPECT_TRUE(insidePage->view()->isVisible());
    // Opened on the window and not on the first dialog, yet it must still count as lying over the
    // diagram inside that dialog.
    OrvaneModalRoute* second = OrvaneModalRoute::open(&window, {});
    ASSERT_NE(second, nullptr);
    drainEvents();
    EXPECT_TRUE(inside->coveredByDialog());
    second->pop();
    drainEvents();
    EXPECT_FALSE(inside->coveredByDialog());

    dialog->pop();
    drainEvents();
    EXPECT_FALSE(view->coveredByDialog());
    EXPECT_TRUE(page->view()->isVisible()) << "shown again once the dialog is gone";
}

TEST_F(DiagramView, TapsOpenThePreviewTabAtMostOncePer500Ms)
{
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    const auto closeAll = [&] {
        // Closing a file changes the session's list, so the loop walks a copy of it.
        const QStringList open = session.openFilePaths();
        for (const QString& path : open)
            session.closeFile(path);
    };
    // The session belongs to the whole application, so tabs may be open from elsewhere; the checks
    // on an empty list need a clean start.
    closeAll();
    // Declared before the views that get its plain pointer, so it outlives them.
    const std::unique_ptr<AiMermaidDiagramOpener> opener = sessionDiagramOpener(session);
    AiMermaidDiagramWidget view(chatInputs(flow + "\n"), opener.get());

    view.tap();
    ASSERT_TRUE(session.selectedFilePath().has_value());
    EXPECT_EQ(session.chatMermaidPreviewSourceForPath(*session.selectedFilePath()), flow) << "the sanitised source";
    closeAll();
    clock.advance(std::chrono::milliseconds(300));
    view.tap();
    EXPECT_TRUE(session.openFilePaths().isEmpty()) << "300 ms later: ignored";
    // This makes 600 ms since the tap that opened the tab but only 300 since the ignored one.
    // Opening now shows that an ignored tap does not start the wait anew.
    clock.advance(std::chrono::milliseconds(300));
    view.tap();
    EXPECT_EQ(session.openFilePaths().size(), 1) << "600 ms after the first: opened again";
    closeAll();

    AiMermaidDiagramWidget tab(tabInputs(), opener.get());
    // Moves past the 500 ms first, so that the debounce cannot be the reason why nothing opens.
    clock.advance(std::chrono::milliseconds(600));
    tab.tap();
    EXPECT_TRUE(session.openFilePaths().isEmpty()) << "the preview tab's own view does not open itself";

    AiMermaidDiagramWidget unwired(chatInputs());
    clock.advance(std::chrono::milliseconds(600));
    unwired.tap();
    EXPECT_TRUE(session.openFilePaths().isEmpty()) << "a view given no opener opens nothing";
}

TEST_F(DiagramView, NaturalSizeReadsTheSvgBackAndZoomsBetweenAQuarterAndFourTimes)
{
    AiMermaidDiagramWidget view(tabInputs());
    view.resize(600, 500);
    view.show();
    FakeEmbeddedWebView* page = views.last();
    const QString svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"><rect width=\"200\" "
                        "height=\"100\"/></svg>";
    int reads = 0;
    // Plays the page's side: the first two reads find no SVG yet, the third returns it as a quoted
    // string with its inner quotes escaped, and other scripts get no result. Set before the page
    // loads, since reading starts after that.
    page->answer = [&](const QString& script) -> QVariant {
        if (script != Helper::readSvgJavaScript)
            return {};
        return ++reads < 3 ? QString() : "\"" + QString(svg).replace("\"", "\\\"") + "\"";
    };
    ready(view);
    EXPECT_EQ(page->scripts.first(), Helper::setNaturalSizeJavaScript(true));
    EXPECT_FALSE(view.showsZoomControls());
    // The first read comes 80 ms after the load and the next ones 100 ms apart, so 280 ms cover
    // exactly three.
    clock.advance(std::chrono::milliseconds(80 + 100 + 100));
    EXPECT_EQ(reads, 3);
    ASSERT_EQ(view.extractedSvg(), svg);
    EXPECT_TRUE(view.showsZoomControls());
    EXPECT_TRUE(view.zoomSurface()->isVisible());
    EXPECT_FALSE(page->view()->isVisible()) << "the zoom surface is the one drawing of the diagram";
    EXPECT_EQ(view.zoomSurface()->naturalSize(), QSizeF(200, 100));

    EXPECT_EQ(view.zoomPercentText(), "100%");
    // Twelve steps of a quarter lead from 1.0 to 4.0; the other eight must stay there. On the way
    // back fifteen of the twenty reach 0.25.
    for (int i = 0; i < 20; ++i)
        view.zoomInStep();
    EXPECT_DOUBLE_EQ(view.zoom(), 4.0);
    EXPECT_FALSE(view.zoomInButton()->isButtonEnabled());
    EXPECT_TRUE(view.zoomOutButton()->isButtonEnabled());
    for (int i = 0; i < 20; ++i)
        view.zoomOutStep();
    EXPECT_DOUBLE_EQ(view.zoom(), 0.25);
    EXPECT_EQ(view.zoomPercentText(), "25%");
    EXPECT_FALSE(view.zoomOutButton()->isButtonEnabled());
    view.resetZoom();
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
    EXPECT_TRUE(view.zoomSurface()->transform().isIdentity());
}

TEST_F(DiagramView, ASvgNeverFoundEndsThePollingAfterFiftyReads)
{
    AiMermaidDiagramWidget view(tabInputs());
    FakeEmbeddedWebView* page = ready(view);
    // The fiftieth read falls at 80 + 49 * 100 = 4980 ms. The extra second leaves room for ten
    // more, which would show in the count if polling went on.
    clock.advance(std::chrono::milliseconds(80 + 49 * 100 + 1000));
    EXPECT_EQ(page->scriptCount(Helper::readSvgJavaScript), 50);
    EXPECT_FALSE(view.showsZoomControls());
    EXPECT_FALSE(view.hasError());
    EXPECT_EQ(clock.activeTimers(), 0);

    // A new render stops the read of the one before.
    page->finishLoad();
    clock.advance(std::chrono::milliseconds(80));
    page->finishLoad();
    clock.advance(std::chrono::milliseconds(80 + 49 * 100 + 1000));
    // Fifty reads from before, one from the render that was cut short after 80 ms, and a full
    // fifty from the last one. Had the interrupted polling gone on beside the new one, the count
    // would be higher.
    EXPECT_EQ(page->scriptCount(Helper::readSvgJavaScript), 50 + 1 + 50);
}

TEST_F(DiagramView, ProseFallsBackToTextAndFailuresShowTheSanitisedSource)
{
    AiMermaidDiagramWidget prose(chatInputs("  Just a sentence about the plan.  "));
    EXPECT_TRUE(prose.showsTextFallback());
    EXPECT_EQ(views.last(), nullptr) << "no web view for text";

    // From here on no web view can be had, so the next widget gets no controller and goes straight
    // to its failure view.
    FakeEmbeddedWebViews none(false);
    AiMermaidDiagramWidget unavailable(chatInputs());
    EXPECT_TRUE(unavailable.hasError());
    EXPECT_EQ(unavailable.errorMessage(), AiMermaidDiagramWidget::unavailableText);
    EXPECT_EQ(unavailable.headerTitle(), "Diagram render failed");
    EXPECT_EQ(unavailable.controller(), nullptr);
}

} // namespace
