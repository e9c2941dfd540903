// The one-pass block finder against the pattern searches it replaces: every
// reader, and the whole display parse (against the parse in which each stage
// searches the text), give the same results on framing edge cases, the
// fixture messages and seeded random replies.

#include "services/ai/turn/ai_activity_helper.h"
#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/core/ai_block_parse_cache.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/core/ai_message_blocks.h"
#include "services/ai/turn/ai_response_helper.h"
#include "kernels/js/js_regex.h"

#include "display_blocks.h"
#include "support/ai/display_references.h"
#include "support/random_seed.h"

#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace displayblocks;

// Openers and closers at the edges of what each block pattern accepts.
QStringList framingCases()
{
    return {
        "```thinking \t\r\n\nWeigh the grid first.\nduration_ms: 2400```",
        // The duration's number on the line after its label.
        "```thinking\nWeigh the grid first.\nduration_ms:\n 2400```",
        "````orvane-status\ndone: Read lib/a.dart\n```",
        "```orvane-status x\ndone: not a status block\n```",
        "```orvane-status  \u2028\n\u00a0active: Update lib/a.dart\n",
        "```json\n{\"id\":\"a\",\"prompt\":\"Pick\",\"options\":[\"1\",\"2\"]}```",
        "```\n{\"id\":\"b\",\"prompt\":\"Pick\",\"options\":[\"1\"]}\n```",
        "```JSON  \n{\"id\":\"c\",\"prompt\":\"P\",\"options\":[\"x\"]}\n```",
        "```jsonx\n{\"id\":\"d\",\"prompt\":\"P\",\"options\":[\"x\"]}\n```",
        "```orvane-file  path=\"lib/b.dart\" language=\"dart\"\n \n<!-- orvane-cursor-file-diff -->\r\n"
        "{\"additions\":1,\"deletions\":0,\"hunkCount\":1,\"previewLines\":[]}\n```",
        "```orvane-file path=\"lib/c.dart\"\n<!-- orvane-cursor-file-diff --> \n",
        "```orvane-write path=\"lib/c.dart\"\nfinal x = 1;\n```",
        "```orvane-str-replace\tpath=\"\\lib\\d.dart\"\nold\n```",
        "```orvane-file path=\"\"\nempty path\n```",
        "```orvane-file path=\"a```b\" ```\nbody```",
        "```orvane-filepath=\"lib/e.dart\"\nno gap\n```",
        "```orvane-command \n \u2028<!-- orvane-cursor-shell -->  \n\nid: x\ntitle: List\nrun: ls\nout\n```",
        "```orvane-command\n<!-- orvane-cursor-shell -->\nid: y\nrun: dart analyze\nAnalyzing",
        "```orvane-activity\r\n<!-- orvane-cursor-explore -->\nexplore: lib/a.dart\n```",
        "```orvane-activity\n<!-- orvane-cursor-explore -->explore: inline\n```",
        "```orvane-design\nA calm look\n```\n# Design\nSection text\n## Next",
        "```orvane-design-brief\ngoal: calm\nlayout: grid\n```",
        "```orvane-design-brief\ngoal: open brief\n",
        "```mermaid \ngraph TD\n  A-->B\n```",
        "```orvane-report\ntitle: Open\nscore: 6/10\n",
        "Some prose.\n```orvane-thinking",
        "```orvane-thinking\nStill thinking\n``",
        "```orvane-critic\nhidden```\n```orvane-answer\nhidden to the end",
        "``` `` ```` ``````\n```",
        "",
        "   \n ",
    };
}

QStringList pieces()
{
    return framingCases() + replyPieces()
           + QStringList{command("c1", false, true, {"exit code: 0"}), file("lib/b.dart", 1, 0)};
}

QString randomReply(std::mt19937& rng)
{
    static const QStringList parts = pieces();
    static const QStringList inserts = {"```", "\n", " ", "\u00a0", "\u2028", "`", "\r\n", "\"", "<!--"};
    return mutatedReply(rng, parts, {[](std::mt19937& r) { return inserts.at(int(r() % inserts.size())); }});
}

