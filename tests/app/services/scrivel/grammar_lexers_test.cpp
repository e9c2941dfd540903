// The line lexers: the scopes each language gives a typical line, lines cut
// off in the middle of a string or comment, and what a line leaves open for
// the next; the per-line states kept across edits.

#include "services/scrivel/grammar/grammar_line_states.h"
#include "services/scrivel/grammar/highlight_grammar.h"

#include <gtest/gtest.h>

#include <random>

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

namespace {

// The scopes of each line of the text, every line read from the state the
// line before left.
QList<QStringList> scopedLines(GrammarLanguage language, const QStringList& lines)
{
    QList<QStringList> out;
    GrammarLineState state = grammarLineOpen;
    for (const QString& line : lines) {
        QList<GrammarToken> tokens;
        const GrammarLineState stateOnly = tokenizeLine(language, line, state, nullptr);
        const GrammarLineState next = tokenizeLine(language, line, state, &tokens);
        EXPECT_EQ(stateOnly, next) << "the state alone comes out as with tokens: " << line.toStdString();
        state = next;
        QStringList scopes;
        for (const auto& token : tokens)
            scopes.append(line.mid(token.start, token.length) + QLatin1Char('=') + grammarScopeName(token.scope));
        out.append(scopes);
    }
    return out;
}

struct MultiLineCase {
    GrammarLanguage language;
    QStringList lines;
    QList<QStringList> expected;
};

} // namespace

