/*
 * Runs the whole-project web check end to end over small sites written to disk, and reads the
 * resulting diagnostics back by message, file, line and severity. Tests build a tree below root(),
 * call check(), and often rewrite a file and check again, so what a call reports depends on the
 * files present at that moment. Helpers that need no full run, such as the root test, the project
 * type and the line counter, are called directly. The last test feeds the same pipeline very large
 * repetitive sources and limits its running time.
 */
#include "services/ide/web_project_check_helper.h"

#include "support/coro_test.h"
#include "web_check_fixture.h"

#include <QElapsedTimer>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps no state of its own: each check() starts again from the files below root(), so a test can
// change one file between two calls and compare the results.
class WebProjectCheck : public WebCheckFixture {
protected:
    QList<AnalyzerDiagnosticModel> check(const WebContentOverrides& overrides = {})
    {
        // This entry point takes the overrides first and the root second, while checkProject, used
        // further down, takes them the other way round.
        return runTask(WebProjectCheckHelper::checkProjectOnCurrentIsolate(overrides, root(), analyzerWithoutRuntime()));
    }

    // A plain site that passes the checks before the syntax pass.
    void plainSite()
    {
        // The type has to be written out. Without this file the project counts as web_premium, and
        // the stricter rules for that type would add findings of their own.
        write(u".orvane/stack-meta.json"_s, R"({"projectTypeId": "web_basic"})");
        write(u"index.html"_s, "<!DOCTYPE html>\n<html><head><title>x</title></head><body></body></html>\n");
        // This rule keeps the missing overflow-x warning away. A test that wants the warning has
        // to replace this sheet.
        write(u"src/styles/base.css"_s, "html, body { overflow-x: hidden; }\n");
    }
};

TEST_F(WebProjectCheck, WebProjectRootIsDecidedInOrder)
{
    struct Case {
        const char* name;
        QStringList files;
        QStringList folders;
        bool expected;
    };
    // Rows differ in names only, since each file gets the same "{}" as content. pubspec.yaml
    // outranks index.html, and package.json needs a second sign beside it: an app or pages folder,
    // or a Next.js config. An app folder without package.json is not enough.
    const std::vector<Case> cases{
        {"pubspec wins over index.html", {u"pubspec.yaml"_s, u"index.html"_s}, {}, false},
        {"index.html alone", {u"index.html"_s}, {}, true},
        {"nothing", {}, {u"app"_s}, false},
        {"package.json with an empty pages folder", {u"package.json"_s}, {u"pages"_s}, true},
        {"package.json with an app folder", {u"package.json"_s}, {u"app"_s}, true},
        {"package.json with next.config.mjs", {u"package.json"_s, u"next.config.mjs"_s}, {}, true},
        {"package.json alone", {u"package.json"_s}, {}, false},
    };
    for (const Case& c : cases) {
        // A new directory for each row keeps the pubspec.yaml of the first row from deciding the
        // later ones.
        QTemporaryDir dir;
        for (const QString& file : c.files)
            writeTreeFile(dir.path() + u'/' + file, "{}");
        for (const QString& name : c.folders)
            QDir().mkpath(dir.path() + u'/' + name);
        EXPECT_EQ(WebProjectCheckHelper::isWebProjectRoot(dir.path()), c.expected) << c.name;
    }
}

TEST_F(WebProjectCheck, PlainSiteWithoutIndexHtmlGetsExactlyOneDiagnostic)
{
    // The broken JSON, the edit marker and the 100vw rule would each bring a finding on a site
    // that has its entry document. Here they must stay silent, because the missing index.html ends
    // the run before those checks.
    write(u"package.json"_s, "{ broken");
    write(u"src/main.js"_s, "=======\n");
    write(u"style.css"_s, ".a { width: 100vw }");
    const QList<AnalyzerDiagnosticModel> all = check();
    ASSERT_EQ(all.size(), 1) << describe(all);
    // Comparing the whole model also pins the position 1:1, the severity and the two trailing
    // fields, not just the message.
    EXPECT_EQ(all[0], (AnalyzerDiagnosticModel{u"index.html"_s, 1, 1, u"Missing entry document index.html"_s, u"error"_s, 0, QString()}));
    // A root that does not exist gives an empty list, not a complaint about index.html.
    EXPECT_TRUE(runTask(WebProjectCheckHelper::checkProjectOnCurrentIsolate({}, root() + u"/missing"_s, analyzerWithoutRuntime()))
                    .isEmpty());
}

