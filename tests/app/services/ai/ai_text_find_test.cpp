// The wide needle search against the library's own on random texts: every
// length around the eight-place steps, needles that occur, overlap or nearly
// occur, and code units that agree with a needle's in one byte only.

#include "services/ai/core/ai_text_find.h"

#include "support/random_seed.h"

#include <QString>

#include <gtest/gtest.h>

#include <random>

TEST(AiTextFindTest, FindsWhatTheLibrarySearchFinds)
{
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(11));
    // 0x6061 and 0x0160 share a byte with '`' / 'a'; lone surrogates and
    // U+FFFF are plain code units to either search.
    const char16_t units[] = {u'a', u'b', u'`', u'"', u'\n', char16_t(0x6061), char16_t(0x0160), char16_t(0xD800),
                              char16_t(0xFFFF)};
    const auto unit = [&] { return QChar(units[std::uniform_int_distribution<int>(0, std::size(units) - 1)(rng)]); };
    const auto pick = [&](int most) { return std::uniform_int_distribution<int>(0, most)(rng); };
    for (int round = 0; round < 6000; ++round) {
        QString text;
        // Long texts too: a search with far to go takes sixteen places a step.
        const int length = pick(round % 3 == 0 ? 70 : round % 3 == 1 ? 20 : 200);
        // Few kinds of unit per text, so that needles occur often.
        const QChar a = unit();
        const QChar b = unit();
        for (int i = 0; i < length; ++i)
            text += pick(4) == 0 ? unit() : (pick(1) == 0 ? a : b);
        QString needle;
        if (!text.isEmpty() && pick(1) == 0) {
            const int start = pick(text.size() - 1);
            needle = text.sliced(start, std::min<qsizetype>(pick(6), text.size() - start));
            if (!needle.isEmpty() && pick(2) == 0)
                needle[needle.size() - 1] = unit(); // a near miss as often as not
        } else {
            for (int i = pick(6); i > 0; --i)
                needle += pick(1) == 0 ? a : unit();
        }
        const qsizetype from = pick(length + 2) - 1;
        SCOPED_TRACE(::testing::Message() << "round " << round << " from " << from << " text "
                                          << text.toStdString() << " needle " << needle.toStdString());
        EXPECT_EQ(aiIndexOf(text, needle, from), QStringView(text).indexOf(needle, from));
    }
}
