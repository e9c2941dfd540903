/*
 * Runs the Dart bracket scanner over short programs and checks how many findings come back and
 * what the first one says. Brackets in strings, raw strings and comments must not count, while
 * code inside an interpolation must still balance. A second test floods the scanner with faults
 * and feeds it texts that stop halfway through a construct.
 */
#include "kernels/source_scan/dart_bracket_scanner.h"

#include <gtest/gtest.h>

#include <QString>

using namespace Qt::Literals::StringLiterals;

namespace {

// Line, column and message describe the first finding, counted from 1; a case with a count of 0
// leaves them unused.
struct DartCase {
    const char* name;
    const char* source;
    int count;
    int line;
    int column;
    const char* message;
};

TEST(DartBracketScanner, ReportsBrokenBracketsStringsAndComments)
{
    // In the second case the brace at 3:1 arrives while the parenthesis of print is still open.
    // The message names the missing ')', and the count of 1 means the same brace also closes the
    // block without a second finding.
    const std::vector<DartCase> cases{
        {"brackets inside strings, interpolation, raw and triple strings, nested comments",
         "void main() {\n  final a = 'x(';\n  final b = \"${{'k': [1]}['k']} }\";\n  final c = r'\\${';\n"
         "  final d = '''\n) ] }\n''';\n  /* outer /* inner */ still ( */\n  // )\n  print([a, b, c, d]);\n}\n",
         0, 0, 0, ""},
        {"call closed by the block's brace", "void main() {\n  print('x';\n}\n", 1, 3, 1, "Expected to find ')'."},
        {"unterminated string", "void main() {\n  var s = 'abc;\n}\n", 1, 2, 11, "Unterminated string literal."},
        {"unterminated comment", "void main() {}\n/* open", 1, 2, 1, "Unterminated multi-line comment."},
        {"stray closer", "void main() {}\n}\n", 1, 2, 1, "Unexpected '}'."},
        {"block never closed", "class A {\n  void f() {}\n", 1, 1, 9, "Expected to find '}'."},
    };
    for (const DartCase& c : cases) {
        const QList<SourceSyntaxMessage> messages = DartBracketScanner::scan(QString::fromUtf8(c.source));
        ASSERT_EQ(messages.size(), c.count) << c.name;
        if (c.count == 0)
            continue;
        EXPECT_EQ(messages[0].line, c.line) << c.name;
        EXPECT_EQ(messages[0].column, c.column) << c.name;
        EXPECT_EQ(messages[0].message, QString::fromUtf8(c.message)) << c.name;
    }
}

TEST(DartBracketScanner, HostileTextsStayBounded)
{
    EXPECT_EQ(DartBracketScanner::scan((u"("_s).repeated(200000)).size(), sourceSyntaxMessageLimit);
    // Each quote is cut off by its line break, so every line is a fresh fault and the list has to
    // stop at the limit.
    EXPECT_EQ(DartBracketScanner::scan((u"'\n"_s).repeated(1000)).size(), sourceSyntaxMessageLimit);
    for (const char16_t* text : {u"\"${", u"'''", u"r", u"/*", u"${}", u"\\"})
        (void)DartBracketScanner::scan(QString::fromUtf16(text));
}

} // namespace
