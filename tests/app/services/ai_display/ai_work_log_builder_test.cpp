// The work-log builder against its plain reference: each block read on its
// own and laid out in text order, a path's first card counting and a command
// id's last block winning at its place. Both entries of the reader (the text
// and the blocks found once, with and without the block cache, on worker
// threads for a long reply) are held to it.

#include "services/ai/turn/ai_activity_helper.h"
#include "services/ai/core/ai_block_parse_cache.h"
#include "services/ai/core/ai_message_blocks.h"

#include "display_blocks.h"
#include "support/ai/display_references.h"
#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace displayblocks;

// The same map goes to the reader and to the reference, so a difference between them can't come
// from the baselines. Two paths have an entry; cards for other paths, such as lib/f3.dart, are
// read without one.
const AiFileTextMap& baselines()
{
    static const AiFileTextMap files = {{"lib/a.dart", "old\n"}, {"lib/b.dart", "final x = 0;\n"}};
    return files;
}

// One line per match with its start and seal id, so a failed comparison shows which item is
// missing, extra or out of place.
QString describe(const QList<AiActivityPositionedMatch>& matches)
{
    QString out;
    for (const AiActivityPositionedMatch& match : matches)
        out += QString::number(match.start) + u' ' + match.item.sealId() + u'\n';
    return out;
}

// The reader's answers for `text`, by every entry, against the reference.
void expectBuiltAsTheReference(const QString& text, bool streaming, AiBlockParseCache& cache)
{
    const QList<AiActivityPositionedMatch> expected =
        DisplayReference::workLogPositioned(text, {}, baselines(), streaming);
    const auto same = [&](const QList<AiActivityPositionedMatch>& built, const char* entry) {
        EXPECT_EQ(describe(built), describe(expected)) << entry << ", streaming " << streaming;
        // The loop below indexes expected by the positions of built and would run past its end if
        // the sizes differed. The text comparison above has already reported the mismatch.
        if (built.size() != expected.size())
            return;
        // The full comparison catches fields that differ while position and seal id agree.
        for (qsizetype i = 0; i < built.size(); ++i)
            EXPECT_EQ(built[i].item, expected[i].item) << entry << " item " << i;
    };
    same(AiActivityHelper::parsePositioned(text, {}, baselines(), nullptr, streaming), "text");
    same(AiActivityHelper::parsePositioned(AiMessageBlocks(text), {}, baselines(), nullptr, streaming), "blocks");
    // Twice through the cache: the second reading answers from it.
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass opens its own parse with the same baselines. The caller hands in one cache for
        // both streaming values and for many texts, so an answer stored for one of them must not
        // show up wrongly in another.
        cache.beginParse({}, baselines(), std::nullopt);
        same(AiActivityHelper::parsePositioned(AiMessageBlocks(text, &cache), {}, baselines(), nullptr, streaming),
             pass == 0 ? "cached blocks" : "cache hit");
    }
}

// The block without its closing fence, as a streaming message has it.
QString unclosed(QString block)
{
    // Blocks end in a line break, so the trailing space has to go first or the loop below would
    // find no backtick. A block ending in "out\n```\n" becomes "out\n".
    while (!block.isEmpty() && block.back().isSpace())
        block.chop(1);
    while (block.endsWith(u'`'))
        block.chop(1);
    return block;
}

// A command block written without an id line.
QString unkeyedCommand(const QString& run)
{
    return "\n```orvane-command\n<!-- orvane-cursor-shell -->\ntitle: Run\nrun: " + run + "\nout\n```\n";
}

// The path can be read from the fence line, but the JSON never closes its object and so can't be
// parsed. This tests that a card which fails does not use up its path.
QString brokenCard(const QString& path)
{
    return "\n```orvane-file path=\"" + path + "\"\n<!-- orvane-cursor-file-diff -->\n{\"additions\": \"many\"\n```\n";
}

