/*
 * Runs the JavaScript checks on small projects written to a temporary folder and looks at which
 * findings come back, in which file, on which line. Files reach the checker from disk or through a
 * map of overrides from path to text. Tests filter the findings by the start of the message first,
 * because one source can trigger several checks at once.
 */
#include "services/ide/web_js_semantic_check_helper.h"

#include "web_check_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class WebJsSemanticCheck : public WebCheckFixture {
protected:
    // Runs the check on the fixture's folder and starts each call with an empty list, so a test
    // can call it again after adding files.
    QList<AnalyzerDiagnosticModel> check(const QMap<QString, QString>& overrides = {})
    {
        QList<AnalyzerDiagnosticModel> out;
        WebJsSemanticCheckHelper::checkProject(overrides, out, root());
        return out;
    }
};

// Each file has its own budget of three: "chained.js" has four uses and its fourth line goes
// unreported, yet "mixed.js" still gets three warnings.
TEST_F(WebJsSemanticCheck, QuerySelectorWarningsHaveABudgetOfThreePerFile)
{
    const QString unguarded = u"querySelector result used without a null check"_s;
    write(u"src/chained.js"_s,
          "document.querySelector('.a').addEventListener('click', f);\n"
          "document.querySelector('.b').classList.add('x');\n"
          "el.querySelectorAll('.c').style;\n"
          "document.querySelector('.d').focus();\n");
    write(u"src/mixed.js"_s,
          "const a = document.querySelector('.a');\na.textContent = 'x';\n"
          "let b = document.querySelector('.b');\nb.classList.add('y');\n"
          "var c = root.querySelector('.c');\nc.style.color = 'red';\n"
          "\n\n\ndocument.querySelector('.z').click();\n");
    const QList<AnalyzerDiagnosticModel> all = withMessage(check(), unguarded);
    // Stops the test on a wrong count, since the indexes below would otherwise run past the end of
    // the list.
    ASSERT_EQ(all.size(), 6) << describe(all);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i].file, u"src/chained.js"_s);
        EXPECT_EQ(all[i].line, i + 1);
    }
    // The chained use fills the budget first, then the assigned ones in order.
    EXPECT_EQ(all[3].file, u"src/mixed.js"_s);
    EXPECT_EQ(all[3].line, 10);
    EXPECT_EQ(all[4].line, 1);
    EXPECT_EQ(all[5].line, 3);
    EXPECT_EQ(all[3].severity, u"warning"_s);
}

// Each case writes one importing file plus the files it may find, then asks whether the import
// counts as resolved.
TEST_F(WebJsSemanticCheck, RelativeImportCandidates)
{
    struct Case {
        const char* name;
        const char* importer;
        const char* statement;
        QStringList present;
        // Texts that exist in memory only; the key in the case below starts with a slash, unlike
        // the keys in the animation test.
        QMap<QString, QString> overrides;
        bool resolves;
    };
    // A specifier without an extension may match .js, .mjs or an index.js in a folder.
    // "./data.json" is taken as written, so "data.json.js" does not satisfy it. "../../x.js" from
    // the root cannot climb higher and ends at "x.js".
    const std::vector<Case> cases{
        {"bare specifier with .js beside", "src/main.js", "import { a } from './util';", {u"src/util.js"_s}, {}, true},
        {"bare specifier with .mjs beside", "src/main.js", "import { a } from './util';", {u"src/util.mjs"_s}, {}, true},
        {"folder with index.js", "src/main.js", "import { a } from './util';", {u"src/util/index.js"_s}, {}, true},
        {"target only in the overrides", "src/main.js", "import { a } from './util';", {}, {{u"/src/util.mjs"_s, u"x"_s}}, true},
        {"nothing there", "src/main.js", "import { a } from './util';", {}, {}, false},
        {"json looked up only as written", "src/main.js", "const d = import('./data.json');", {u"src/data.json.js"_s}, {}, false},
        {"json present", "src/main.js", "const d = import( \"./data.json\");", {u"src/data.json"_s}, {}, true},
        {"climbing above the root stays at the root", "main.js", "import x from '../../x.js';", {u"x.js"_s}, {}, true},
        {"parent folder", "src/ui/a.js", "export * from '../lib/b.js';", {u"src/lib/b.js"_s}, {}, true},
    };
    for (const Case& c : cases) {
        // A new folder per case, because a file left over from one case could resolve the import
        // of the next.
        QTemporaryDir dir;
        writeTreeFile(dir.path() + u'/' + QString::fromUtf8(c.importer), QByteArray(c.statement) + "\n");
        for (const QString& file : c.present)
            writeTreeFile(dir.path() + u'/' + file, "export const a = 1;");
        QList<AnalyzerDiagnosticModel> out;
        WebJsSemanticCheckHelper::checkProject(c.overrides, out, dir.path());
        const QList<AnalyzerDiagnosticModel> unresolved = withMessage(out, u"Unresolved relative import"_s);
        EXPECT_EQ(unresolved.isEmpty(), c.resolves) << c.name << "\n" << describe(out);
        // The check above does not stop the test on failure, so the list is tested again before
        // its first element is read.
        if (!c.resolves && !unresolved.isEmpty()) {
            EXPECT_EQ(unresolved[0].severity, u"error"_s);
            EXPECT_TRUE(unresolved[0].message.contains(u"\"./"_s)) << c.name;
        }
    }
}