TEST_F(WebProjectCheck, NextEntryPageTable)
{
    const QString missing = u"Missing Next.js entry page"_s;
    write(u"next.config.js"_s, "module.exports = {}");
    write(u"package.json"_s, R"({"dependencies": {"next": "15.0.0", "gsap": "3"}})");
    EXPECT_EQ(withMessage(check(), missing).size(), 1);
    // The finding needs a file to point at, so it names app/page.tsx although that file does not
    // exist yet.
    EXPECT_EQ(withMessage(check(), missing)[0].file, u"app/page.tsx"_s);
    // The entries cover the app and pages routers, each with and without the src folder, and
    // several script extensions.
    for (const QString& entry : {u"app/page.js"_s, u"src/app/page.ts"_s, u"pages/index.jsx"_s, u"src/pages/index.ts"_s}) {
        // Each entry gets its own tree. In a shared one the page from the first round would
        // satisfy all later rounds.
        QTemporaryDir dir;
        writeTreeFile(dir.path() + u"/next.config.ts"_s, "export default {}");
        writeTreeFile(dir.path() + u'/' + entry, "export default function Page() { return null }");
        const QList<AnalyzerDiagnosticModel> all =
            runTask(WebProjectCheckHelper::checkProjectOnCurrentIsolate({}, dir.path(), analyzerWithoutRuntime()));
        EXPECT_TRUE(withMessage(all, missing).isEmpty()) << entry.toStdString();
    }
    // A root index.html beside a real entry page is reported; the page is not missing.
    write(u"app/page.tsx"_s, "export default function Page() { return null }");
    write(u"index.html"_s, "<!DOCTYPE html><html></html>");
    const QList<AnalyzerDiagnosticModel> all = check();
    EXPECT_TRUE(withMessage(all, missing).isEmpty());
    EXPECT_EQ(withMessage(all, u"Root index.html is ignored by Next.js preview"_s).size(), 1);
}

TEST_F(WebProjectCheck, ImportMapManagedAndValidMatrix)
{
    plainSite();
    auto page = [](const char* attributes, const char* body) {
        return QByteArray("<!DOCTYPE html>\n<html><head>\n\n<script ") + attributes + " type=\"importmap\">" + body
               + "</script>\n</head></html>";
    };
    struct Case {
        const char* attributes;
        const char* body;
        const char* expectedStart; // nullptr: nothing
        const char* severity;
    };
    // The preview attribute spares a map from the hand-written warning but not from validation:
    // [1, 2] parses as JSON, yet is refused because it is not an object. In the last row the map
    // is both hand-written and broken, and only the JSON error is reported.
    const std::vector<Case> cases{
        {"data-orvane-preview=\"true\"", "{\"imports\": {}}", nullptr, nullptr},
        {"data-orvane-preview=\"true\"", "[1, 2]", "Invalid import map JSON", "error"},
        {"id=\"mine\"", "{\"imports\": {}}", "Hand-written import map", "warning"},
        {"id=\"mine\"", "{ nope", "Invalid import map JSON", "error"},
    };
    for (const Case& c : cases) {
        write(u"pages/about.html"_s, page(c.attributes, c.body));
        const QList<AnalyzerDiagnosticModel> all = check();
        // Both messages are gathered so that the size check below also proves that a broken map
        // does not get the hand-written warning on top.
        QList<AnalyzerDiagnosticModel> maps = withMessage(all, u"Invalid import map"_s) + withMessage(all, u"Hand-written import map"_s);
        if (!c.expectedStart) {
            EXPECT_TRUE(maps.isEmpty()) << describe(maps);
            // Leaves before maps[0] is read, since the list is empty for this row.
            continue;
        }
        ASSERT_EQ(maps.size(), 1) << c.attributes << c.body << "\n" << describe(all);
        EXPECT_TRUE(maps[0].message.startsWith(QString::fromUtf8(c.expectedStart)));
        EXPECT_EQ(maps[0].severity, QString::fromUtf8(c.severity));
        EXPECT_EQ(maps[0].file, u"pages/about.html"_s);
        EXPECT_EQ(maps[0].line, 4);
    }
}

