// Stored assistant messages in their slimmed form (huge texts sampled with
// whole fences, file-diff payloads without file contents, long thinking cut),
// the light display built from block headers, and the context form in which
// work blocks become one-line placeholders.

#include "services/ai/conversations/ai_chat_history_slim_helper.h"
#include "services/ai/context/conversation_history_sanitizer.h"

#include <gtest/gtest.h>

namespace {

// Builds a file block whose second line is the marker for a diff payload. It ends without a line
// break, so callers that join blocks add their own.
QString fileBlock(const QString& path, const QString& payload)
{
    return QStringLiteral("```orvane-file path=\"") + path + QStringLiteral("\"\n<!-- orvane-cursor-file-diff -->\n")
           + payload + QStringLiteral("\n```");
}

// The closing fence follows the body directly. A body without a final line break therefore ends on
// the same line as the fence, and such a block must still be recognised as closed.
QString thinkingBlock(const QString& kind, const QString& body)
{
    return QStringLiteral("```") + kind + u'\n' + body + QStringLiteral("```");
}

// Opening and closing fences count alike, so a text whose fences are all closed gives an even
// number.
int fenceLines(const QString& text)
{
    int count = 0;
    for (const QString& line : text.split(u'\n'))
        count += line.startsWith(QStringLiteral("```")) ? 1 : 0;
    return count;
}

} // namespace

TEST(HistorySlimming, HugeTextsAreSampledWithoutBreakingFences)
{
    EXPECT_EQ(AiChatHistorySlimHelper::slimForHistory(QStringLiteral(" \n\t ")), QString());
    const QString limit(200000, u'a');
    EXPECT_EQ(AiChatHistorySlimHelper::slimForHistory(limit), limit) << "exactly 200000 characters stay whole";
    // One character over the limit switches to sampling: the first 24576 and the last 16384
    // characters, joined by a line break, and the middle is lost.
    const QString over(200001, u'a');
    EXPECT_EQ(AiChatHistorySlimHelper::slimForHistory(over), QString(24576, u'a') + u'\n' + QString(16384, u'a'));

    // One code fence spans both cuts: the head closes it and the tail reopens it.
    const QString fenced = QStringLiteral("intro\n```dart\n") + QString(250000, u'x') + QStringLiteral("\n```\nthe end");
    const QString slim = AiChatHistorySlimHelper::slimForHistory(fenced);
    // The four are the original opening, the closing added after the head, the opening added
    // before the tail, and the original closing. Without the two added ones, the sampled text
    // would still count two fence lines but would hide the gap inside one block.
    EXPECT_EQ(fenceLines(slim), 4) << "every fence closed";
    // The reopened fence carries no language: dart stays only on the original opening.
    EXPECT_TRUE(slim.contains(QStringLiteral("x\n```\n```\nx"))) << slim.mid(24570, 30).toStdString();
    EXPECT_TRUE(slim.endsWith(QStringLiteral("\n```\nthe end")));
}

TEST(HistorySlimming, ThinkingIsCutAfter1200Characters)
{
    const QString exact = thinkingBlock(QStringLiteral("orvane-thinking"), QString(1200, u't'));
    EXPECT_EQ(AiChatHistorySlimHelper::slimForHistory(exact), exact);
    // One character too many cuts the body to 1200 and puts an ellipsis on a line of its own. The
    // rewritten block takes the orvane-thinking name whichever name it had, and the closing fence
    // moves to its own line.
    const QString longer = QStringLiteral("before\n") + thinkingBlock(QStringLiteral("thinking"), QString(1201, u't'))
                           + QStringLiteral("\nafter");
    EXPECT_EQ(AiChatHistorySlimHelper::slimForHistory(longer),
              QStringLiteral("before\n```orvane-thinking\n") + QString(1200, u't') + QStringLiteral("\n\u2026\n```\nafter"));
}

