#include "services/ide/orvane_source_analyzer.h"

#include "services/ide/gumbo_parse_errors.h"

#include "infra/settings/app_settings.h"
#include "services/runtime/bundled_node_helper.h"
#include "support/coro_test.h"
#include "support/temp_tree.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

// Answers with the path it was built with, so a test decides which executable runs the check. An
// empty optional plays a machine without a runtime.
class FixedRuntime final : public OrvaneSourceAnalyzer::JavaScriptRuntime {
public:
    explicit FixedRuntime(std::optional<QString> node) : m_node(std::move(node)) {}
    QCoro::Task<std::optional<QString>> nodeExecutable() override
    {
        std::optional<QString> node = m_node; // GCC 12 may move a member out of a co_return
        co_return node;
    }

private:
    std::optional<QString> m_node;
};

// The limit defaults to the analyzer's own; a test passes a shorter one when it has to reach the
// timeout.
OrvaneSourceAnalyzer analyzerWith(std::optional<QString> node, std::chrono::milliseconds limit = OrvaneSourceAnalyzer::javaScriptCheckLimit)
{
    return OrvaneSourceAnalyzer(std::make_shared<FixedRuntime>(std::move(node)), limit);
}

// A scripted executable whose exit code, standard error and delay the tests choose through the
// FAKE_NODE_RUN_ variables, so outcomes do not depend on an installed node.
QString fakeNode()
{
    return QStringLiteral(ORVANE_TEST_FIXTURES "/bin/node");
}

// Sets an environment variable for a test's lifetime.
class ScopedEnv {
public:
    // The old state is read in the initializers, before the body overwrites the variable. qgetenv
    // returns an empty array both for an unset and for an empty variable, so m_had is kept to tell
    // the two apart.
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_saved(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    // A variable that was not set before is removed again rather than left empty, since a child
    // process can see the difference.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* m_name;
    QByteArray m_saved;
    bool m_had;
};

TEST(OrvaneSourceAnalyzer, JsonErrorsAreAtTheirLineAndColumn)
{
    struct Case {
        const char* text;
        int line;
        int column;
    };
    // In the last case x is the twelfth character. Its two accented letters take two bytes each in
    // UTF-8, so counting bytes would give column 14.
    const std::vector<Case> cases{
        {"x", 1, 1},                     // the first character
        {"{\"a\": 1,\n}", 2, 1},         // right after a line break
        {"[1,\n  2,\n   x]", 3, 4},      // deeper in a later line
        {"{\"é\": \"ü\", x}", 1, 12},    // offsets count characters, not bytes
    };
    for (const Case& c : cases) {
        const QList<CodeIssue> issues = OrvaneSourceAnalyzer::analyzeJson(QString::fromUtf8(c.text));
        ASSERT_EQ(issues.size(), 1) << c.text;
        EXPECT_EQ(issues[0].line, c.line) << c.text;
        EXPECT_EQ(issues[0].column, c.column) << c.text;
        EXPECT_EQ(issues[0].type, CodeIssueType::error);
        EXPECT_FALSE(issues[0].message.isEmpty());
        // The JSON library starts its messages with an exception tag; the issue's text must come
        // without it.
        EXPECT_FALSE(issues[0].message.startsWith(u"[json.exception")) << issues[0].message.toStdString();
    }
    EXPECT_TRUE(OrvaneSourceAnalyzer::analyzeJson(u"{\"a\": [1, 2, {\"b\": null}]}"_s).isEmpty());
    // Deep nesting is read without recursion.
    EXPECT_TRUE(OrvaneSourceAnalyzer::analyzeJson((u"["_s).repeated(200000) + (u"]"_s).repeated(200000)).isEmpty());
}

TEST(OrvaneSourceAnalyzer, YamlAndHtmlReportTheParsersErrors)
{
    EXPECT_TRUE(OrvaneSourceAnalyzer::analyzeYaml(u"name: app\nitems:\n  - a\n  - b\n"_s).isEmpty());
    const QList<CodeIssue> yaml = OrvaneSourceAnalyzer::analyzeYaml(u"a: 1\nb: [1, 2\nc: 3\n"_s);
    ASSERT_EQ(yaml.size(), 1);
    EXPECT_GE(yaml[0].line, 2);
    EXPECT_GE(yaml[0].column, 1);

    EXPECT_TRUE(OrvaneSourceAnalyzer::analyzeHtml(
                    u"<!DOCTYPE html>\n<html><head><title>x</title></head>\n<body><main><p>Hi</p></main></body></html>\n"_s)
                    .isEmpty());
    const QList<CodeIssue> html = OrvaneSourceAnalyzer::analyzeHtml(u"<!DOCTYPE html>\n<html><body>\n<p>x</p></div>\n</body></html>"_s);
    ASSERT_EQ(html.size(), 1);
    EXPECT_EQ(html[0].line, 3);
    // On the third line, <p>, x and </p> fill columns 1 to 8, so the stray end tag starts at 9.
    EXPECT_EQ(html[0].column, 9);
    EXPECT_EQ(html[0].message, u"Unexpected end tag </div>"_s);
}

TEST(OrvaneSourceAnalyzer, CssDirectivesOfAUtilityFrameworkAreNoErrors)
{
    const QString css = u"@tailwind base;\n@tailwind components;\n@layer base, components;\n"
                        "@layer components {\n  .btn {\n    @apply px-4 py-2;\n  }\n}\n.x { color: red; }\n"_s;
    EXPECT_TRUE(OrvaneSourceAnalyzer::analyzeCss(css).isEmpty());
    // The directives are taken out line for line: a later error keeps its line.
    const QList<CodeIssue> issues = OrvaneSourceAnalyzer::analyzeCss(css + u".y {\n  color red;\n}\n"_s);
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0].line, 11);
    EXPECT_EQ(issues[0].type, CodeIssueType::error);
    // Only the words before the brace go. The brace stays, so the block's closing brace still has
    // its partner.
    EXPECT_EQ(OrvaneSourceAnalyzer::preprocessCssForParser(u"@layer utilities {\n.a{}\n}"_s), u"{\n.a{}\n}"_s);
    // Only whole statement lines go; a directive inside a rule or with more after it stays.
    EXPECT_EQ(OrvaneSourceAnalyzer::preprocessCssForParser(u"  @tailwind base;  \n.a { @apply\n  px-4; }\n@layer a, b;\n@layer x { }"_s),
              u"\n.a { @apply\n  px-4; }\n\n{ }"_s);
}

