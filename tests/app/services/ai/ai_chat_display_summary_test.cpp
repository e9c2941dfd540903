/*
 * Checks which part of an assistant's reply is shown as its summary, and how text that repeats
 * itself is folded. The summary tests call a small wrapper that fixes one argument and gives the
 * others defaults, so a case names only what it varies: text, streaming, activities or pending
 * questions. Tables of named rows cover the choice between a heading's text, plain prose and
 * nothing. The heading search and the folding are also run on random texts against slower
 * definitions, so their rules exist twice and have to change together.
 */
#include "support/ai/collapse_copy_definition.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "support/ai/display_references.h"

#include "support/random_seed.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Display = AiChatDisplayHelper;

// Each item gets a label and a target of its own, so the files can be counted as different ones. A
// count of zero gives an empty list.
QList<AiActivityItem> exploreActivities(int count)
{
    QList<AiActivityItem> items;
    for (int i = 0; i < count; ++i) {
        AiExploreActivity explore;
        explore.label = QStringLiteral("Read f%1").arg(i);
        explore.target = QStringLiteral("lib/f%1.dart").arg(i);
        items.append(AiActivityItem::fromExplore(explore));
    }
    return items;
}

QList<AiActivityItem> fileDiffActivities()
{
    AiFileDiffActivity diff;
    diff.path = QStringLiteral("lib/a.dart");
    diff.additions = 1;
    // The item receives a shared, constant copy of the local value, which therefore outlives this
    // function.
    return {AiActivityItem::fromFileDiff(std::make_shared<const AiFileDiffActivity>(diff))};
}

// The third argument of buildSummaryText is fixed to true here; the case that needs false calls
// the method directly. The order of the arguments differs from that method, with the text first
// because nearly all cases vary it.
QString summary(const QString& text, bool streaming = false, const QList<AiActivityItem>& activities = {},
                bool hasQuestions = false)
{
    return Display::buildSummaryText(activities, hasQuestions, true, streaming, text);
}

// A work step as the stream writes it.
const QString readStep = QStringLiteral("\n```orvane-activity\n<!-- orvane-cursor-explore -->\nexplore: lib/a.dart\n```\n");