TEST(HistorySlimming, FileDiffPayloadsLoseFileContentsAndKeepTheirKeyOrder)
{
    // A payload that is not JSON is replaced by an empty diff with default values, so the card for
    // the path survives. The rewritten block also gains a line break on each side.
    EXPECT_EQ(AiChatHistorySlimHelper::slimForHistory(fileBlock("lib/a.dart", "not json")),
              QStringLiteral("\n```orvane-file path=\"lib/a.dart\"\n<!-- orvane-cursor-file-diff -->\n"
                             "{\"additions\":0,\"deletions\":0,\"isNewFile\":false,\"isStreaming\":false,"
                             "\"previewLines\":[]}\n```\n"));

    // One payload covers many rules: streaming is switched off, both file contents go, the diff
    // text is cut from 20000 to 16384 characters, and of the preview lines only the real one
    // stays, without the omitted text and the bare 7. The path was not in the payload, so it is
    // added at the end.
    const QString payload = QStringLiteral("{\"isStreaming\":true,\"additions\":2,\"oldContent\":\"old\",\"deletions\":1,"
                                           "\"previewLines\":[{\"t\":\"add\",\"text\":\"kept\"},"
                                           "{\"t\":\"add\",\"text\":\"[OMITTED 40 Chars]\"},7],"
                                           "\"newContent\":\"new\",\"diffString\":\"")
                            + QString(20000, u'd') + QStringLiteral("\",\"hunkCount\":1}");
    EXPECT_EQ(AiChatHistorySlimHelper::compactFileFencePayload(payload, QStringLiteral("lib/b.dart")),
              QStringLiteral("{\"isStreaming\":false,\"additions\":2,\"deletions\":1,"
                             "\"previewLines\":[{\"t\":\"add\",\"text\":\"kept\"}],\"diffString\":\"")
                  + QString(16384, u'd') + QStringLiteral("\",\"hunkCount\":1,\"path\":\"lib/b.dart\"}"));

    // Here the payload already has a path, so the new value replaces it in place, first in the
    // order. The 70 preview lines are cut to 64.
    const QString lines = QStringLiteral("{\"path\":\"old\",\"diffString\":\"\\u0001\",\"previewLines\":[")
                          + QStringList(70, QStringLiteral("{\"text\":\"l\"}")).join(u',') + QStringLiteral("]}");
    const QString compact = AiChatHistorySlimHelper::compactFileFencePayload(lines, QStringLiteral("new"));
    EXPECT_EQ(compact.count(QStringLiteral("{\"text\":\"l\"}")), 64);
    EXPECT_TRUE(compact.startsWith(QStringLiteral("{\"path\":\"new\",\"previewLines\":[")))
        << "a placeholder diff text goes, the path keeps its place";
}

TEST(HistorySlimming, OmittedPlaceholders)
{
    // A count in brackets must be made of digits, in any letter case and anywhere in the text,
    // which is why the word many does not match. After three dots or an ellipsis, the bracket
    // counts without a number. Empty text is not a placeholder: nothing was left out.
    const std::pair<QString, bool> rows[] = {
        {QStringLiteral("  \u0001  "), true},
        {QString(), false},
        {QStringLiteral("[omitted 12 chars]"), true},
        {QStringLiteral("text [Omitted 3 CHARS] more"), true},
        {QString(5000, u'a') + QStringLiteral("...[omitted ") + QString(10, u'b'), true},
        {QStringLiteral("\u2026[omitted the rest"), true},
        {QStringLiteral("[omitted many chars]"), false},
        {QStringLiteral("nothing left out"), false},
    };
    for (const auto& [text, omitted] : rows)
        EXPECT_EQ(AiChatHistorySlimHelper::isOmittedPlaceholder(text), omitted) << text.left(40).toStdString();
}