// Every reader that now takes the blocks, against its text-searching form.
void expectSameReadings(const QString& text)
{
    using W = AiAgentWorkBlockHelper;
    const AiMessageBlocks blocks(text);

    const QList<W::Block> thinking = DisplayReference::closedThinkingBlocks(text);
    const QList<W::Block> thinkingFound = W::closedThinkingBlocks(blocks);
    ASSERT_EQ(thinking.size(), thinkingFound.size());
    for (qsizetype i = 0; i < thinking.size(); ++i) {
        EXPECT_EQ(thinking[i].start, thinkingFound[i].start);
        EXPECT_EQ(thinking[i].end, thinkingFound[i].end);
        EXPECT_EQ(thinking[i].body, thinkingFound[i].body);
    }
    const W::OpenThinking open = DisplayReference::openThinking(text);
    const W::OpenThinking openFound = W::openThinking(blocks);
    EXPECT_EQ(open.isOpen, openFound.isOpen);
    EXPECT_EQ(open.openerStart, openFound.openerStart);
    EXPECT_EQ(open.body, openFound.body);

    for (const bool streaming : {false, true})
        EXPECT_EQ(W::statusBodies(text, streaming), W::statusBodies(blocks, streaming)) << streaming;
    EXPECT_EQ(W::questionBodies(text), W::questionBodies(blocks));
    EXPECT_EQ(W::closedReportBodies(text), W::closedReportBodies(blocks));
    EXPECT_EQ(W::closedDesignBriefBodies(text), W::closedDesignBriefBodies(blocks));
    EXPECT_EQ(W::openReportBody(text), W::openReportBody(blocks));
    EXPECT_EQ(W::openDesignBriefBody(text), W::openDesignBriefBody(blocks));
    EXPECT_EQ(W::editedPaths(text), W::editedPaths(blocks));
    EXPECT_EQ(W::removeHiddenBlocks(text), W::removeHiddenBlocks(blocks));
    EXPECT_EQ(AiResponseHelper::parse(text).designText, AiResponseHelper::parse(blocks).designText);
    EXPECT_EQ(AiChatDisplayHelper::extractQuestions(text), AiChatDisplayHelper::extractQuestions(blocks));

    for (const bool streaming : {false, true}) {
        const AiFileTextMap baselines = {{"lib/a.dart", "old\n"}};
        const auto positioned = AiActivityHelper::parsePositioned(text, {}, baselines, nullptr, streaming);
        const auto found = AiActivityHelper::parsePositioned(blocks, {}, baselines, nullptr, streaming);
        ASSERT_EQ(positioned.size(), found.size()) << streaming;
        for (qsizetype i = 0; i < positioned.size(); ++i) {
            EXPECT_EQ(positioned[i].start, found[i].start);
            EXPECT_EQ(positioned[i].item, found[i].item);
        }
    }
}

void expectSameDisplay(const QString& text)
{
    for (const bool streaming : {false, true}) {
        for (const bool logOnly : {false, true}) {
            AiChatDisplayHelper::ParseOptions options;
            options.isStreaming = streaming;
            options.processLogOnly = logOnly;
            options.fileBaselines = {{"lib/a.dart", "old\n"}};
            options.projectTypeId = QStringLiteral("flutter");
            EXPECT_EQ(AiChatDisplayHelper::parse(text, options), DisplayReference::parseBySearching(text, options))
                << "streaming " << streaming << ", log only " << logOnly;
        }
    }
}

TEST(AiMessageBlocksTest, FencesAreEveryTripleBacktickPlace)
{
    const AiMessageBlocks blocks(QStringLiteral("a ``` b `` c ````` d"));
    EXPECT_EQ(blocks.fences(), (QList<qsizetype>{2, 13, 14, 15}));
    EXPECT_EQ(blocks.nextFence(3), 13);
    EXPECT_EQ(blocks.nextFence(16), -1);
}

// The one wide search for backticks and "#" against a walk over every place:
// marks side by side, at either end and across the search's sixteen-place
// rounds, after every line end.
TEST(AiMessageBlocksTest, FencesAndLineStartHashesOnRandomTexts)
{
    const QStringList pieces = {"`", "``", "```", "#", "##", "\n", "\r", "\u2028", "\u2029", "a", "#`", "`#",
                                QString(13, u'x'), "\u00e9"};
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(11));
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int i = int(rng() % 24); i > 0; --i)
            text += pieces.at(int(rng() % pieces.size()));
        QList<qsizetype> fences;
        QList<qsizetype> hashes;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (QStringView(text).sliced(i).startsWith(u"```"))
                fences.append(i);
            const bool lineStart = i == 0 || QStringView(u"\n\r\u2028\u2029").contains(text[i - 1]);
            if (text[i] == u'#' && lineStart)
                hashes.append(i);
        }
        const AiMessageBlocks blocks(text);
        SCOPED_TRACE(text.toStdString());
        // As std::vector: Qt's == on two empty lists hands memcmp a null pointer.
        const auto asVector = [](const QList<qsizetype>& list) {
            return std::vector<qsizetype>(list.begin(), list.end());
        };
        ASSERT_EQ(asVector(blocks.fences()), asVector(fences));
        ASSERT_EQ(asVector(blocks.lineStartHashes()), asVector(hashes));
    }
}