TEST_F(WebProjectCheck, UnreadableOrNonUtf8FilesAreSkippedNotFatal)
{
    plainSite();
    write(u"node_modules/pkg/demo.html"_s, "<script type=\"importmap\">{}</script>");
    // The byte 0xFF cannot occur in UTF-8, so this page fails to decode at its first byte.
    write(u"node_modules/pkg/bad.html"_s, "\xff\xfe<html>");
    // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte. The rest of the sheet is
    // plain text with a 100vw rule, which would be reported if the file were decoded loosely.
    write(u"src/styles/broken.css"_s, "\xc3\x28 .a { width: 100vw }");
    write(u"package.json"_s, "\xff{}");
    write(u"data.json"_s, "\xff");
    const QList<AnalyzerDiagnosticModel> all = check();
    // The page under node_modules is walked and its map reported; the bad files are passed over.
    EXPECT_EQ(withMessage(all, u"Hand-written import map"_s).size(), 1) << describe(all);
    EXPECT_EQ(withMessage(all, u"Hand-written import map"_s)[0].file, u"node_modules/pkg/demo.html"_s);
    EXPECT_TRUE(withMessage(all, u"width: 100vw"_s).isEmpty());
    // package.json is the exception to the skipping: content that cannot be decoded is reported as
    // invalid JSON.
    EXPECT_EQ(withMessage(all, u"package.json is not valid JSON"_s).size(), 1);
}

TEST_F(WebProjectCheck, HorizontalScrollAgainstTheGutterWidthProperty)
{
    plainSite();
    struct Case {
        const char* css;
        int wideWarnings;
        int wideLine;
        bool missingOverflow;
    };
    // In the first row max-width counts as a width, and the body rule in tokens.css is enough
    // although base.css has none. The second row shows that a custom property merely ending in
    // "width" is no match. The third has the declaration at the very start of the text, with
    // nothing before it, and the fourth has no space after the colon and wraps 100vw in calc().
    const std::vector<Case> cases{
        {".hero {\n  color: red;\n  max-width: 100vw;\n}\nbody { overflow-x: hidden; }", 1, 3, false},
        {":root {\n  --gutter-width: 100vw;\n}", 0, 0, true},
        {"width: 100vw;", 1, 1, true},
        {".a { min-width:calc(100vw - 2rem) }", 1, 1, true},
    };
    // The sheet from plainSite() hides the overflow and would satisfy that check in every row. The
    // loop writes base.css again without the rule, so only tokens.css can supply it.
    QFile::remove(root() + u"/src/styles/base.css"_s);
    for (const Case& c : cases) {
        write(u"src/styles/tokens.css"_s, c.css);
        write(u"src/styles/base.css"_s, ".b { color: blue; }");
        const QList<AnalyzerDiagnosticModel> all = check();
        const QList<AnalyzerDiagnosticModel> wide = withMessage(all, u"width: 100vw often causes horizontal page scroll"_s);
        // A fatal assertion, because wide[0] is read next.
        ASSERT_EQ(wide.size(), c.wideWarnings) << c.css << "\n" << describe(all);
        if (c.wideWarnings) {
            EXPECT_EQ(wide[0].file, u"src/styles/tokens.css"_s);
            EXPECT_EQ(wide[0].line, c.wideLine) << c.css;
            EXPECT_EQ(wide[0].severity, u"warning"_s);
        }
        const QList<AnalyzerDiagnosticModel> overflow = withMessage(all, u"Missing overflow-x: hidden on html/body"_s);
        // The overflow finding belongs to the project and not to a sheet: two sheets without the
        // rule still give one diagnostic.
        ASSERT_EQ(overflow.size(), c.missingOverflow ? 1 : 0) << c.css;
        if (c.missingOverflow) {
            EXPECT_EQ(overflow[0].file, u"src/styles/base.css"_s); // base.css is named, not the first sheet
        }
    }
}

