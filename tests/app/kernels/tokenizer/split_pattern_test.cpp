/*
 * Compares the hand-written splitter with the patterns it stands for. A few fixed texts pin down
 * where the two encodings differ, and random texts are then cut both by the splitter and by PCRE2
 * running the adapted pattern. The splitter works on UTF-8 byte offsets while the regular
 * expression works on UTF-16 text, so both results are brought to lists of strings before they are
 * compared.
 */
#include "kernels/tokenizer/split_pattern.h"

#include <QRegularExpression>
#include <QStringList>

#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The callback gets half-open byte ranges. A cut inside a multi-byte character would decode to
// replacement characters and so show up as a difference.
QStringList handWrittenPieces(const SplitPattern& split, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QStringList pieces;
    split.split(reinterpret_cast<const std::uint8_t*>(utf8.constData()), static_cast<std::size_t>(utf8.size()),
                [&](std::size_t begin, std::size_t end) {
                    pieces << QString::fromUtf8(utf8.constData() + begin, static_cast<qsizetype>(end - begin));
                });
    return pieces;
}

// The published pattern run by PCRE2, with \s spelled out as Unicode
// White_Space (PCRE2's own \s leaves out U+0085) and the long s added to the
// contraction group, which is what the reference's case folding accepts.
QRegularExpression oracle(QString pattern)
{
    const QString space = QStringLiteral(
        "\\t-\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}");
    // The negated class has to be handled first: there the characters go in bare, while the next
    // replacement adds its own brackets and would nest them. The replacements are case-sensitive,
    // so \s leaves \S alone.
    pattern.replace(QStringLiteral("[^\\s"), QStringLiteral("[^") + space);
    pattern.replace(QStringLiteral("\\s"), u'[' + space + u']');
    pattern.replace(QStringLiteral("\\S"), QStringLiteral("[^") + space + u']');
    pattern.replace(QStringLiteral("'s|'S|"), QStringLiteral("'s|'S|'\\x{17F}|"));
    QRegularExpression regex(pattern);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(regex.isValid()) << regex.errorString().toStdString();
    return regex;
}

QStringList oraclePieces(const QRegularExpression& regex, const QString& text)
{
    QStringList pieces;
    auto it = regex.globalMatch(text);
    while (it.hasNext()) {
        pieces << it.next().captured(0);
    }
    return pieces;
}

} // namespace

TEST(SplitPattern, KnowsOnlyThePublishedPatterns)
{
    EXPECT_EQ(SplitPattern::forPattern(SplitPattern::cl100kPattern())->kind(), SplitPattern::Kind::Cl100k);
    EXPECT_EQ(SplitPattern::forPattern(SplitPattern::o200kPattern())->kind(), SplitPattern::Kind::O200k);
    EXPECT_FALSE(SplitPattern::forPattern(QStringLiteral("\\s+")).has_value());
}

TEST(SplitPattern, SplitsContractionsDigitsAndSpacesAsThePatterns)
{
    struct Case {
        const char16_t* text;
        QStringList cl100k;
        QStringList o200k;
    };
    // Under cl100k a contraction is a piece of its own; under o200k it stays attached to its word,
    // so "DON'T" is two pieces or one. Digits are cut in threes from the left. A run of spaces
    // gives its last one to the following word. After punctuation o200k takes a slash along with
    // line breaks, and it cuts "HelloWorld" where lower case turns to upper.
    const Case cases[] = {
        {u"DON'T don'T I'm", {"DON", "'T", " don", "'T", " I", "'m"}, {"DON'T", " don'T", " I'm"}},
        {u"'re'RE'x", {"'re", "'RE", "'x"}, {"'re'RE", "'x"}},
        {u"1234567", {"123", "456", "7"}, {"123", "456", "7"}},
        {u"a  b\n\n  c   ", {"a", " ", " b", "\n\n", " ", " c", "   "}, {"a", " ", " b", "\n\n", " ", " c", "   "}},
        {u"x!!\n/y", {"x", "!!\n", "/y"}, {"x", "!!\n/", "y"}},
        {u"HelloWorld ABCdef", {"HelloWorld", " ABCdef"}, {"Hello", "World", " ABCdef"}},
    };
    const auto cl = *SplitPattern::forPattern(SplitPattern::cl100kPattern());
    const auto o = *SplitPattern::forPattern(SplitPattern::o200kPattern());
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(handWrittenPieces(cl, text), c.cl100k);
        EXPECT_EQ(handWrittenPieces(o, text), c.o200k);
    }
}

// Random texts over an alphabet that touches every class of both patterns,
// split by hand and by PCRE2; the characters are old enough that PCRE2's
// Unicode tables agree with the 16.0 ones the split uses.
TEST(SplitPattern, GivesTheSamePiecesAsPcre2OnRandomText)
{
    // Spaces and apostrophes are repeated to come up more often, since contractions and space runs
    // need them. U+FEFF, U+200D and U+180E are not in the oracle's space list, so they must split
    // as non-space characters.
    const char32_t alphabet[] = {
        'a', 'b', 'Z', 'Q', 's', 'S', 't', 'T', 'r', 'R', 'e', 'E', 'v', 'V', 'l', 'L', 'd', 'D', 'm', 'M',
        '0', '7', ' ', ' ', ' ', '\t', '\n', '\r', '\'', '\'', '!', '.', '/', '-', '<', '|', '_',
        0x017F,  // long s
        0x00E9, 0x00C9, 0x0416, 0x0436, // é É Ж ж
        0x0301, 0x0903, 0x20DD,         // marks Mn Mc Me
        0x01C5, 0x02B0, 0x4E2D, 0x3042, // Lt Lm Lo Lo
        0x0663, 0x216B, 0x00BD,         // Nd Nl No
        0x00A0, 0x0085, 0xFEFF, 0x3000, 0x2028, 0x200D, 0x180E,
        0x20AC, 0x2014, 0x1F600, 0x1D400, 0x10400, 0x10428,
    };
    const struct {
        const char* name;
        QString pattern;
    } patterns[] = {{"cl100k_base", SplitPattern::cl100kPattern()}, {"o200k_base", SplitPattern::o200kPattern()}};

    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.value());
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    // Length 0 is included: an empty text must give no pieces on both sides.
    std::uniform_int_distribution<int> length(0, 40);
    for (const auto& p : patterns) {
        const auto split = *SplitPattern::forPattern(p.pattern);
        const QRegularExpression regex = oracle(p.pattern);
        for (int round = 0; round < 3000; ++round) {
            QString text;
            for (int i = length(random); i > 0; --i) {
                const char32_t c = alphabet[pick(random)];
                text += QString::fromUcs4(&c, 1);
            }
            const QStringList expected = oraclePieces(regex, text);
            // A global match silently passes over text that the pattern does not match, so this
            // makes sure the expected pieces cover the whole text before they serve as the
            // measure.
            ASSERT_EQ(expected.join(QString()), text);
            ASSERT_EQ(handWrittenPieces(split, text), expected) << p.name << ": " << text.toStdString();
        }
    }
}
