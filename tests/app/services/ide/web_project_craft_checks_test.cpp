/*
 * Calls the marketing craft checks directly, without the file walk and syntax pass of the full
 * project check, and looks at which findings appear and in what order. The project type in
 * .orvane/stack-meta.json selects the rules: a basic site gets the general ones, a missing file
 * means a cinematic site, and web_scroll adds the scroll-world ones. Many tests begin with a page
 * that breaks a rule and rewrite it until the finding changes or goes away.
 */
#include "services/ide/web_project_check_helper.h"

#include "web_check_fixture.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

class WebCraftCheck : public WebCheckFixture {
protected:
    // Whether the site is a Next.js one is passed in and not read from the tree, so a test can
    // judge the same files both ways.
    QList<AnalyzerDiagnosticModel> check(bool isNext = false, const WebContentOverrides& overrides = {})
    {
        QList<AnalyzerDiagnosticModel> out;
        WebProjectCheckHelper::Testing::checkMarketingCraft(overrides, isNext, out, root());
        return out;
    }
    void projectType(const char* id) { write(u".orvane/stack-meta.json"_s, QByteArray("{\"projectTypeId\": \"") + id + "\"}"); }
    // Each diagnostic's file and the start of its message, in order.
    static void expectFindings(const QList<AnalyzerDiagnosticModel>& all, const std::vector<std::pair<QString, QString>>& expected)
    {
        // A fatal assertion leaves only this helper, not the calling test. It protects the
        // indexing in the loop, and it is allowed here because the function returns void.
        ASSERT_EQ(all.size(), qsizetype(expected.size())) << describe(all);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(all[i].file, expected[i].first) << describe(all);
            EXPECT_TRUE(all[i].message.startsWith(expected[i].second)) << all[i].message.toStdString();
        }
    }
};

TEST_F(WebCraftCheck, ScaffoldMarkersOnePerFileInMarkerOrder)
{
    projectType("web_basic");
    write(u"index.html"_s, "<p>Ready to grow</p>\n\n<p>Fast by default</p>\n");
    write(u"src/app.js"_s, "// design-family: unset\n");
    const QList<AnalyzerDiagnosticModel> all = check();
    ASSERT_EQ(all.size(), 2) << describe(all);
    EXPECT_EQ(all[0], (AnalyzerDiagnosticModel{
                          u"index.html"_s, 3, 1,
                          u"Leftover Orvane scaffold content (\"Fast by default\") — replace the starter with a designed marketing site for this business (family + recipes + GSAP data-reveal)"_s,
                          u"error"_s, 0, QString()}));
    EXPECT_EQ(all[1].file, u"src/app.js"_s);
    EXPECT_EQ(all[1].line, 1);

    // A blank override hides the file on disk; an override may add a file.
    const QList<AnalyzerDiagnosticModel> overridden =
        check(false, {{u"/index.html"_s, u"  \n"_s}, {u"src\\new.ts"_s, u"const t = 'Ready to grow';"_s}});
    // The finding for the added file comes before the one from disk. In the full project check an
    // override for a file not on disk adds nothing, but here it is judged like any other file.
    ASSERT_EQ(overridden.size(), 2) << describe(overridden);
    EXPECT_EQ(overridden[0].file, u"src/new.ts"_s);
    EXPECT_EQ(overridden[1].file, u"src/app.js"_s);
}

TEST_F(WebCraftCheck, BlankCanvasAndRevealHooks)
{
    projectType("web_basic");
    // The attribute marks a page not yet designed. With no heading or section in it there is
    // nothing to complain about.
    write(u"index.html"_s, "<body data-orvane-blank-canvas><div>Start here</div></body>");
    EXPECT_TRUE(check().isEmpty());
    write(u"index.html"_s, "<body data-orvane-blank-canvas><h1>Bakery</h1><section></section></body>");
    const QList<AnalyzerDiagnosticModel> blank = check();
    // Only the request to remove the attribute is reported. The missing data-reveal hooks are not
    // mentioned as well, though this page has content and no hooks.
    ASSERT_EQ(blank.size(), 1);
    EXPECT_TRUE(blank[0].message.startsWith(u"Remove data-orvane-blank-canvas after designing the site"));
    EXPECT_EQ(blank[0].file, u"index.html"_s);

    // A basic site gets the reveal-hooks error and none of the cinematic ones.
    write(u"index.html"_s, "<main><section><h1>Bakery</h1></section></main>");
    const QList<AnalyzerDiagnosticModel> basic = check();
    ASSERT_EQ(basic.size(), 1) << describe(basic);
    EXPECT_TRUE(basic[0].message.startsWith(u"No data-reveal motion hooks on page content"));
    // For a Next.js site the same finding is placed on app/page.tsx, whether or not that file
    // exists.
    EXPECT_EQ(check(true)[0].file, u"app/page.tsx"_s);

    // Nothing to judge yet.
    write(u"index.html"_s, "<div>Hello</div>");
    EXPECT_TRUE(check().isEmpty());
}