TEST_F(WebProjectCheck, SyntaxPassTakesSixtyFilesOutsideDependencies)
{
    plainSite();
    // The number is padded to two digits, m00 to m69, so that order by name equals order by
    // number. Unpadded, m10 would sort before m2 and the last file checked below would be another
    // one.
    for (int i = 0; i < 70; ++i)
        write(u"lib/m%1.js"_s.arg(i, 2, 10, QChar(u'0')), "export const a = 1;\n=======\n");
    // These two files carry the same marker as the scripts. If the syntax pass entered either
    // folder, the path test in the loop below would fail. The import map check does walk
    // node_modules, so the two passes do not share one file list.
    write(u"node_modules/x/index.js"_s, "=======\n");
    write(u".git/hooks/x.js"_s, "=======\n");
    const QList<AnalyzerDiagnosticModel> markers = withMessage(check(), u"Leftover edit marker"_s);
    // index.html and base.css come first, the walk then meets
    // .orvane/stack-meta.json: 57 of the 70 scripts fill the 60 places.
    ASSERT_EQ(markers.size(), WebProjectCheckHelper::maxSourceFiles - 3);
    // Counting from m00, the 57th script is m56, which also shows that the walk goes in name order
    // and stops at the limit.
    EXPECT_EQ(markers.last().file, u"lib/m56.js"_s);
    for (const AnalyzerDiagnosticModel& marker : markers) {
        EXPECT_TRUE(marker.file.startsWith(u"lib/m")) << marker.file.toStdString();
        EXPECT_EQ(marker.line, 2);
        EXPECT_EQ(marker.message, u"Leftover edit marker \"=======\" in source — remove it; this breaks HTML/CSS/JS and shows in PROBLEMS"_s);
    }
}

TEST_F(WebProjectCheck, EditMarkersAndOverrides)
{
    plainSite();
    write(u"src/main.js"_s, "<<<<<<< SEARCH\nold\n>>>>>>> REPLACE\n");
    write(u"src/app.css"_s, ".a {}\n");
    const QList<AnalyzerDiagnosticModel> markers = withMessage(check(), u"Leftover edit marker"_s);
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers[0].line, 1);
    EXPECT_TRUE(markers[0].message.contains(u"\"<<<<<<< SEARCH\""));
    EXPECT_EQ(markers[1].line, 3);
    EXPECT_TRUE(markers[1].message.contains(u"\">>>>>>> REPLACE\""));

    // An override replaces a collected file's text; one for a file not on disk adds nothing.
    const WebContentOverrides overrides{{u"\\src\\main.js"_s, u"export {};\n"_s},
                                        {u"/src/app.css"_s, u"\n\n>>>>>>>\n"_s},
                                        {u"src/ghost.css"_s, u"=======\n"_s}};
    const QList<AnalyzerDiagnosticModel> overridden = withMessage(check(overrides), u"Leftover edit marker"_s);
    // main.js still holds both markers on disk. That none is reported shows that the key with
    // backslashes and a leading separator was matched to src/main.js. The marker in app.css exists
    // only in the override and counts without any label after it.
    ASSERT_EQ(overridden.size(), 1);
    EXPECT_EQ(overridden[0].file, u"src/app.css"_s);
    EXPECT_EQ(overridden[0].line, 3);
}

TEST_F(WebProjectCheck, AnalyzerIssuesJoinAtColumnOneAndWorkerAgrees)
{
    plainSite();
    write(u"data/config.json"_s, "{\n  \"a\": 1,\n}\n");
    write(u"src/app.css"_s, ".a { color: ; }\n");
    const QList<AnalyzerDiagnosticModel> all = check();
    const QList<AnalyzerDiagnosticModel> json = withMessage(all, u"syntax error"_s);
    ASSERT_EQ(json.size(), 1) << describe(all);
    EXPECT_EQ(json[0].file, u"data/config.json"_s);
    EXPECT_EQ(json[0].line, 3);
    EXPECT_EQ(json[0].column, 1);
    EXPECT_EQ(json[0].severity, u"error"_s);
    // Severity follows the analyzer's issue: the bad JSON is an error, the empty CSS value only a
    // warning.
    EXPECT_EQ(withMessage(all, u"Expected a value for the property color"_s)[0].severity, u"warning"_s);

    // The worker run yields the same list.
    const QList<AnalyzerDiagnosticModel> onWorker =
        runTask(WebProjectCheckHelper::checkProject(root(), {}, analyzerWithoutRuntime()));
    // List equality compares order as well as content. It needs an unchanged tree, so nothing may
    // be written between the two runs.
    EXPECT_EQ(onWorker, all);
}

