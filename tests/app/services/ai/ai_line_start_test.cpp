// The prefix test that lets line readers skip their anchored patterns: it may
// say yes too often, never no for a line one of those patterns matches; and
// the readers written by hand for ASCII lines.

#include "services/ai/turn/ai_activity_helper.h"
#include "services/project/ai_line_start.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

TEST(AiLineStartTest, NeverRejectsALineTheCaselessPatternMatches)
{
    const JsRegex status(u"^(?:status|title|run):\\s*(.+)$", JsRegex::CaseInsensitive);
    const struct {
        const char16_t* line;
        bool mayStart;
    } cases[] = {
        {u"status: done", true},
        {u"STATUS: done", true},
        {u"Title: Analyze", true},
        {u"\u017Ftatus: done", true}, // long s folds onto "s" in a caseless pattern
        {u"output line", false},
        {u"$ dart analyze", false},
        {u"", false},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf16(c.line);
        EXPECT_EQ(aiLineMayStartWith(line, u"str"), c.mayStart) << line.toStdString();
        if (status.hasMatch(line)) {
            EXPECT_TRUE(aiLineMayStartWith(line, u"str")) << line.toStdString();
        }
    }
    EXPECT_TRUE(aiLineMayStartWith(u"- [x] done", u"-*[0123456789"));
    EXPECT_TRUE(aiLineMayStartWith(u"3. step", u"-*[0123456789"));
    EXPECT_FALSE(aiLineMayStartWith(u"Plain prose", u"-*[0123456789"));
}

namespace {

// One to `most` fragments drawn at random, joined.
QString joinedFragments(std::mt19937& rng, const QStringList& fragments, int most)
{
    QString text;
    for (int i = int(rng() % most); i >= 0; --i)
        text += fragments.at(int(rng() % fragments.size()));
    return text;
}

} // namespace

// The hand-written readers against the patterns they stand for, on random
// ASCII lines made of the characters where the two could part: the prefixes
// in both cases, white space and line ends, word and non-word characters.
TEST(AiLineStartTest, HandReadersMatchThePatternsOnAsciiLines)
{
    const JsRegex value(u"^title:\\s*(.+)$", JsRegex::CaseInsensitive);
    const JsRegex word(u"^status:\\s*(\\w+)$", JsRegex::CaseInsensitive);
    const QStringList fragments = {"title:", "TITLE:", "status:", "Use ", "use  ", "done", "TITLE", "File edits are "
                                   "shown automatically", "x", "_", "9", "-", " ", "\t", "\r", "\v", ":"};
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(7));
    for (int round = 0; round < 4000; ++round) {
        const QString line = joinedFragments(rng, fragments, 5);
        const QStringView trimmed = jsTrimmedView(line);
        if (!aiIsAsciiLine(trimmed)) {
            ADD_FAILURE() << "fragments are ASCII";
            break;
        }
        SCOPED_TRACE(trimmed.toString().toStdString());
        const QString text = trimmed.toString();
        const JsRegexMatch v = value.match(text);
        const auto handValue = aiPrefixedValue(trimmed, u"title:");
        ASSERT_EQ(v.hasMatch(), handValue.has_value());
        if (handValue) {
            EXPECT_EQ(jsTrim(v.capturedView(1)), jsTrim(*handValue));
        }
        const JsRegexMatch w = word.match(text);
        const auto handWord = aiPrefixedWord(trimmed, u"status:");
        ASSERT_EQ(w.hasMatch(), handWord.has_value());
        if (handWord) {
            EXPECT_EQ(w.capturedView(1), *handWord);
        }
        EXPECT_EQ(AiActivityHelper::promptEchoLine().hasMatch(text), AiActivityHelper::isPromptEchoLine(trimmed));
    }
}

TEST(AiLineStartTest, ExploreValueReadersMatchThePatterns)
{
    const JsRegex ranged(u"^(.+?)(?::|#L?)(\\d+)-(\\d+)$");
    const JsRegex scoped(u"^(.+?)\\s+in\\s+(.+)$", JsRegex::CaseInsensitive);
    const QStringList fragments = {"lib/a.dart", ":12-3", "#L4-5", "L6-7", "#8-9", ":", "#", "L", "12", "-", " in ",
                                   " IN\t", "in", " ", "\r", "\t", "x"};
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(5));
    for (int round = 0; round < 6000; ++round) {
        const QString value = jsTrim(joinedFragments(rng, fragments, 7));
        SCOPED_TRACE(value.toStdString());
        const JsRegexMatch r = ranged.match(value);
        const auto range = aiLineRange(value);
        ASSERT_EQ(r.hasMatch(), range.has_value());
        if (range) {
            EXPECT_EQ(r.capturedView(1), range->path);
            EXPECT_EQ(r.capturedView(2), range->start);
            EXPECT_EQ(r.capturedView(3), range->end);
        }
        const JsRegexMatch s = scoped.match(value);
        const auto search = aiScopedSearch(value);
        ASSERT_EQ(s.hasMatch(), search.has_value());
        if (search) {
            EXPECT_EQ(s.capturedView(1), search->first);
            EXPECT_EQ(jsTrim(s.capturedView(2)), jsTrim(search->second));
        }
    }
}

// The inline caseless prefix test and character searches against the library
// calls they stand for, on ASCII text and on the characters that a caseless
// comparison folds onto ASCII letters (Kelvin sign, long s) or that sit next
// to them in a line.
TEST(AiLineStartTest, InlineSearchesMatchTheLibrary)
{
    const QStringList fragments = {"status:", "STATUS", "Title", "ti", "run:", "in", "IN", "k", "K", "s", ":", " ",
                                   "\u212A", "\u017F", "\u00E9", "\u00A0", "\r", "\n", "\\", "_", "x"};
    const QStringList prefixes = {"status:", "title:", "run:", "id:", "in", "k", "use ", "s"};
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(13));
    for (int round = 0; round < 6000; ++round) {
        const QString line = joinedFragments(rng, fragments, 5);
        SCOPED_TRACE(line.toStdString());
        for (const QString& prefix : prefixes)
            ASSERT_EQ(aiStartsWithCaseless(line, prefix), QStringView(line).startsWith(prefix, Qt::CaseInsensitive))
                << prefix.toStdString();
        for (const char16_t c : {u'\n', u'\\', u'_', u'k'}) {
            const qsizetype from = qsizetype(rng() % (line.size() + 2));
            ASSERT_EQ(aiIndexOfChar(line, c, from), QStringView(line).indexOf(QChar(c), from));
            ASSERT_EQ(aiLastIndexOfChar(line, c), QStringView(line).lastIndexOf(QChar(c)));
        }
        const bool ascii = std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() < 0x80; });
        ASSERT_EQ(aiIsAsciiLine(line), ascii);
    }
    EXPECT_EQ(aiLiteral(u"status:"), QStringView(u"status:"));
    EXPECT_EQ(aiLiteral(u"status:").size(), 7);
}