// In "a.js" the guard directly precedes the division. In "b.js" 200 blanks separate the two, and
// the guard no longer counts. "c.js" divides by a difference with no guard and gets the same
// message.
TEST_F(WebJsSemanticCheck, ScrollDivisionGuardMustBeNearby)
{
    const QString division = u"Scroll progress divides by maxScroll"_s;
    write(u"a.js"_s, "if (maxScroll > 0) {\n  progress = window.scrollY / maxScroll;\n}\n");
    write(u"b.js"_s, (u"if (maxScroll > 0) {}\n"_s + QString(200, u' ') + u"\nprogress = scrollY / maxScroll;\n"_s).toUtf8());
    write(u"c.js"_s, "const p = el.scrollTop / (el.scrollHeight - el.clientHeight);\n");
    const QList<AnalyzerDiagnosticModel> all = withMessage(check(), division);
    ASSERT_EQ(all.size(), 2) << describe(all);
    EXPECT_EQ(all[0].file, u"b.js"_s);
    EXPECT_EQ(all[0].line, 3);
    EXPECT_EQ(all[1].file, u"c.js"_s);
}

// Puts several accepted forms next to one that is reported, so the check has to tell them apart
// within a single page.
TEST_F(WebJsSemanticCheck, CanvasListenersAndTransforms)
{
    write(u"index.html"_s,
          "<canvas id=\"a\">Your browser draws a chart here.</canvas>\n"
          "<canvas aria-hidden=\"true\"></canvas>\n"
          "<canvas id=\"c\"></canvas><img class=\"fallback\" src=\"x.png\">\n"
          "<canvas id=\"b\"></canvas>\n<p>Plain text</p>\n");
    // bind() returns a new function on each call, so the listener passed here can never be the one
    // that was added.
    write(u"src/draw.js"_s, "ctx.scale(dpr, dpr);\nwindow.removeEventListener('resize', this.onResize.bind(this));\n");
    write(u"src/ok.js"_s, "ctx.scale(devicePixelRatio, devicePixelRatio);\nctx.setTransform(1, 0, 0, 1, 0, 0);\n");
    const QList<AnalyzerDiagnosticModel> all = check();
    const QList<AnalyzerDiagnosticModel> canvas = withMessage(all, u"<canvas> used without"_s);
    ASSERT_EQ(canvas.size(), 1) << describe(all);
    EXPECT_EQ(canvas[0].file, u"index.html"_s);
    EXPECT_EQ(canvas[0].line, 4);
    const QList<AnalyzerDiagnosticModel> scale = withMessage(all, u"Canvas 2D ctx.scale(dpr) without setTransform"_s);
    ASSERT_EQ(scale.size(), 1);
    EXPECT_EQ(scale[0].file, u"src/draw.js"_s);
    const QList<AnalyzerDiagnosticModel> bind = withMessage(all, u"removeEventListener with .bind()"_s);
    ASSERT_EQ(bind.size(), 1);
    EXPECT_EQ(bind[0].line, 2);
}

// The finding concerns the script but is placed in a stylesheet, where the missing rule belongs.
TEST_F(WebJsSemanticCheck, ContinuousAnimationNeedsAReducedMotionRule)
{
    const QString reduced = u"JS runs continuous animation"_s;
    // Only an override, not on disk: treated like a file.
    const QMap<QString, QString> overrides{{u"src/loop.js"_s, u"function tick() { requestAnimationFrame(tick); }"_s}};
    QList<AnalyzerDiagnosticModel> all = withMessage(check(overrides), reduced);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].file, u"src/styles/base.css"_s);
    EXPECT_EQ(all[0].line, 1);

    write(u"src/styles/a.css"_s, ".a {}");
    write(u"src/styles/base.css"_s, ".b {}");
    all = withMessage(check(overrides), reduced);
    ASSERT_EQ(all.size(), 1);
    // With two stylesheets present "base.css" is still chosen, even though "a.css" sorts before
    // it.
    EXPECT_EQ(all[0].file, u"src/styles/base.css"_s);

    write(u"src/styles/motion.css"_s, "@media (prefers-reduced-motion: reduce) { * { animation: none } }");
    // The rule may sit in another stylesheet than the one the finding named; "motion.css" is
    // enough to settle it.
    EXPECT_TRUE(withMessage(check(overrides), reduced).isEmpty());
}

} // namespace
