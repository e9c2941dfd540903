#include "kernels/js/js_regex.h"

#include <gtest/gtest.h>

namespace {

QString str(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// One row: pattern, flags, subject, whether a script engine finds a match.
struct ConformanceRow {
    const char16_t* pattern;
    JsRegex::Flags flags;
    const char16_t* subject;
    bool matches;
};

constexpr auto M = JsRegex::Multiline;
constexpr auto I = JsRegex::CaseInsensitive;
constexpr auto S = JsRegex::DotAll;
constexpr JsRegex::Flags N = JsRegex::NoFlags;

const ConformanceRow conformance[] = {
    // \w and \d are ASCII; \b is a boundary between ASCII word characters.
    {u"^\\w$", N, u"_", true},
    {u"^\\w$", N, u"\u00e9", false},
    {u"^\\w$", N, u"\u00df", false},
    {u"^\\W$", N, u"\u00e9", true},
    {u"^\\d$", N, u"\u0663", false}, // Arabic-Indic three
    {u"\\bcaf\\b", N, u"caf\u00e9", true},
    {u"\\bcaf\u00e9\\b", N, u"caf\u00e9!", false},
    {u"\\Bx", N, u"\u00e9x", false},
    // . stops at the four line terminators, and only there.
    {u"^a.b$", N, u"a\rb", false},
    {u"^a.b$", N, u"a\u2028b", false},
    {u"^a.b$", N, u"a\u0085b", true},
    {u"^a.b$", S, u"a\nb", true},
    // ^ and $ in multi-line mode see \r and U+2028 as line ends.
    {u"^b", M, u"a\rb", true},
    {u"^b", M, u"a\u2028b", true},
    {u"a$", M, u"a\r\nb", true},
    {u"^b", N, u"a\nb", false},
    // Without multi-line mode $ is the very end, never before a final \n.
    {u"a$", N, u"a\n", false},
    {u"a$", N, u"a", true},
    // Escapes whose meaning differs in PCRE2.
    {u"^\\v$", N, u"\u000b", true},
    {u"^\\v$", N, u"\n", false},
    {u"^\\u00A0$", N, u"\u00a0", true},
    {u"^\\x41$", N, u"A", true},
    {u"^\\a\\e\\z$", N, u"aez", true},
    {u"^[\\b]$", N, u"\u0008", true},
    {u"^\\cJ$", N, u"\n", true},
    // Classes: [^] is any character, [] nothing, [[] a bracket.
    {u"^[^]$", N, u"\n", true},
    {u"a[]", N, u"a", false},
    {u"^[[:a]+$", N, u"[:a", true},
    {u"^[\\s\\S]$", N, u"\u2028", true},
    {u"^[^\\S\\n]$", N, u"\u00a0", true},
    {u"^[^\\S\\n]$", N, u"\n", false},
    {u"^[^\\S\\n]$", N, u"a", false},
    {u"^[a\\S]$", N, u"b", true},
    {u"^[a\\S]$", N, u" ", false},
    {u"^[^a\\s]$", N, u"\u3000", false},
    // A "-" at either edge of a class with \s stays a literal.
    {u"^[\\s(-]$", N, u"-", true},
    {u"^[\\s(-]$", N, u"\t", true},
    {u"^[-\\s]$", N, u"-", true},
    {u"^[-\\s]$", N, u",", false},
    // Case-insensitive matching folds accented letters as well.
    {u"^caf\u00e9$", I, u"CAF\u00c9", true},
    {u"^orvane-status$", I, u"Orvane-Status", true},
    {u"^orvane-status$", N, u"Orvane-Status", false},
};

TEST(JsRegexTest, ConformanceTable)
{
    for (const ConformanceRow& row : conformance) {
        const JsRegex re(row.pattern, row.flags);
        SCOPED_TRACE(QString::fromUtf16(row.pattern).toStdString() + " => " + re.translatedPattern().toStdString());
        ASSERT_TRUE(re.isValid()) << re.errorString().toStdString();
        EXPECT_EQ(re.hasMatch(QString::fromUtf16(row.subject)), row.matches);
    }
}

TEST(JsRegexTest, ShortestBodyAndGreedyOpenBody)
{
    const QString text = str(u"x ```orvane-status\nA\n``` y ```orvane-status\nB\n```");
    const JsRegex closed(u"```orvane-status\\s*\\n([\\s\\S]*?)```", M);
    const QList<JsRegexMatch> all = closed.allMatches(text);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].captured(1), QStringLiteral("A\n"));
    EXPECT_EQ(all[0].start(), 2);
    EXPECT_EQ(all[1].captured(1), QStringLiteral("B\n"));
    // "$" with "[\s\S]*" runs to the end of the text even in multi-line mode.
    const JsRegex open(u"```orvane-status\\s*\\n([\\s\\S]*)$", M);
    EXPECT_EQ(open.match(text).captured(1), text.mid(text.indexOf(u'A')));
}