TEST_F(WebCraftCheck, CinematicSiteChecks)
{
    // No stack-meta: a premium (cinematic) site.
    write(u"index.html"_s,
          "<main><section data-reveal data-section-bg=\"#000\">a</section>\n"
          "<section data-pin-story data-section-bg=\"#fff\"><img src=\"/images/hero.webp\"></section></main>");
    write(u"src/motion.js"_s, "export function reveal() { gsap.from('[data-reveal]', { y: 20 }); }");
    const QList<AnalyzerDiagnosticModel> all = check();
    // Two data-section-bg hand-offs make the throughline; only the stub pack is left.
    ASSERT_EQ(all.size(), 1) << describe(all);
    // The finding points at the file that was read, src/motion.js, while its text speaks of
    // lib/motion.ts.
    EXPECT_EQ(all[0].file, u"src/motion.js"_s);
    EXPECT_TRUE(all[0].message.startsWith(u"lib/motion.ts looks like a fade-up-only stub"));
    // A Next.js site reads lib/motion.ts, which is missing here: no pack error.
    EXPECT_TRUE(check(true).isEmpty()) << describe(check(true));

    // Pinning and parallax beside the reveal make the module more than a fade-up, which clears the
    // last finding.
    write(u"src/motion.js"_s, "ScrollTrigger.create({ pin: true }); document.querySelectorAll('[data-parallax]');");
    EXPECT_TRUE(check().isEmpty());

    QFile::remove(root() + u"/src/motion.js"_s);
    write(u"index.html"_s, "<main><section data-reveal>a</section></main>");
    // One plain section and no motion module: each cinematic requirement that the first page met
    // now fails, and the findings come in this fixed order.
    expectFindings(check(), {{u"index.html"_s, u"Cinematic Static Web requires a scroll storytelling module"_s},
                             {u"index.html"_s, u"Cinematic Static Web needs varied motion craft"_s},
                             {u"index.html"_s, u"Cinematic Static Web requires a motion throughline"_s},
                             {u"index.html"_s, u"No local imagery referenced"_s}});
    // A file in public/images satisfies the imagery check without being referenced by the page.
    // The extension is matched regardless of case, and the content, a single byte, is of no
    // matter.
    write(u"public/images/hero.JPG"_s, "x");
    EXPECT_EQ(check().size(), 3);
}

// Starts each test from a scroll-world page with one existing still and one existing clip, so that
// a reference to any other path counts as missing. The config file is left to the tests.
class ScrollWorldCheck : public WebCraftCheck {
protected:
    void SetUp() override
    {
        WebCraftCheck::SetUp();
        projectType("web_scroll");
        write(u"index.html"_s, "<main class=\"sw-root\" data-scroll-world></main>");
        write(u"public/images/one.webp"_s, "x");
        write(u"public/video/have.mp4"_s, "x");
    }
    void config(const QByteArray& sections)
    {
        // Overwrites the earlier config, so a test can call this repeatedly and each check sees
        // only the latest sections.
        write(u"lib/scrollWorldConfig.ts"_s, "export const config = {\n  sections: [\n" + sections + "  ],\n};\n");
    }
    QList<AnalyzerDiagnosticModel> configDiagnostics(const QList<AnalyzerDiagnosticModel>& all)
    {
        // The messages for missing stills and for missing clips share this beginning, so a size of
        // one means that only one of the two was reported.
        return withMessage(all, u"scrollWorldConfig references"_s);
    }
};