TEST(AiChatDisplaySummaryTest, TheHeadingsRestElseTheProseAnswer)
{
    // All that follows the heading is shown, over several paragraphs, and the working prose before
    // it is dropped.
    EXPECT_EQ(summary(QStringLiteral("I will look first.\n\nChecking files.\n\n### User-facing summary\n\nThe header "
                                     "is dark now.\n\nReload to see it.")),
              QStringLiteral("The header is dark now.\n\nReload to see it."));
    struct Row {
        const char* name;
        QString text;
        QString shown;
    };
    // The rows are read as ended replies. Work steps split a reply: prose behind the last step
    // wins over prose before it, which is used only when nothing follows the step. A heading that
    // has text under it takes precedence over plain prose, and an empty one is ignored.
    const Row rows[] = {
        {"every paragraph of a plain answer, working prose left out",
         "First paragraph here.\n\nSecond paragraph here.\n\nI will now run the tests.",
         "First paragraph here.\n\nSecond paragraph here."},
        {"a heading leading the reply is left out, one inside the answer stays",
         "## Plan\n\nThe header is dark now.\n\n## Next\n\nReload to see it.",
         "The header is dark now.\n\n## Next\n\nReload to see it."},
        {"a heading with nothing under it is left out", "The header is dark now.\n\n### User-facing summary\n",
         "The header is dark now."},
        {"the prose after the last work step, not the narration before it",
         "Reading the file first." + readStep + "\nThe file sets the colour.\n\nIt is dark since the last change.",
         "The file sets the colour.\n\nIt is dark since the last change."},
        {"a reply that ended on a step: the prose before it",
         "Reading the file first." + readStep, "Reading the file first."},
        {"hidden blocks never reach the summary", "Answer text.\n```orvane-status\ndone: A\n```", "Answer text."},
        {"a heading after a work step gives the answer under it",
         "Reading the file first." + readStep + "\n### User-facing summary\n\nThe header is dark now.",
         "The header is dark now."},
        {"a heading after a work step with nothing under it: the prose after the step",
         "Reading the file first." + readStep + "\nThe file sets the colour.\n\n### User-facing summary\n",
         "The file sets the colour."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Not fatal, so one failing row does not hide the results of those after it.
        EXPECT_EQ(summary(row.text), row.shown);
    }
    // A long answer after work is shown whole.
    const QString plain = QString(100, u'a') + u' ' + QString(399, u'b');
    // 100 letters, a space and 399 letters make 500 characters, and none of them may be cut
    // although an activity is present.
    EXPECT_EQ(summary(plain, false, exploreActivities(1)), plain);
}

TEST(AiChatDisplaySummaryTest, StreamingShowsOnlyPresentableSummaries)
{
    const QString heading = QStringLiteral("Work.\n\n## User-facing summary\n");
    struct Row {
        const char* name;
        QString text;
        bool shown;
    };
    // A text that may still be incomplete is held back. The row with an empty heading differs from
    // an ended reply, where the prose before such a heading is shown: while streaming, the text
    // under it may still arrive. "Done now." is held back in spite of its full stop, because it is
    // one short line.
    const Row rows[] = {
        {"complete sentence", heading + "The header is dark now.", true},
        {"plain prose, no heading", "The header is dark now.", true},
        {"heading begun, nothing under it yet", "The header is dark now.\n\n## User-facing summary\n", false},
        {"open emphasis", heading + "The header is **dark**", false},
        {"table row ending in a bar", heading + "| a | b |\n| c |", false},
        {"cell without closing bar", heading + "Table:\n| a", false},
        {"short one-liner", heading + "Done now.", false},
        {"short with a line break", heading + "Done.\nYes.", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only whether something is shown is compared; the wording is checked by the other cases.
        EXPECT_EQ(!summary(row.text, true).isEmpty(), row.shown);
    }
    // Shown once the reply has ended.
    EXPECT_EQ(summary(heading + "Done now."), QStringLiteral("Done now."));
    // While a step runs, the prose before it is narration; what comes after
    // a step is the answer, an edited file or not.
    EXPECT_TRUE(summary("Changing the header colour now." + readStep, true).isEmpty());
    EXPECT_EQ(summary("Changing the header colour now." + readStep + "The header is dark now.", true,
                      fileDiffActivities()),
              QStringLiteral("The header is dark now."));
    // Once the reply has ended, an edited file does not change what is taken from under the
    // heading.
    EXPECT_EQ(summary(heading + "The header is dark now.", false, fileDiffActivities()),
              QStringLiteral("The header is dark now."));
}

TEST(AiChatDisplaySummaryTest, QuestionsAndDeliveryNotes)
{
    const QString questionJson =
        QStringLiteral("```json\n{\"id\":\"q\",\"prompt\":\"Pick?\",\"options\":[\"A\",\"B\"]}\n```");
    // A reply that consists of a question alone has no prose left to show.
    EXPECT_TRUE(summary(questionJson).isEmpty());
    // With no text at all, the explored files are turned into a note that the turn ended early.
    // The cases below each get no note: a question is waiting, the reply is still streaming, the
    // third argument is false, or nothing was explored.
    EXPECT_EQ(summary(QString(), false, exploreActivities(2)),
              QStringLiteral("Explored 2 files, but the turn ended before a written summary or fix was delivered. "
                             "Retry if the issue persists."));
    EXPECT_TRUE(summary(QString(), false, exploreActivities(2), true).isEmpty());
    EXPECT_TRUE(summary(QString(), true, exploreActivities(2)).isEmpty());
    EXPECT_TRUE(Display::buildSummaryText(exploreActivities(1), false, false, false, QString()).isEmpty());
    EXPECT_TRUE(summary(QString()).isEmpty());
}

TEST(AiChatDisplaySummaryTest, CollapseRepeats)
{
    // Two equal halves inside one paragraph are folded, ignoring letter case and the amount of
    // white space. The spelling of the first half is kept.
    EXPECT_EQ(Display::collapseRepeatedParagraphs(QStringLiteral("The header is dark. The header  is DARK.")),
              QStringLiteral("The header is dark."));
    EXPECT_EQ(Display::collapseRepeatedParagraphs(QStringLiteral("A one.\n\nA  one.\n\nB two.")),
              QStringLiteral("A one.\n\nB two."));
    // Only neighbours are compared, so a paragraph that returns after a different one stays.
    EXPECT_EQ(Display::collapseRepeatedParagraphs(QStringLiteral("A one.\n\nB two.\n\nA one.")),
              QStringLiteral("A one.\n\nB two.\n\nA one."));
    // The halves need no separator between them. A single character cannot be split in two and
    // comes back as it is.
    EXPECT_EQ(Display::collapseRepeatedExactCopy(QStringLiteral("abab")), QStringLiteral("ab"));
    EXPECT_EQ(Display::collapseRepeatedExactCopy(QStringLiteral("x")), QStringLiteral("x"));

    const QString fenced = QStringLiteral("Same.\n\nSame.\n\n```dart\nx\n\nx\n```\n\n  Tail.  Tail.\n");
    // Code inside the fence keeps its repeated "x", while the prose on each side is folded by
    // itself. The indent before "Tail." and the final line feed survive, so the pieces still fit
    // together around the fence.
    EXPECT_EQ(Display::collapseRepeatedHarnessProse(fenced), QStringLiteral("Same.\n\n```dart\nx\n\nx\n```\n\n  Tail.\n"));
}

// The heading search that reads from the first place a heading may start,
// against the pattern over the whole text: headings in any case, behind hash
// runs of every length, split by white space and line feeds, with the long s
// that caseless matching folds onto "s".
TEST(AiChatDisplaySummaryTest, HeadingSearchAgreesWithItsPattern)
{
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.derived(0));
    // Besides whole headings there are near misses, such as one lacking its last letter, and
    // fragments that only form the start of a heading when they happen to meet.
    const QString pieces[] = {
        "User-facing summary", "### user-FACING Summary", "Uſer-facing ſummary", "User-facing summar",
        "#",                   "####",                    " ",                   "\n",
        "\n\n",              "\u00a0",                 "\u2028",             "\t",
        "The header is dark.", "I will look first.",     "User",                "-facing",
    };
    const int pieceCount = int(std::size(pieces));
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = std::uniform_int_distribution<int>(0, 10)(random);
        for (int i = 0; i < length; ++i)
            text += pieces[std::uniform_int_distribution<int>(0, pieceCount - 1)(random)];
        // Both sides get the same text and no expected value is written down, so the reference
        // alone decides what a heading is.
        ASSERT_EQ(Display::extractUserFacingSummary(text), DisplayReference::extractUserFacingSummary(text))
            << "round " << round << " text [" << text.toStdString() << "]";
    }
    // Shapes that random pieces rarely form: four hashes, hashes parted from the words by line
    // feeds, a heading with only spaces behind it, and two headings in one text.
    const QString fixed[] = {
        "Work.\n## User-facing summary\nDone.",
        "  ### User-facing summary\n\nDone.  \n",
        "Work.\n#### User-facing summary\nNot a heading.",
        "Work.\n#\n\n User-facing summary \n Done.",
        "Work.\nUser-facing summary   ",
        "Work.\nUser-facing summary\nFirst.\n### User-facing summary\nSecond.",
    };
    for (const QString& text : fixed)
        EXPECT_EQ(Display::extractUserFacingSummary(text), DisplayReference::extractUserFacingSummary(text))
            << text.toStdString();
}