TEST(OrvaneSourceAnalyzer, JavaScriptGoesToTheRuntimesSyntaxCheck)
{
    const QString node = QStandardPaths::findExecutable(u"node"_s);
    ASSERT_FALSE(node.isEmpty()) << "the tests need node";
    const OrvaneSourceAnalyzer analyzer = analyzerWith(node);
    const QString source = u"import x from './x.js';\nconst a = 1;\n\n\n\nexport default a;\nlet b = (;\nlet c = );\n"_s;
    // The upper-case extension also checks that the choice of language ignores case.
    const QList<CodeIssue> issues = runTask(analyzer.analyze(u"src/Main.MJS"_s, source));
    ASSERT_EQ(issues.size(), 1); // the second error is not reported
    EXPECT_EQ(issues[0].line, 7);
    // Column 0 marks an issue for which only the line is known.
    EXPECT_EQ(issues[0].column, 0);
    EXPECT_EQ(issues[0].type, CodeIssueType::error);
    EXPECT_TRUE(issues[0].message.startsWith(u"Unexpected token"_s)) << issues[0].message.toStdString();
    EXPECT_TRUE(issues[0].file.isEmpty());

    EXPECT_TRUE(runTask(analyzer.analyze(u"a.js"_s, u"export const ok = () => 1;\n"_s)).isEmpty());
    // TypeScript is the compiler's: nothing here, whatever the text.
    for (const QString& path : {u"a.ts"_s, u"b.TSX"_s, u"c.mts"_s, u"d.cts"_s})
        EXPECT_TRUE(runTask(analyzer.analyze(path, u"let b = (;\n{{{"_s)).isEmpty()) << path.toStdString();
    // No runtime, no issues.
    EXPECT_TRUE(runTask(analyzerWith(std::nullopt).analyze(u"a.js"_s, u"let b = (;"_s)).isEmpty());
}