TEST(AiMessageBlocksTest, FramingCasesAndFixturesReadAsThePatternsRead)
{
    for (const QString& text : pieces()) {
        SCOPED_TRACE(text.left(80).toStdString());
        expectSameReadings(text);
        expectSameDisplay(text);
    }
}

// A bare opener whose white space runs for tens of thousands of places
// before its line feed, and its neighbours at the short end, read as the
// patterns read.
TEST(AiMessageBlocksTest, BareOpenersWithLongWhiteSpaceReadAsThePatternsRead)
{
    const QString question = QStringLiteral("{\"id\":\"q\",\"prompt\":\"Pick\",\"options\":[\"1\"]}");
    for (const qsizetype spaces : {qsizetype(1), qsizetype(65533), qsizetype(65534), qsizetype(70000)}) {
        SCOPED_TRACE(spaces);
        const QString text = QStringLiteral("Before.\n```") + QString(spaces, u' ') + u'\n' + question
                             + QStringLiteral("\n```\nAfter.\n```") + QString(spaces, u' ') + QStringLiteral("x\n```");
        expectSameReadings(text);
        const AiMessageBlocks blocks(text);
        QStringList bodies;
        for (const AiMessageBlocks::Span& span : blocks.closed(AiMessageBlocks::Kind::jsonFence))
            bodies.append(blocks.body(span));
        QStringList matched;
        for (const JsRegexMatch& m : AiAgentWorkBlockHelper::jsonFencePattern().allMatches(text))
            matched.append(m.captured(1));
        EXPECT_EQ(bodies, matched);
        EXPECT_EQ(AiChatDisplayHelper::extractQuestions(blocks).size(), 1);
    }
}

TEST(AiMessageBlocksTest, RandomRepliesParseAsTheReference)
{
    const testsupport::RandomSeed seed;
    for (unsigned round = 0; round < 300; ++round) {
        std::mt19937 rng(seed.derived(round));
        const QString text = randomReply(rng);
        SCOPED_TRACE(round);
        expectSameReadings(text);
        expectSameDisplay(text);
        if (HasFailure())
            break;
    }
}

// Random replies joined up to `length` characters: long enough for the parse
// to read its stages on worker threads. The caller holds the seed, so that
// its failures name it.
QString longReply(const testsupport::RandomSeed& seed, unsigned stream, qsizetype length)
{
    std::mt19937 rng(seed.derived(stream));
    QString text;
    while (text.size() < length)
        text += randomReply(rng) + u'\n';
    return text;
}

// A reply long enough for the parse to read its independent stages on worker
// threads (with and without a block cache shared by them) parses as the
// one-thread reference does.
TEST(AiMessageBlocksTest, LongRepliesParseOnWorkerThreadsAsTheReference)
{
    const testsupport::RandomSeed seed;
    const QString text = longReply(seed, 7, 200 * 1024);
    expectSameDisplay(text);

    AiBlockParseCache cache;
    AiFileDiffCache files;
    AiChatDisplayHelper::ParseOptions options;
    options.fileBaselines = {{"lib/a.dart", "old\n"}};
    options.blockCache = &cache;
    options.fileDiffCache = &files;
    const ParsedAiChatDisplay reference = DisplayReference::parseBySearching(text, options);
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(AiChatDisplayHelper::parse(text, options), reference) << round;
    EXPECT_GT(cache.reusedCount(), 0);
}

// With every thread of the shared pool busy (as when parses themselves run
// there), a long reply still parses: the stages no pool thread takes run on
// the calling thread.
TEST(AiMessageBlocksTest, LongReplyParsesWhileThePoolIsBusy)
{
    const testsupport::RandomSeed seed;
    const QString text = longReply(seed, 11, 100 * 1024);
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore release;
    QSemaphore started;
    const int busy = pool->maxThreadCount();
    for (int i = 0; i < busy; ++i) {
        pool->start([&] {
            started.release();
            release.acquire();
        });
    }
    started.acquire(busy);
    const ParsedAiChatDisplay display = AiChatDisplayHelper::parse(text);
    release.release(busy);
    pool->waitForDone();
    EXPECT_EQ(display, DisplayReference::parseBySearching(text, {}));
}

} // namespace
