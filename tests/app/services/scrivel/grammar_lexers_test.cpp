// The line lexers: the scopes each language gives a typical line, and lines
// cut off in the middle of a string or comment.

#include "services/scrivel/grammar/highlight_grammar.h"

#include <gtest/gtest.h>

namespace {

// "text=scope" for every token of the line.
QStringList scoped(GrammarLanguage language, const QString& line)
{
    QStringList out;
    for (const auto& token : tokenizeLine(language, line))
        out.append(line.mid(token.start, token.length) + QLatin1Char('=') + grammarScopeName(token.scope));
    return out;
}

struct Case {
    GrammarLanguage language;
    const char* line;
    QStringList expected;
};

} // namespace

TEST(GrammarLexersTest, ScopesOfTypicalLines)
{
    const Case cases[] = {
        {GrammarLanguage::dart, "class Foo extends Bar { // note",
         {"class=keyword", "Foo=title.class", "extends=keyword", "Bar=title.class", "// note=comment"}},
        {GrammarLanguage::dart, "@override final x = r'a\\b' + \"s\" + 0x1F;",
         {"@override=meta", "final=keyword", "r'a\\b'=string", "\"s\"=string", "0x1F=number"}},
        {GrammarLanguage::dart, "this.value = null; int n = 3.5e2;",
         {"this=variable.language", "null=literal", "int=built_in", "3.5e2=number"}},
        {GrammarLanguage::typescript, "export interface Props { name: string }",
         {"export=keyword", "interface=keyword", "Props=title.class", "string=built_in"}},
        {GrammarLanguage::javascript, "const re = /a[/]b/g; x = a / b;",
         {"const=keyword", "/a[/]b/g=regexp"}},
        {GrammarLanguage::javascript, "function run() { return `t` } /* open",
         {"function=keyword", "run=title.function", "return=keyword", "`t`=string", "/* open=comment"}},
        {GrammarLanguage::xml, "<div class=\"a\">x &amp; y</div><!-- c -->",
         {"div=name", "class=attr", "\"a\"=string", "&amp;=symbol", "div=name", "<!-- c -->=comment"}},
        {GrammarLanguage::xml, "<?xml version=\"1.0\"?>", {"<?xml version=\"1.0\"?>=meta"}},
        {GrammarLanguage::css, ".btn:hover, #main > a {", {".btn=selector-class", ":hover=selector-pseudo",
                                                           "#main=selector-id", "a=selector-tag"}},
        {GrammarLanguage::css, "  margin: 0 -2px 1.5em #fff !important;",
         {"margin=attribute", "0=number", "-2px=number", "1.5em=number", "#fff=number", "!important=meta"}},
        {GrammarLanguage::css, "@media (max-width: 10px) { a { color: red } }",
         {"@media=keyword", "max-width=selector-tag", "10px=number", "a=selector-tag", "color=attribute"}},
        {GrammarLanguage::json, "  \"key\": [1, -2.5, true, null, \"v\"],",
         {"\"key\"=attr", "1=number", "-2.5=number", "true=literal", "null=literal", "\"v\"=string"}},
        {GrammarLanguage::yaml, "- name: \"x\" # note", {"-=bullet", "name=attr", "\"x\"=string", "# note=comment"}},
        {GrammarLanguage::yaml, "version: 1.2 ", {"version=attr", "1.2=number"}},
        {GrammarLanguage::yaml, "enabled: true", {"enabled=attr", "true=literal"}},
        {GrammarLanguage::yaml, "---", {"---=meta"}},
        {GrammarLanguage::dart, "var s = 'open", {"var=keyword", "'open=string"}},
        {GrammarLanguage::none, "var x = 1;", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scoped(c.language, QString::fromUtf8(c.line)), c.expected) << c.line;
}

TEST(GrammarLexersTest, TokensStaySortedAndInsideTheLine)
{
    const QString samples[] = {QStringLiteral("\"unterminated \\"), QStringLiteral("/* a */ /"),
                               QStringLiteral("<a b='"), QStringLiteral("a: \""), QStringLiteral("0x"),
                               QStringLiteral("@"), QStringLiteral("r'"), QString::fromUtf8("\"ü😀\": 1")};
    for (const auto language : {GrammarLanguage::dart, GrammarLanguage::typescript, GrammarLanguage::javascript,
                                GrammarLanguage::xml, GrammarLanguage::css, GrammarLanguage::json,
                                GrammarLanguage::yaml}) {
        for (const QString& line : samples) {
            int position = 0;
            for (const auto& token : tokenizeLine(language, line)) {
                EXPECT_GE(token.start, position) << line.toStdString();
                EXPECT_GT(token.length, 0);
                position = token.start + token.length;
            }
            EXPECT_LE(position, line.size()) << line.toStdString();
        }
    }
}