TEST(AiWorkLogBuilder, BuildsAsThePlainReferenceOverATableOfMessages)
{
    struct Row {
        const char* name;
        QString text;
        int closedItems; // what the finished message shows, to keep the table honest
    };
    const QString exploreTwo = explore({"explore: lib/a.dart:1-9", "grep: render in lib", "done: Read the screen"});
    // The counts are items, not blocks. One of each kind gives 5: three explore lines, a command
    // and a card. In the interleaved row the second block of x adds nothing, so two cards, two
    // commands, three explore lines and a task make 8.
    const Row rows[] = {
        {"blank", "  \n ", 0},
        {"prose only", "Nothing was run.", 0},
        {"one of each kind", exploreTwo + command("c1", false) + file("lib/a.dart", 2, 1), 5},
        {"a path's first card counts", file("lib/a.dart", 1, 0) + "\nText\n" + file("/lib/a.dart", 5, 5), 1},
        {"a broken card leaves its path to the next", brokenCard("lib/b.dart") + file("lib/b.dart", 3, 0), 1},
        {"a protected path has no card", file(".env", 1, 0) + file("lib/b.dart", 1, 0), 1},
        {"an id's last block wins at its place",
         command("a", false, true, {"first"}) + command("b", false) + exploreTwo
             + command("a", false, false, {"exit code: 1"}),
         5},
        {"blocks without an id each count", unkeyedCommand("ls") + unkeyedCommand("ls"), 2},
        {"an open command replaces its id",
         command("a", false) + file("lib/a.dart", 1, 1) + unclosed(command("a", true, true, {"building"})), 2},
        {"an open card after a closed one", file("lib/a.dart", 1, 1) + unclosed(file("lib/b.dart", 2, 0, true)), 1},
        {"an open explore block",
         exploreTwo + "\nMore\n```orvane-activity\n<!-- orvane-cursor-explore -->\nexplore: lib/c.dart\nglob: *.da", 3},
        {"status items keep body order",
         explore({"active: Build", "explore: lib/a.dart", "pending | Review", "web_search: layout grid"}), 4},
        {"interleaved kinds",
         file("lib/b.dart", 1, 0) + command("x", false) + exploreTwo + file("lib/a.dart", 1, 0) + command("y", false)
             + command("x", false, true, {"exit code: 0"}) + explore({"task: {\"description\":\"Audit\"}"}),
         8},
    };
    AiBlockParseCache cache;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // This checks the reference itself. Without it a row would pass if reader and reference
        // both found nothing.
        EXPECT_EQ(DisplayReference::workLogPositioned(row.text, {}, baselines(), false).size(), row.closedItems);
        for (const bool streaming : {false, true})
            expectBuiltAsTheReference(row.text, streaming, cache);
    }
}

TEST(AiWorkLogBuilder, RandomRepliesBuildAsThePlainReference)
{
    // The added pieces repeat a few ids and paths on purpose, one path also with backslashes, so
    // that random replies often hold blocks competing for the same place.
    const QStringList parts = replyPieces() + QStringList{
        command("a", false), command("a", true), command("b", false, false, {"exit code: 2"}), unkeyedCommand("pwd"),
        file("lib/a.dart", 1, 0), file("lib/b.dart", 4, 2, true), file("\\lib\\a.dart", 7, 0), brokenCard("lib/a.dart"),
        explore({"explore: lib/b.dart", "semantic: where is the router", "skipped: x"}), "\n```\n", "Prose. ",
    };
    // Fragments that can damage a reply where it is most sensitive: fences, line ends, quotes,
    // comment openings, and id or exit code lines.
    static const QStringList inserts = {"```", "\n", " ", "`", "\r\n", "\"", "<!--", "id: a\n", "exit code: 1\n"};
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(95));
    // The cache lives through all rounds, so a block seen again can meet an entry from an earlier
    // reply.
    AiBlockParseCache cache;
    for (int round = 0; round < 600; ++round) {
        const QString text =
            mutatedReply(rng, parts, {[](std::mt19937& r) { return inserts.at(int(r() % inserts.size())); }});
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << text.left(400).toStdString());
        for (const bool streaming : {false, true})
            expectBuiltAsTheReference(text, streaming, cache);
        // Stops at the first failing round, whose number and opening text are in the trace. Later
        // rounds would bury it.
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(AiWorkLogBuilder, ALongReplyBuildsOnWorkerThreadsAsThePlainReference)
{
    QString text;
    // The length passes the threshold by at least 1000 characters, so the concurrent path is
    // taken. Paths repeat after 40 rounds and command ids after 7, so first-card and last-block
    // choices span blocks far apart, and the result must not depend on which worker finishes
    // first.
    for (int i = 0; text.size() < AiMessageBlocks::concurrentFrom + 1000; ++i)
        text += file(QStringLiteral("lib/f%1.dart").arg(i % 40), 1 + i % 3, 0) + command(QString::number(i % 7), false)
                + explore({QStringLiteral("explore: lib/f%1.dart").arg(i)}) + "Some prose between the blocks.\n";
    AiBlockParseCache cache;
    // The unclosed command adds an unfinished block at the very end of the long text, read once as
    // a finished message and once as a streaming one.
    for (const bool streaming : {false, true})
        expectBuiltAsTheReference(text + unclosed(command("open", true)), streaming, cache);
}

} // namespace