TEST_F(WebProjectCheck, PackageJsonOfANextProjectNeedsGsap)
{
    write(u"next.config.js"_s, "module.exports = {}");
    write(u"app/page.tsx"_s, "export default function Page() { return null }");
    write(u"package.json"_s, R"({"dependencies": {"next": "15.0.0"}})");
    EXPECT_EQ(withMessage(check(), u"Missing gsap dependency"_s).size(), 1);
    // A listing under devDependencies is enough, and the space between the key and its colon must
    // not hide it.
    write(u"package.json"_s, R"({"dependencies": {"next": "15.0.0"}, "devDependencies": {"gsap" : "3"}})");
    EXPECT_TRUE(withMessage(check(), u"Missing gsap dependency"_s).isEmpty());
}

TEST_F(WebProjectCheck, ProjectTypeIdFallsBackToPremium)
{
    // Three ways to have no usable id end in the same default: no file, a root that is not an
    // object, and an id that is null.
    EXPECT_EQ(WebProjectCheckHelper::readProjectTypeId(root()), u"web_premium"_s);
    write(u".orvane/stack-meta.json"_s, "[1]");
    EXPECT_EQ(WebProjectCheckHelper::readProjectTypeId(root()), u"web_premium"_s);
    write(u".orvane/stack-meta.json"_s, R"({"projectTypeId": null})");
    EXPECT_EQ(WebProjectCheckHelper::readProjectTypeId(root()), u"web_premium"_s);
    write(u".orvane/stack-meta.json"_s, R"({"projectTypeId": "web_scroll"})");
    EXPECT_EQ(WebProjectCheckHelper::readProjectTypeId(root()), u"web_scroll"_s);
    EXPECT_EQ(WebProjectCheckHelper::lineNumberAt(u"a\nb\nc"_s, 0), 1);
    EXPECT_EQ(WebProjectCheckHelper::lineNumberAt(u"a\nb\nc"_s, 2), 2);
    EXPECT_EQ(WebProjectCheckHelper::lineNumberAt(u"a\nb\nc"_s, 99), 3);
}

} // namespace

namespace {

// Texts that make open-ended patterns rescan the rest of the file from every
// start: the whole pipeline still ends (each would take minutes unbounded).
TEST_F(WebProjectCheck, HostileSourcesStayBounded)
{
    // This type brings in the scroll-world checks, so the config written below is read too.
    write(u".orvane/stack-meta.json"_s, R"({"projectTypeId": "web_scroll"})");
    // No script tag or bracket is ever closed. The page has 82 x 12000 = 984000 characters, so a
    // pattern searching from each of the 12000 starts to the end of the text would take about 5.9
    // billion steps.
    write(u"index.html"_s, (u"<section>body sections: [ mountScrollWorld( data-reveal <script type='importmap'> "_s)
                               .repeated(12000)
                               .toUtf8());
    write(u"src/styles/base.css"_s, (u"body html width: 100vw width:"_s).repeated(30000).toUtf8());
    write(u"src/a.js"_s, (u"document.querySelector( const a = x.querySelector( removeEventListener( scrollY / ( "_s)
                             .repeated(12000)
                             .toUtf8());
    write(u"lib/scrollWorldConfig.ts"_s, (u"sections: [ still: ' connectors: [ "_s).repeated(30000).toUtf8());
    // Started after the files are written, so that only the check counts against the limit, which
    // is in milliseconds.
    QElapsedTimer elapsed;
    elapsed.start();
    const QList<AnalyzerDiagnosticModel> all = check();
    // Guards the time limit: a run that gave up early with no findings would also be fast.
    EXPECT_FALSE(all.isEmpty());
    EXPECT_LT(elapsed.elapsed(), 60000);
}

} // namespace