// The one-pass collapse against the definition: every split position in
// turn, both halves normalised and compared.
TEST(AiChatDisplaySummaryTest, ExactCopyCollapseMatchesTheDefinition)
{
    const unsigned seed = 99;
    std::mt19937 random(seed);
    // Two letter cases of one letter, a second letter and two kinds of white space: halves can
    // differ as written and still be equal once normalised. The indexes 0 to 4 leave out the
    // terminating null.
    const char16_t alphabet[] = u"aA b\n";
    for (int round = 0; round < 2000; ++round) {
        QString half;
        const int length = std::uniform_int_distribution<int>(0, 6)(random);
        for (int i = 0; i < length; ++i)
            half += QChar(alphabet[std::uniform_int_distribution<int>(0, 4)(random)]);
        QString other = half;
        // In about a third of the rounds the first character of the second half is drawn anew,
        // which gives near copies that mostly must not be folded. The draw can also hit the same
        // or an equivalent character, so the definition has to judge these too.
        if (std::uniform_int_distribution<int>(0, 2)(random) == 0 && !other.isEmpty())
            other[0] = QChar(alphabet[std::uniform_int_distribution<int>(0, 4)(random)]);
        // Odd rounds put a space between the halves and even rounds join them directly, so the
        // split is tried with and without white space around it.
        const QString text = half + (round % 2 ? QStringLiteral(" ") : QString()) + other;
        ASSERT_EQ(Display::collapseRepeatedExactCopy(text), CollapseCopyDefinition::collapse(text))
            << "seed " << seed << " text [" << text.toStdString() << "]";
    }
    // 200,000 characters: the definition would compare 200,000 splits.
    const QString block = QString(100000, u'a');
    // The expected half is given directly here and does not come from the definition.
    EXPECT_EQ(Display::collapseRepeatedExactCopy(block + block), block);
}