TEST(GrammarLexersTest, CommentsAndStringsLeftOpenRunIntoTheNextLines)
{
    const MultiLineCase cases[] = {
        {GrammarLanguage::dart,
         {"/* a", "class Still {", "", "end */ var x = 1;"},
         {{"/* a=comment"}, {"class Still {=comment"}, {}, {"end */=comment", "var=keyword", "1=number"}}},
        {GrammarLanguage::dart,
         {"var s = '''", "class inside", "''' + 2;"},
         {{"var=keyword", "'''=string"}, {"class inside=string"}, {"'''=string", "2=number"}}},
        {GrammarLanguage::dart,
         {"final t = r\"\"\"a", "'''not the end", "\"\"\"; null"},
         {{"final=keyword", "r\"\"\"a=string"}, {"'''not the end=string"}, {"\"\"\"=string", "null=literal"}}},
        {GrammarLanguage::typescript,
         {"const t = `a", "${x} class \\`", "b`; let y"},
         {{"const=keyword", "`a=string"}, {"${x} class \\`=string"}, {"b`=string", "let=keyword"}}},
        {GrammarLanguage::javascript,
         {"/**", " * @param x", " */ return 1"},
         {{"/**=comment"}, {" * @param x=comment"}, {" */=comment", "return=keyword", "1=number"}}},
        {GrammarLanguage::css,
         {"a { /* note", "color: red;", "*/ color: blue }"},
         {{"a=selector-tag", "/* note=comment"}, {"color: red;=comment"}, {"*/=comment", "color=attribute"}}},
        {GrammarLanguage::xml,
         {"<a> <!-- gone", "<div class=\"x\">", "--> <p>"},
         {{"a=name", "<!-- gone=comment"}, {"<div class=\"x\">=comment"}, {"-->=comment", "p=name"}}},
        // What ends at its line stays there: one-line strings and comments.
        {GrammarLanguage::dart,
         {"var s = 'open", "class A // x", "/* a */ int"},
         {{"var=keyword", "'open=string"},
          {"class=keyword", "A=title.class", "// x=comment"},
          {"/* a */=comment", "int=built_in"}}},
        {GrammarLanguage::json,
         {"{\"a\": \"x", "\"b\": 1}"},
         {{"\"a\"=attr", "\"x=string"}, {"\"b\"=attr", "1=number"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scopedLines(c.language, c.lines), c.expected) << c.lines.join(u'|').toStdString();
}

namespace {

// A document of lines with a reader that counts what it reads.
struct CountedLines {
    QStringList lines;
    int reads = 0;
    GrammarLineStates::LineReader reader()
    {
        return [this](int line) {
            ++reads;
            return line < lines.size() ? lines.at(line) : QString();
        };
    }
};

} // namespace

TEST(GrammarLineStatesTest, StatesAreReadLazilyAndAnEditReReadsOnlyWhileTheyDiffer)
{
    CountedLines doc;
    for (int i = 0; i < 100000; ++i)
        doc.lines << QStringLiteral("final v%1 = compute(%1); // note").arg(i);
    GrammarLineStates states;
    const auto dart = GrammarLanguage::dart;

    EXPECT_EQ(states.startState(500, dart, doc.reader()), grammarLineOpen);
    EXPECT_EQ(doc.reads, 500) << "only the lines above the one asked for";
    doc.reads = 0;
    EXPECT_EQ(states.startState(99999, dart, doc.reader()), grammarLineOpen);
    EXPECT_EQ(states.startState(300, dart, doc.reader()), grammarLineOpen);
    EXPECT_EQ(doc.reads, 99999 - 500);

    // An edit that leaves the state as it was: the edited line alone.
    doc.reads = 0;
    doc.lines[10] = QStringLiteral("int changed = 1;");
    states.applyEdit(10, 0, 0);
    EXPECT_EQ(states.startState(99999, dart, doc.reader()), grammarLineOpen);
    EXPECT_EQ(doc.reads, 1);
    // So does a pasted block.
    doc.reads = 0;
    doc.lines.insert(30, QStringLiteral("a();"));
    doc.lines.insert(31, QStringLiteral("b();"));
    states.applyEdit(29, 0, 2);
    doc.lines.remove(30, 2);
    states.applyEdit(29, 2, 0);
    EXPECT_EQ(states.startState(99999, dart, doc.reader()), grammarLineOpen);
    EXPECT_EQ(doc.reads, 1);

    // An edit that opens a comment: the lines after it are read as far as
    // they are asked for, not to the end of the file.
    doc.reads = 0;
    doc.lines[10] = QStringLiteral("int changed = 1; /* open");
    states.applyEdit(10, 0, 0);
    EXPECT_EQ(states.startState(60, dart, doc.reader()), cLikeInBlockComment);
    EXPECT_EQ(doc.reads, 50);
    EXPECT_EQ(states.sureLineCount(), 60);

    // Closing it a few lines further on (a line inserted after line 19):
    // reading stops where the states come out as they were before.
    doc.reads = 0;
    doc.lines.insert(20, QStringLiteral("*/"));
    states.applyEdit(19, 0, 1);
    EXPECT_EQ(states.startState(21, dart, doc.reader()), grammarLineOpen);
    EXPECT_EQ(states.startState(100000, dart, doc.reader()), grammarLineOpen);
    EXPECT_LT(doc.reads, 100) << "the states kept from before the comment opened hold again";

    // A line typed in place that opens a comment says so; one that keeps
    // what it leaves does not.
    doc.lines[5] = QStringLiteral("x /* y");
    EXPECT_TRUE(states.noteLineText(5, doc.lines[5], dart));
    EXPECT_EQ(states.startState(6, dart, doc.reader()), cLikeInBlockComment);
    doc.lines[5] = QStringLiteral("x /* y z");
    EXPECT_FALSE(states.noteLineText(5, doc.lines[5], dart));
}

TEST(GrammarLineStatesTest, KeptStatesMatchAFreshReadingAfterAnyEdits)
{
    // Random edits of lines that open and close comments and templates, each
    // reported as the editor reports it (an edit of lines, or a line typed
    // in place); after each the states asked for equal those of a reading
    // from the top.
    const QString pieces[] = {QStringLiteral("a = 1;"), QStringLiteral("/* x"),  QStringLiteral("y */ b"),
                              QStringLiteral("`t"),     QStringLiteral("u` c"),  QString(),
                              QStringLiteral("// /*"),  QStringLiteral("'/*'")};
    std::mt19937 random(7);
    auto piece = [&] { return pieces[random() % std::size(pieces)]; };
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << piece();
    auto read = [&](int line) { return line < lines.size() ? lines.at(line) : QString(); };
    GrammarLineStates kept;
    const auto language = GrammarLanguage::typescript;
    for (int round = 0; round < 2000; ++round) {
        const int line = int(random() % lines.size());
        const int kind = int(random() % 4);
        if (kind == 0) {
            lines[line] = piece();
            kept.applyEdit(line, 0, 0);
        } else if (kind == 1) {
            const int added = 1 + int(random() % 3);
            for (int i = 0; i < added; ++i)
                lines.insert(line + 1, piece());
            lines[line] = piece();
            kept.applyEdit(line, 0, added);
        } else if (kind == 2 && lines.size() > 10) {
            const int removed = std::min(int(lines.size()) - line - 1, 1 + int(random() % 3));
            for (int i = 0; i < removed; ++i)
                lines.removeAt(line + 1);
            lines[line] = piece();
            kept.applyEdit(line, removed, 0);
        } else {
            lines[line] = piece();
            kept.noteLineText(line, lines[line], language);
        }
        // Every third round reads to the end; the others leave kept lines
        // after the ones asked for, for the next edits to meet.
        GrammarLineStates fresh;
        const int last = round % 3 == 0 ? int(lines.size()) - 1 : int(random() % lines.size());
        for (const int probe : {int(random() % lines.size()), int(random() % lines.size()), last}) {
            ASSERT_EQ(kept.startState(probe, language, read), fresh.startState(probe, language, read))
                << "round " << round << " line " << probe;
        }
    }
}