TEST(HistorySlimming, TheLightDisplayCountsFilesAndThinking)
{
    QStringList blocks;
    for (int i = 0; i < 30; ++i)
        blocks << fileBlock(QStringLiteral("lib/f%1.dart").arg(i), QStringLiteral("{\"additions\":%1}").arg(i));
    const ParsedAiChatDisplay many = AiChatHistorySlimHelper::metaDisplayFromContent(blocks.join(u'\n'));
    // Of 30 different files, the first 24 become cards in their order of appearance. The card at
    // index 3 still shows 3 additions, so the cut falls on the last six, and the change count
    // covers the kept cards only.
    ASSERT_EQ(many.activities.size(), 24);
    EXPECT_EQ(many.fileChangeCount, 24);
    EXPECT_EQ(many.activities[3].fileDiff()->additions, 3);
    EXPECT_TRUE(many.thinkingBlocks.isEmpty());

    // The second block for the same path is empty and must not wipe what the first one said. The
    // third has neither marker nor JSON, yet still gets a card for its path. The old line number
    // is given as text and must be read as the number 4.
    QString mixed = fileBlock("lib/a.dart", "{\"isNewFile\":true,\"previewLines\":[{\"t\":\"remove\",\"text\":\"x\",\"o\":\"4\"}]}")
                    + u'\n' + fileBlock("lib/a.dart", "{}") + QStringLiteral("\n```orvane-file path=\"lib/old.dart\"\nbody\n```\n");
    // Both names of a thinking block alternate, so the count of 11 below is right only if each is
    // recognised.
    for (int i = 0; i < 11; ++i)
        mixed += thinkingBlock(i % 2 ? QStringLiteral("thinking") : QStringLiteral("orvane-thinking"), "t\n") + u'\n';
    const ParsedAiChatDisplay display = AiChatHistorySlimHelper::metaDisplayFromContent(mixed);
    ASSERT_EQ(display.activities.size(), 2) << "one card per path";
    const AiFileDiffActivity& first = *display.activities[0].fileDiff();
    EXPECT_TRUE(first.isNewFile);
    ASSERT_EQ(first.previewLines.size(), 1);
    EXPECT_EQ(first.previewLines[0].type, AiDiffLineType::remove);
    EXPECT_EQ(first.previewLines[0].oldLineNumber, 4);
    EXPECT_EQ(display.activities[1].fileDiff()->path, "lib/old.dart");
    // The light display holds no thinking text, just empty entries, and at most eight of them
    // here. The real number survives in the timeline text, which says 11.
    EXPECT_EQ(display.thinkingBlocks, QStringList(8, QString()));
    ASSERT_EQ(display.timeline.size(), 2);
    EXPECT_EQ(std::get<AiChatTimelineThinking>(display.timeline[0]).text, "11 thinking steps");
    // A single block gets a plain word instead of a count of one.
    EXPECT_EQ(std::get<AiChatTimelineThinking>(
                  AiChatHistorySlimHelper::metaDisplayFromContent(thinkingBlock("thinking", "t\n")).timeline[0])
                  .text,
              "Thought");
}

TEST(HistorySlimming, TheContextFormTurnsWorkBlocksIntoPlaceholders)
{
    // The rows fix the less obvious cases. A status block with no finished item claims the whole
    // checklist, while one with finished items lists only those, written with a colon or a bar,
    // and leaves the pending one out. Blocks with no readable line fall back to a general
    // placeholder. A thinking block that never closes swallows the rest of the text, since its
    // reasoning must not reach the context.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("```orvane-write path=\"lib/a.dart\" language=\"dart\"\nvoid main() {}\n```"),
         QStringLiteral("[Wrote lib/a.dart]")},
        {QStringLiteral("```orvane-command\nno run lines\n```"), QStringLiteral("[Shell command]")},
        {QStringLiteral("```orvane-status\nactive: build\n```"), QStringLiteral("[Claimed checklist complete]")},
        {QStringLiteral("```orvane-status\ndone: build\npending: test\ndone | ship\n```"),
         QStringLiteral("[Claimed done: build; ship]")},
        {QStringLiteral("```orvane-activity\nexplore: lib/a.dart\nRun: flutter test\n```"),
         QStringLiteral("[Explored lib/a.dart; Ran flutter test]")},
        {QStringLiteral("```orvane-activity\nnothing\n```"), QStringLiteral("[Activity]")},
        {QStringLiteral("Fixed it.\n```thinking\nhidden reasoning that never closes"), QStringLiteral("Fixed it.")},
        {QStringLiteral("```orvane-str-replace path=\"a\" replace_all=\"true\"\nx\n```"), QStringLiteral("[Edited a (patch)]")},
        {QStringLiteral("```orvane-file path=\"lib/x.dart\"\n<!-- orvane-cursor-file-diff -->\n{}\n```"),
         QStringLiteral("[Rejected legacy orvane-file lib/x.dart]")},
    };
    for (const auto& [text, context] : rows)
        EXPECT_EQ(ConversationHistorySanitizer::forContext(text), context) << text.toStdString();

    // The run of blank lines after the first word also shrinks to a single one, so the prose keeps
    // its paragraphs without the padding.
    const QString mixed = QStringLiteral(
        "Done.\n\n\n\nThe header is blue now.\n```orvane-critic\nnot for later\n```\n"
        "```orvane-command\nrun: a\nrun: b\nrun: c\nrun: d\n```\n```orvane-command\nrun: a\nrun: b\nrun: c\n```");
    // Four runs are cut to three, the critic block goes, and the two equal
    // placeholders collapse into the one the visible summary already holds,
    // after the answer's prose.
    EXPECT_EQ(ConversationHistorySanitizer::forContext(mixed).toStdString(), "Done.\n\nThe header is blue now.\n\n[Shell: a; b; c]");
}