// Paragraphs are the pieces between the breaks "\n\s*\n", trimmed; a
// paragraph that repeats the one before it (in white space and case) goes.
// Against that definition over random texts of words and every kind of
// white space, line ends among them.
TEST(AiChatDisplaySummaryTest, RepeatedParagraphsAgreeWithTheirPattern)
{
    const auto definition = [](const QString& text) {
        static const JsRegex breaks(u"\\n\\s*\\n");
        static const JsRegex spaces(u"\\s+");
        QStringList kept;
        QString lastKey;
        // Trimming first keeps white space at either end of the text from counting as a break. The
        // pattern is greedy, so several blank lines in a row form one break.
        for (const QString& piece : breaks.split(jsTrim(text))) {
            const QString paragraph = jsTrim(piece);
            if (paragraph.isEmpty())
                continue;
            // The key serves only for comparing. "One." and "ONE." share the key "one.", and the
            // paragraph kept is the first one as it was written.
            const QString key = spaces.replaceAll(paragraph, u" ").toLower();
            // A skipped paragraph has the same key as the last one kept, so lastKey needs no
            // update and a run of any length shrinks to one.
            if (!kept.isEmpty() && key == lastKey)
                continue;
            kept.append(paragraph);
            lastKey = key;
        }
        return kept.join(QStringLiteral("\n\n"));
    };
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.derived(1));
    // The line feed is listed twice and so is drawn in two of ten cases, which makes blank lines
    // between words more frequent.
    const QString pieces[] = {"One.", "ONE.", "two", " ", "\n", "\n", "\r\n", "\t", QString(QChar(0x2028)),
                              QString(QChar(0x00A0))};
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int i = std::uniform_int_distribution<int>(1, 12)(random); i > 0; --i)
            text += pieces[pick(random)];
        // Without a copy to fold, the result is just the trimmed text, so any difference means
        // that folding took place. "twotwo" becomes "two" that way, while the definition sees one
        // paragraph without a repeat and would disagree.
        if (Display::collapseRepeatedExactCopy(text) != jsTrim(text))
            continue; // a copy twice over is folded first
        ASSERT_EQ(Display::collapseRepeatedParagraphs(text), definition(text))
            << "seed " << seed.value() << " text [" << text.toStdString() << "]";
    }
}

} // namespace
