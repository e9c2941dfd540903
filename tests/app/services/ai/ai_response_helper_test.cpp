// The design-section heading searches read by hand against the patterns they
// replaced, on random replies built from the pieces where the two could part.

#include "services/ai/turn/ai_response_helper.h"
#include "services/ai/core/ai_message_blocks.h"

#include "support/ai/display_references.h"
#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <random>

TEST(AiResponseHelperTest, HeadingSearchesReadWhatTheirPatternsRead)
{
    // Hash runs of every length, the heading words in any case, cut short or
    // run on, with the long s and Kelvin sign (which caseless patterns fold
    // onto ASCII) and another non-ASCII letter; every line end, JS white space
    // (U+0085 is none), fences.
    const QStringList pieces = {
        QStringLiteral("#"),       QStringLiteral("##"),       QStringLiteral("###"),    QStringLiteral("####"),
        QStringLiteral("design"),  QStringLiteral("DESIGN"),   QStringLiteral("Design"), QStringLiteral("de\u017Fign"),
        QStringLiteral("desig"),   QStringLiteral("designs"),  QStringLiteral("brief"),  QStringLiteral("BrIeF"),
        QStringLiteral("brie"),    QStringLiteral("briefs"),   QStringLiteral(" "),      QStringLiteral("\t"),
        QStringLiteral("\n"),      QStringLiteral("\r\n"),     QStringLiteral("\r"),     QStringLiteral("\u2028"),
        QStringLiteral("\u00A0"),  QStringLiteral("\u0085"),   QStringLiteral("```"),    QStringLiteral("x"),
        QStringLiteral("\u00E9"),  QStringLiteral("\u212A"),   QStringLiteral("## Design brief\n"),
        QStringLiteral("\n# "),   QStringLiteral("`"),
    };
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(6));
    const auto pick = [&](int most) { return std::uniform_int_distribution<int>(0, most)(rng); };
    for (int round = 0; round < 6000; ++round) {
        QString text;
        for (int i = pick(20); i > 0; --i)
            text += pieces[pick(pieces.size() - 1)];
        SCOPED_TRACE(::testing::Message() << "round " << round << ": " << text.toStdString());
        EXPECT_EQ(AiResponseHelper::designBriefHeadingEnds(text), DisplayReference::designBriefHeadingEnds(text));
        EXPECT_EQ(AiResponseHelper::designHeadingEnd(text), DisplayReference::designHeadingEnd(text));
        // From the heading marks the one pass over the blocks found.
        const AiMessageBlocks blocks(text);
        EXPECT_EQ(AiResponseHelper::designBriefHeadingEnds(blocks), DisplayReference::designBriefHeadingEnds(text));
        EXPECT_EQ(AiResponseHelper::designHeadingEnd(blocks), DisplayReference::designHeadingEnd(text));
        const qsizetype from = pick(text.size());
        for (const bool fenceEnds : {false, true}) {
            EXPECT_EQ(AiResponseHelper::sectionEnd(text, from, fenceEnds),
                      DisplayReference::sectionEnd(text, from, fenceEnds));
        }
    }
}