TEST(OrvaneSourceAnalyzer, JavaScriptCheckOutcomes)
{
    {
        // An error output without a location or a syntax-error line.
        ScopedEnv exit("FAKE_NODE_RUN_EXIT", "1");
        ScopedEnv text("FAKE_NODE_RUN_STDERR", "boom");
        const QList<CodeIssue> issues = runTask(analyzerWith(fakeNode()).analyze(u"a.js"_s, u"x"_s));
        ASSERT_EQ(issues.size(), 1);
        EXPECT_EQ(issues[0].line, 1);
        EXPECT_EQ(issues[0].message, u"Invalid JavaScript syntax"_s);
    }
    {
        // A failure exit with nothing on standard error is no issue.
        ScopedEnv exit("FAKE_NODE_RUN_EXIT", "3");
        // The stderr variable of the block above is already restored, so the failing exit code is
        // the only signal here.
        EXPECT_TRUE(runTask(analyzerWith(fakeNode()).analyze(u"a.js"_s, u"x"_s)).isEmpty());
    }
    {
        // A runtime that hangs is ended at the limit.
        ScopedEnv sleep("FAKE_NODE_RUN_SLEEP", "30");
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_TRUE(runTask(analyzerWith(fakeNode(), std::chrono::milliseconds(200)).analyze(u"a.js"_s, u"x"_s)).isEmpty());
        // The bound lies far above the 200 ms limit, so a slow machine does not fail the test.
        EXPECT_LT(elapsed.elapsed(), 10000);
    }
    // A runtime that cannot start gives nothing.
    EXPECT_TRUE(runTask(analyzerWith(u"/nonexistent/node"_s).analyze(u"a.js"_s, u"x"_s)).isEmpty());
}

TEST(OrvaneSourceAnalyzer, AnOlderNodeOnPathStillChecksSyntax)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString node = bin.filePath(u"node"_s);
    ASSERT_TRUE(QFile::copy(fakeNode(), node));
    QFile::setPermissions(node, QFile::permissions(node) | QFileDevice::ExeOwner);
    // Written beside the copy and not beside the shared fixture, which other tests keep using
    // unchanged.
    writeTreeFile(node + u".version"_s, "v10.0.0");
    const QByteArray savedPath = qgetenv("PATH");
    // The copy's folder comes first so that it wins over an installed node; the system folders
    // stay for what a script needs to run.
    qputenv("PATH", (bin.path() + u":/usr/bin:/bin"_s).toUtf8());
    // Clearing the cache keeps a probe result from an earlier test from answering for the new
    // candidate; the clearing at the end does the same for later tests.
    BundledNodeHelper::clearProbeCacheForTesting();
    BundledNodeHelper::setFixedCandidatesForTesting(QStringList{node});
    {
        ScopedEnv exit("FAKE_NODE_RUN_EXIT", "1");
        // The number after [stdin] becomes the issue's line, and the message is what follows
        // "SyntaxError: ".
        ScopedEnv text("FAKE_NODE_RUN_STDERR", "[stdin]:3\nSyntaxError: Unexpected end of input");
        // The runtime layer refuses the old node; the check takes it from PATH.
        const OrvaneSourceAnalyzer analyzer;
        const QList<CodeIssue> issues = runTask(analyzer.analyze(u"a.js"_s, u"x"_s));
        ASSERT_EQ(issues.size(), 1);
        EXPECT_EQ(issues[0].line, 3);
        EXPECT_EQ(issues[0].message, u"Unexpected end of input"_s);
    }
    BundledNodeHelper::setFixedCandidatesForTesting(std::nullopt);
    BundledNodeHelper::clearProbeCacheForTesting();
    qputenv("PATH", savedPath);
}

TEST(OrvaneSourceAnalyzer, LargeTextsAreParsedOnAWorker)
{
    const OrvaneSourceAnalyzer analyzer = analyzerWith(std::nullopt);
    QString atThreshold = u".b{}\n"_s + QString(24576 - 5 - 2, u' ') + u"}\n"_s;
    ASSERT_EQ(atThreshold.size(), 24576);

    QList<CodeIssue> issues = runTask(analyzer.analyze(u"big.css"_s, atThreshold));
    // Each run overwrites the recorded thread, so it has to be read before the next analyze call.
    EXPECT_NE(OrvaneSourceAnalyzer::Testing::lastPureRunThread(), QCoreApplication::instance()->thread());
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0].line, 2);

    // Dropping the final line break leaves 24575 characters, one below the threshold: the text is
    // now parsed on the application's thread, with the same single issue.
    atThreshold.chop(1);
    issues = runTask(analyzer.analyze(u"big.css"_s, atThreshold));
    EXPECT_EQ(OrvaneSourceAnalyzer::Testing::lastPureRunThread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(issues.size(), 1);
}