TEST(JsRegexTest, GlobalWalksAdvanceOneUnitAfterEmptyMatches)
{
    const JsRegex lazy(u"a*?");
    const QList<JsRegexMatch> matches = lazy.allMatches(QStringLiteral("aa"));
    ASSERT_EQ(matches.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(matches[i].start(), i);
        EXPECT_EQ(matches[i].length(), 0);
    }
    EXPECT_EQ(JsRegex(u"x*").replaceAll(QStringLiteral("abc"), u"-"), QStringLiteral("-a-b-c-"));
    EXPECT_EQ(JsRegex(u"b+").replaceAll(QStringLiteral("abbcb"), u"$1"), QStringLiteral("a$1c$1"));
    EXPECT_EQ(JsRegex(u"b").replaceFirst(QStringLiteral("abcb"), u"X"), QStringLiteral("aXcb"));
    const QString mapped = JsRegex(u"(\\d)(x)?").replaceAll(QStringLiteral("1x2"), [](const JsRegexMatch& m) {
        return QStringLiteral("<%1|%2|%3>").arg(m.captured(1)).arg(m.hasCaptured(2)).arg(m.start(2));
    });
    EXPECT_EQ(mapped, QStringLiteral("<1|1|1><2|0|-1>"));
}

TEST(JsRegexTest, SplitLikeAScriptEngine)
{
    struct Row {
        const char16_t* pattern;
        const char16_t* text;
        QStringList pieces;
    };
    const Row rows[] = {
        {u"\\s*,\\s*", u"a , b,c", {"a", "b", "c"}},
        {u"(?:)", u"abc", {"a", "b", "c"}},
        {u",", u"", {""}},
        {u"(?:)", u"", {}},
        {u"(\\d)", u"a1b", {"a", "1", "b"}},
        {u",", u",a,", {"", "a", ""}},
        {u"x*", u"axb", {"a", "b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.pattern).toStdString());
        EXPECT_EQ(JsRegex(row.pattern).split(QString::fromUtf16(row.text)), row.pieces);
    }
}

TEST(JsRegexTest, UnpairedSurrogatesAreOrdinaryCodeUnits)
{
    QString text = QStringLiteral("a");
    text += QChar(0xD800);
    text += QStringLiteral("b");
    const JsRegexMatch b = JsRegex(u"b").match(text);
    ASSERT_TRUE(b.hasMatch());
    EXPECT_EQ(b.start(), 2);
    EXPECT_EQ(JsRegex(u"[\\s\\S]").allMatches(text).size(), 3);
    // The captured text is the original's, not a repaired copy.
    EXPECT_EQ(JsRegex(u"a(.)b").match(text).captured(1), QString(QChar(0xD800)));
    // A search that starts between the halves of a pair moves past the pair.
    const QString pair = QString::fromUtf16(u"\U0001F600x");
    EXPECT_EQ(JsRegex(u"x").match(pair, 1).start(), 2);
}

TEST(JsRegexTest, UnpairedSurrogatesAnywhereInALongSubject)
{
    // Long subjects are checked many units at a time: a lone half at any place
    // (either half of a step, the tail after the last step) must still count
    // as one character of its own instead of joining its neighbour.
    const JsRegex any(u"[\\s\\S]");
    for (const char16_t half : {char16_t(0xD800), char16_t(0xDBFF), char16_t(0xDC00), char16_t(0xDFFF)}) {
        for (qsizetype at = 0; at < 41; ++at) {
            QString text(41, u'a');
            text[at] = QChar(half);
            SCOPED_TRACE(at);
            EXPECT_EQ(any.allMatches(text).size(), 41);
        }
    }
}

TEST(JsRegexTest, InvalidPatternsNeverMatch)
{
    for (const char16_t* pattern : {u"(", u"[a", u"a\\", u"(?<=a+)b"}) {
        const JsRegex re(pattern);
        EXPECT_FALSE(re.isValid()) << QString::fromUtf16(pattern).toStdString();
        EXPECT_FALSE(re.hasMatch(QStringLiteral("ab")));
        EXPECT_TRUE(re.allMatches(QStringLiteral("ab")).isEmpty());
        EXPECT_EQ(re.replaceAll(QStringLiteral("ab"), u"x"), QStringLiteral("ab"));
    }
    EXPECT_FALSE(JsRegex(u"a").match(QStringLiteral("a"), 5).hasMatch());
}

TEST(JsRegexTest, NamedGroupsAndBackReferences)
{
    const JsRegexMatch m = JsRegex(u"(?<word>o+)-\\k<word>").match(QStringLiteral("xoo-oo"));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(u"word"), QStringLiteral("oo"));
    EXPECT_TRUE(JsRegex(u"^(a)\\1$").hasMatch(QStringLiteral("aa")));
}

} // namespace

TEST(JsRegexTest, BoundedSearchGivesUpInsteadOfTurningQuadratic)
{
    const QString pattern = QStringLiteral("<script\\s+[^>]*type=importmap[^>]*>[\\s\\S]*?</script>");
    const JsRegex bounded(pattern, JsRegex::Bounded | JsRegex::CaseInsensitive);
    ASSERT_TRUE(bounded.isValid());
    // Found as without the bound on ordinary text, with the same offsets.
    const QString page = QStringLiteral("<p>x</p>\n<SCRIPT type=importmap>{}</script>");
    const JsRegexMatch match = bounded.match(page);
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(match.start(), 9);
    EXPECT_EQ(bounded.allMatches(page).size(), 1);
    // Every start position scans to the end of a text without a closing tag:
    // the search ends as no match within its step budget.
    EXPECT_FALSE(bounded.hasMatch(QStringLiteral("<script type=importmap>").repeated(200000)));
}