TEST_F(ScrollWorldCheck, MissingClipsListThreeThenAnEllipsis)
{
    // Five clips are named and have.mp4 exists, which leaves a, b, c and d missing. The message
    // lists the first three and ends in an ellipsis for the fourth.
    config("    { still: '/images/one.webp', clip: '/video/a.mp4' },\n"
           "    { still: '/images/one.webp', clip: '/video/b.mp4' },\n"
           "    { clip: '/video/have.mp4' }, { clip: '/video/c.mp4' }, { clip: \"/video/d.mp4\" },\n");
    const QList<AnalyzerDiagnosticModel> all = check();
    ASSERT_EQ(all.size(), 1) << describe(all);
    EXPECT_EQ(all[0], (AnalyzerDiagnosticModel{
                          u"public/video/"_s, 1, 1,
                          u"scrollWorldConfig references missing dive/connector clips: /video/a.mp4, /video/b.mp4, /video/c.mp4… — generate per cinematic/pipeline.md or supply user MP4s. Stills-only posters are OK until clips ship"_s,
                          u"warning"_s, 0, QString()}));

    config("    { still: '/images/gone.webp', clip: '/video/a.mp4' },\n"
           "    { clip: '/video/b.mp4' }, { clip: '/video/c.mp4' }, { clip: '/video/d.mp4' },\n");
    const QList<AnalyzerDiagnosticModel> stills = configDiagnostics(check());
    // Four clips are missing here too, but the missing still is reported alone: stills are settled
    // before clips are looked at.
    ASSERT_EQ(stills.size(), 1);
    EXPECT_EQ(stills[0].file, u"public/images/"_s);
    EXPECT_EQ(stills[0].severity, u"error"_s);
    EXPECT_EQ(stills[0].message,
              u"scrollWorldConfig references missing photoreal stills: /images/gone.webp — run generate_image for each path (see public/images/REQUIRED_ASSETS.md)"_s);

    // A reference that climbs out of the project is never looked up outside it.
    config("    { still: '../../../../../../etc/images/x.webp' },\n");
    // The climbing path is treated as one more missing still.
    EXPECT_EQ(configDiagnostics(check()).size(), 1);
}

TEST_F(ScrollWorldCheck, BlankCanvasWithTheScaffoldMarkerIsJudgedLeniently)
{
    config("    { still: '/images/gone.webp' },\n");
    write(u"index.html"_s, "<main data-orvane-blank-canvas data-orvane-scroll-world-scaffold class=\"sw-root\"></main>");
    const QList<AnalyzerDiagnosticModel> stills = configDiagnostics(check());
    ASSERT_EQ(stills.size(), 1);
    // The same missing still is an error on a designed page. The scaffold marker lowers it to a
    // warning.
    EXPECT_EQ(stills[0].severity, u"warning"_s);
    // Blank without the scaffold marker ends the checks.
    write(u"index.html"_s, "<main data-orvane-blank-canvas class=\"sw-root\"></main>");
    // The config still names the missing still, so the empty list shows that the checks stop
    // before reading it.
    EXPECT_TRUE(check().isEmpty());
}

TEST_F(ScrollWorldCheck, HandRolledSlideDecksAndStockPhotos)
{
    write(u"index.html"_s,
          "<main data-scroll-world><div data-scene-dot></div>"
          "<img src=\"https://images.unsplash.com/photo-1\"></main>");
    write(u"lib/scrollWorld.ts"_s, "export {}");
    write(u"public/scenes/a.svg"_s, "<svg/>");
    // Takes away the only raster image, so that the SVG in public/scenes is all the scene art
    // left.
    QFile::remove(root() + u"/public/images/one.webp"_s);
    // Each finding has its own cause in the files above, and one does not suppress another. The
    // missing engine is reported at the path where it is expected.
    expectFindings(check(), {{u"lib/scrollWorld.ts"_s, u"Do not hand-roll lib/scrollWorld.ts"_s},
                             {u"index.html"_s, u"Cinematic scroll-world rejects PowerPoint-style slide decks"_s},
                             {u"public/js/scrub-engine.js"_s, u"Missing vendor scroll-world scrub engine"_s},
                             {u"index.html"_s, u"Call vendor mountScrollWorld(container"_s},
                             {u"public/images/"_s, u"Scene art is SVG placeholders only"_s},
                             {u"index.html"_s, u"Stock photo hotlinks (Unsplash/Pexels)"_s}});
}

} // namespace