TEST(OrvaneSourceAnalyzer, IssuesComeSortedByLineThenColumn)
{
    const QList<CodeIssue> issues = runTask(analyzerWith(std::nullopt).analyze(u"a.dart"_s, u"void f() { g(] ; }\n)"_s));
    // With fewer than two issues the loop below would prove nothing about order.
    ASSERT_GE(issues.size(), 2);
    for (qsizetype i = 1; i < issues.size(); ++i)
        EXPECT_LE(compareCodeIssuesByLine(issues[i - 1], issues[i]), 0);

    // The four are in ascending order: a and b differ by column, b and c by line. d has the lowest
    // line but comes last, because the file name is compared first.
    const CodeIssue a{u""_s, 3, 2, u"a"_s, CodeIssueType::error};
    const CodeIssue b{u""_s, 3, 9, u"b"_s, CodeIssueType::warning};
    const CodeIssue c{u""_s, 4, 1, u"c"_s, CodeIssueType::info};
    const CodeIssue d{u"b.css"_s, 1, 1, u"d"_s, CodeIssueType::error};
    EXPECT_LT(compareCodeIssuesByLine(a, b), 0);
    EXPECT_LT(compareCodeIssuesByLine(b, c), 0);
    EXPECT_LT(compareCodeIssuesByLine(c, d), 0);
    EXPECT_EQ(compareCodeIssuesByLine(a, a), 0);
    EXPECT_EQ(codeIssueTypeText(CodeIssueType::warning), u"CodeIssueType.warning"_s);
}

TEST(OrvaneSourceAnalyzer, ExtensionDispatchAndBounds)
{
    EXPECT_TRUE(orvaneSourceAnalyzePureOnIsolate({u"notes.txt"_s, u"{{{"_s}).isEmpty());
    // Upper-case extensions and the short forms YML and HTM must reach the same parsers.
    EXPECT_FALSE(orvaneSourceAnalyzePureOnIsolate({u"A.YML"_s, u"a: [1"_s}).isEmpty());
    EXPECT_FALSE(orvaneSourceAnalyzePureOnIsolate({u"p.HTM"_s, u"<p>"_s}).isEmpty());
    // An empty text is no valid JSON document, yet analyze reports nothing for it.
    EXPECT_TRUE(runTask(analyzerWith(std::nullopt).analyze(u"a.json"_s, QString())).isEmpty());
    // A text past the bound is not parsed at all.
    const QString huge = (u"{"_s).repeated(OrvaneSourceAnalyzer::maxParsedTextLength + 1);
    // The text is broken from its second character on, so an empty result shows that it was
    // skipped, not that it parsed well.
    EXPECT_TRUE(orvaneSourceAnalyzePureOnIsolate({u"a.json"_s, huge}).isEmpty());
    // Long runs of blank lines and unfinished directives are prepared in one pass.
    EXPECT_TRUE(OrvaneSourceAnalyzer::analyzeCss(QString(1000000, u'\n') + (u" @tailwind x\n"_s).repeated(50000)).size() > 0);
    // Deep nesting costs the HTML parser the square of the depth: past the
    // start-tag bound the text is not parsed.
    EXPECT_FALSE(OrvaneSourceAnalyzer::analyzeHtml(u"<!DOCTYPE html>"_s + (u"<div>"_s).repeated(2000)).isEmpty());
    // The 2000 unclosed tags above do give issues, so the empty list for one tag past the bound
    // can only come from skipping the parse.
    EXPECT_TRUE(OrvaneSourceAnalyzer::analyzeHtml(u"<!DOCTYPE html>"_s + (u"<div>"_s).repeated(maxHtmlStartTags + 1)).isEmpty());
}

} // namespace
