/*
 * Feeds small style sheets to the CSS checker and compares what it reports with the exact findings
 * listed beside each sheet. The number of findings is compared before their contents, so an extra
 * finding fails a case just as a missing one does, and an empty list states that the sheet must be
 * accepted. A second test uses huge or broken texts, where the number of findings, the nesting
 * message or merely returning is what counts.
 */
#include "kernels/source_scan/css_syntax_checker.h"

#include <gtest/gtest.h>

#include <QString>

using namespace Qt::Literals::StringLiterals;

namespace {

// Lines and columns count from 1 and point at the construct that is at fault: in ".a {" the
// unclosed block is reported at 1:4, the brace itself. The text is only the beginning of the
// message, so wording after it may vary.
struct Expected {
    SourceSyntaxSeverity severity;
    int line;
    int column;
    const char* messageStart;
};

struct CssCase {
    const char* name;
    const char* css;
    std::vector<Expected> expected;
};

// Puts each finding on its own line for the failure output, since a wrong count alone would not
// show which finding is extra or missing.
std::string describe(const QList<SourceSyntaxMessage>& messages)
{
    std::string out;
    for (const SourceSyntaxMessage& m : messages)
        out += std::to_string(m.line) + ":" + std::to_string(m.column) + " " + m.message.toStdString() + "\n";
    return out;
}

TEST(CssSyntaxChecker, FindsWhatABrowserWouldDropOrMisread)
{
    using S = SourceSyntaxSeverity;
    // Findings are listed in the order the checker must return them. In the last case calc starts
    // at column 13 and the wrong bracket stands at 27, so one mistake gives two findings, the
    // unclosed one first.
    const std::vector<CssCase> cases{
        {"valid sheet with nesting, at-rules, urls and custom properties",
         "@charset \"utf-8\";\n@import url(reset.css);\n:root { --gap: 4px; --box: { a: b }; }\n"
         "@media (min-width: 600px) { .a > .b:hover { color: red !important; } }\n"
         "@font-face { font-family: X; src: url(\"x.woff2\") format('woff2'); }\n"
         "/* note */ .card { & .title { margin: 0 } &:focus { outline: 1px solid #fff } padding: calc(1px + 2%); }\n"
         "@keyframes spin { from { transform: rotate(0) } to { transform: rotate(1turn) } }\n"
         "a[href^='http'] { background: url( img/a.png ); }",
         {}},
        {"unclosed block", ".a {\n  color: red;\n", {{S::error, 1, 4, "Unclosed block"}}},
        {"stray closing brace", ".a { color: red; }\n}\n", {{S::error, 2, 1, "Unexpected '}'"}}},
        {"declaration without a colon", ".a {\n  color red;\n}", {{S::error, 2, 3, "Expected ':' after the property name color"}}},
        {"declaration without a value", ".a { color: ; }", {{S::warning, 1, 6, "Expected a value for the property color"}}},
        {"string broken by a line break", ".a { content: \"abc\n; }", {{S::error, 1, 15, "Unclosed string"}}},
        {"comment never closed", ".a { }\n/* open", {{S::error, 2, 1, "Unclosed comment"}}},
        {"selector without a block", ".a { }\n.b", {{S::error, 2, 1, "Expected '{' after the selector"}}},
        {"url with a space inside", ".a { background: url(a b.png); }", {{S::error, 1, 18, "Invalid url()"}}},
        {"bracket closed by the wrong kind", ".a { width: calc(1px + 2px]; }", {{S::error, 1, 13, "Unclosed bracket: missing )"}, {S::error, 1, 27, "Unexpected ']'"}}},
    };
    for (const CssCase& c : cases) {
        const QList<SourceSyntaxMessage> messages = CssSyntaxChecker::check(QString::fromUtf8(c.css));
        // This has to stop the test: the loop below indexes the messages by the number expected
        // and would read past the end of a shorter list.
        ASSERT_EQ(messages.size(), qsizetype(c.expected.size())) << c.name << "\n" << describe(messages);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const Expected& e = c.expected[i];
            EXPECT_EQ(messages[i].severity, e.severity) << c.name;
            EXPECT_EQ(messages[i].line, e.line) << c.name;
            EXPECT_EQ(messages[i].column, e.column) << c.name;
            EXPECT_TRUE(messages[i].message.startsWith(QString::fromUtf8(e.messageStart)))
                << c.name << ": " << messages[i].message.toStdString();
        }
    }
}

TEST(CssSyntaxChecker, HostileTextsStayBounded)
{
    // Deep nesting ends the check with one finding instead of recursing on.
    const QString deep = (u".a {"_s).repeated(100000);
    const QList<SourceSyntaxMessage> deepMessages = CssSyntaxChecker::check(deep);
    ASSERT_FALSE(deepMessages.isEmpty());
    EXPECT_LE(deepMessages.size(), sourceSyntaxMessageLimit);
    // The nesting message is searched for in the whole list, so its place among the findings is
    // left open.
    EXPECT_TRUE(std::any_of(deepMessages.cbegin(), deepMessages.cend(),
                            [](const SourceSyntaxMessage& m) { return m.message.startsWith(u"Blocks nest too deeply"); }));

    // A flood of faults yields at most the limit.
    EXPECT_EQ(CssSyntaxChecker::check((u"}"_s).repeated(5000)).size(), sourceSyntaxMessageLimit);

    // Unbalanced brackets and odd characters never crash.
    for (const char16_t* text : {u"((((((((", u"url(", u"@", u"\\", u"#", u"a{b:url(\"x)}", u"\"", u"<!-- -->", u"\0\0\0"})
        (void)CssSyntaxChecker::check(QString::fromUtf16(text));
}

} // namespace
