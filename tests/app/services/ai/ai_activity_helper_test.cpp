/*
 * Checks how AiActivityHelper turns the text of an AI message into activity items: commands,
 * explore steps, status lines and file diffs. Small builders wrap body lines in the fences and
 * marker comments the helper looks for, and parse() hands the text over with an optional cache and
 * a flag saying whether the message is still streaming. Tests that care about offsets call
 * parsePositioned instead and check that starts never go backwards. Two tests read whole messages
 * from fixtures; the others build their text in place. The tests share no state, and a cache lives
 * no longer than the test that makes it.
 */
#include "ai_message_fixtures.h"

#include "services/ai/turn/ai_activity_helper.h"

#include <gtest/gtest.h>

namespace {

// Shortens the usual call: no existing file texts and, unless a test passes one, no diff cache.
// The streaming flag has no default, because it decides whether a block without its closing fence
// is read, so each test has to choose.
QList<AiActivityItem> parse(const QString& text, bool streaming, AiFileDiffCache* cache = nullptr)
{
    return AiActivityHelper::parse(text, {}, {}, cache, streaming);
}

// The builder puts the marker comment right under the fence and ends with exactly five characters,
// a newline, three backticks and a newline. Tests that need an open block chop off those five, so
// changing the tail means changing them too.
QString commandBlock(const QString& lines)
{
    return QStringLiteral("\n```orvane-command\n<!-- orvane-cursor-shell -->\n") + lines + QStringLiteral("\n```\n");
}

// Several explore or status lines may be passed at once, separated by newlines; each usable one
// becomes an item of its own, all from this single block.
QString exploreBlock(const QString& lines)
{
    return QStringLiteral("\n```orvane-activity\n<!-- orvane-cursor-explore -->\n") + lines
           + QStringLiteral("\n```\n");
}

// The path travels in the fence's info string and the JSON in the body, so a test can pair a good
// path with a broken body or the reverse. The path is inserted without escaping, so it must not
// hold a double quote.
QString fileDiffBlock(const QString& path, const QString& body)
{
    return QStringLiteral("\n```orvane-file path=\"") + path
           + QStringLiteral("\"\n<!-- orvane-cursor-file-diff -->\n") + body + QStringLiteral("\n```\n");
}

TEST(AiActivityHelperTest, FinishedFixtureInTextOrder)
{
    // The positioned variant is used because the check below needs each item's start offset, which
    // the plain list of items does not carry.
    const QList<AiActivityPositionedMatch> matches =
        AiActivityHelper::parsePositioned(aiMessageFixture("finished_turn.md"), {}, {}, nullptr, false);
    // Seal ids give each item a short text identity with its kind in front, so one string list
    // checks kinds, order and merging of duplicates together.
    QStringList ids;
    for (const auto& m : matches)
        ids.append(m.item.sealId());
    // The command block of call_1 written twice counts once, from the later
    // block (a search has no target: its label names it).
    EXPECT_EQ(ids, (QStringList{"explore:lib/theme.dart", "explore:Grepped headerColor in lib", "explore:map",
                                "status:Build the screen", "file:lib/theme.dart:111", "cmd:call_1"}))
        << ids.join(u' ').toStdString();
    const AiCommandActivity* command = matches[5].item.command();
    EXPECT_TRUE(command->isSuccess);
    EXPECT_FALSE(command->isRunning);
    EXPECT_EQ(command->outputLines, QStringList{"No issues found!"});
    // Equal starts are allowed, since items may share an offset; what must not happen is a start
    // smaller than the one before it.
    for (int i = 1; i < matches.size(); ++i)
        EXPECT_LE(matches[i - 1].start, matches[i].start);
}

TEST(AiActivityHelperTest, CommandBlocks)
{
    // The three flags are compared separately, because all of them can be false: a closed block
    // whose status still says running is neither running, successful nor failed.
    struct Row {
        const char* name;
        QString text;
        bool streaming;
        int items;
        bool running;
        bool success;
        bool error;
    };
    // An exit code outranks the status word in both directions: "status: success" with "exit code:
    // 1" is an error, while "status: error" with "Exit Code: 0" is a success. The rows with
    // chopped(5) lose exactly the closing fence, which leaves the block open: it then gives one
    // running item while streaming and none once the message is finished. An id, a title and a
    // status without a run line or output are not enough for an item.
    const Row rows[] = {
        {"closed running block is not running", commandBlock("id: a\nstatus: running\nrun: ls"), false, 1, false,
         false, false},
        {"open block without outcome runs", "Intro" + commandBlock("id: a\nrun: ls").chopped(5), true, 1, true, false,
         false},
        {"open block not read when finished", "Intro" + commandBlock("id: a\nrun: ls").chopped(5), false, 0, false,
         false, false},
        {"exit code 1 beats success", commandBlock("status: success\nrun: x\nexit code: 1"), false, 1, false, false,
         true},
        {"exit code 0 beats error", commandBlock("status: error\nrun: x\n$ Exit Code: 0"), false, 1, false, true,
         false},
        {"exit code in upper case after other letters e",
         commandBlock("status: success\nrun: x\nthe exe EXIT CODE: 2"), false, 1, false, false, true},
        {"no run and no output gives nothing", commandBlock("id: a\ntitle: T\nstatus: success"), false, 0, false,
         false, false},
        {"status words in any case", commandBlock("status: DONE\nrun: x"), false, 1, false, true, false},
        {"failed status", commandBlock("Status: Failed\nrun: x"), true, 1, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto items = parse(row.text, row.streaming);
        // ASSERT rather than EXPECT, as the code below indexes items[0]; a wrong count ends the
        // test here instead of reading past the list.
        ASSERT_EQ(items.size(), row.items);
        // Rows that expect no item have nothing more to compare, so their three flags are
        // placeholders.
        if (items.isEmpty())
            continue;
        const AiCommandActivity* c = items[0].command();
        EXPECT_EQ(c->isRunning, row.running);
        EXPECT_EQ(c->isSuccess, row.success);
        EXPECT_EQ(c->isError, row.error);
    }
}

TEST(AiActivityHelperTest, CommandIdsTitlesAndEchoedInstructions)
{
    // Four blocks give three items: the first block a gives way to the later one, and the two
    // lonely blocks stay apart although their text is identical, because without an id nothing
    // ties them together. The order is therefore lonely, Second, lonely.
    const QString text = commandBlock("id: a\ntitle: First\nrun: one") + commandBlock("run: lonely")
                         + commandBlock("id: a\ntitle: Second\nrun: two\n  output  \nUse a title line\nrun: three")
                         + commandBlock("run: lonely");
    const auto items = parse(text, false);
    // Block a is read from its later version; blocks without an id each count.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1].command()->title, QStringLiteral("Second"));
    // Reading stops at the echoed instruction "Use a title line", so "run: three" after it never
    // becomes a command.
    EXPECT_EQ(items[1].command()->commands, QStringList{"two"});
    // Output keeps its indentation but loses trailing blanks: "  output  " becomes "  output".
    EXPECT_EQ(items[1].command()->outputLines, QStringList{"  output"});
    EXPECT_EQ(items[0].command()->title, QStringLiteral("Running command"));
    // With neither id nor title, the default title stands in for the id, so both lonely blocks
    // share this seal id. It can't be relied on to tell unkeyed commands apart.
    EXPECT_EQ(items[0].sealId(), QStringLiteral("cmd:Running command"));
    EXPECT_EQ(items[2].command()->commands, QStringList{"lonely"});
}

// A command's id is its body's first id line wherever it stands: before or
// after the other lines, after a line of echoed instructions that ends the
// reading of the rest, in any case, or with characters beyond ASCII (read by
// the pattern); a line that only starts like one does not count.
TEST(AiActivityHelperTest, CommandIdIsTheFirstIdLineOfTheBody)
{
    const struct {
        const char* name;
        QString body;
        QString id;
    } rows[] = {
        {"first of two", "id: first\nrun: a\nid: second", "first"},
        {"after the run line", "run: a\n  id:  late  ", "late"},
        {"after echoed instructions", "title: T\nrun: a\nUse a title line\nid: after", "after"},
        {"empty value passed over", "run: a\nid:   \nid: real", "real"},
        {"any case", "ID: Upper\nrun: a", "Upper"},
        {"other word", "run: a\nidle: no\nid: yes", "yes"},
        {"beyond ASCII", QStringLiteral("id: caf\u00e9\nrun: a"), QStringLiteral("caf\u00e9")},
        {"beyond ASCII after echoed instructions", QStringLiteral("run: a\nUse a title line\nid: \u00fcber"),
         QStringLiteral("\u00fcber")},
        {"none", "run: a\nidentity: x", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto items = parse(commandBlock(row.body), false);
        ASSERT_EQ(items.size(), 1);
        // The row named "none" expects an empty id. QString treats a null and an empty string as
        // equal, so either passes.
        EXPECT_EQ(items[0].command()->blockId, row.id);
        // Each body runs the same command, which shows that finding the id, even one past the
        // point where reading stops, neither drops a command nor adds one.
        EXPECT_EQ(items[0].command()->commands, QStringList{"a"});
    }
}

// Items of every kind come in text order; a command block written again
// keeps its first place in the list of commands but takes the later block's
// offset, so it moves past what lies between the two.
TEST(AiActivityHelperTest, KindsMergeInTextOrder)
{
    // Block a opens the text and comes back near the end. Its "first" version must vanish and
    // "again" must land between "other" and lib/b.dart; sorting by the first offset would put it
    // at the front instead.
    const QString text = commandBlock("id: a\nrun: first") + fileDiffBlock("lib/a.dart", "{\"additions\":1}")
                         + commandBlock("run: unkeyed") + exploreBlock("grep: x\nglob: y")
                         + commandBlock("id: b\nrun: other") + commandBlock("id: a\nrun: again")
                         + fileDiffBlock("lib/b.dart", "{\"deletions\":1}");
    const auto matches = AiActivityHelper::parsePositioned(text, {}, {}, nullptr, false);
    QStringList order;
    // Each kind is named by a different field, and an item answers null for the kinds it is not,
    // so the accessors are tried in turn. The last branch dereferences explore() unchecked and so
    // relies on this text giving no status items.
    for (const AiActivityPositionedMatch& m : matches) {
        if (const AiCommandActivity* c = m.item.command())
            order.append(c->commands.join(u','));
        else if (const AiFileDiffActivity* f = m.item.fileDiff())
            order.append(f->path);
        else
            order.append(m.item.explore()->label);
    }
    EXPECT_EQ(order, (QStringList{"lib/a.dart", "unkeyed", "Grepped x", "Globbed y", "other", "again", "lib/b.dart"}))
        << order.join(u' ').toStdString();
    for (qsizetype i = 1; i < matches.size(); ++i)
        EXPECT_LE(matches[i - 1].start, matches[i].start);
}

// The open searches would otherwise match at the first block, closed or not,
// and read all the text after it as that block's body.
TEST(AiActivityHelperTest, OpenPassesReadOnlyTheBlockThatIsStillOpen)
{
    const QString text = aiMessageFixture("streaming_turn.md");
    const auto items = parse(text, true);
    QStringList ids;
    for (const auto& item : items)
        ids.append(item.sealId());
    EXPECT_EQ(ids, (QStringList{"explore:lib/main.dart", "explore:Globbed lib/**/*.dart", "cmd:call_1", "cmd:call_2"}))
        << ids.join(u' ').toStdString();
    // call_1 is closed and call_2 is the open one. If the open search began at call_1, that item
    // would also swallow the text that follows it, so its command list is checked to hold exactly
    // one entry.
    EXPECT_TRUE(items[2].command()->isSuccess);
    EXPECT_EQ(items[2].command()->commands, QStringList{"dart format lib"});
    EXPECT_TRUE(items[3].command()->isRunning);
    EXPECT_EQ(items[3].command()->outputLines, QStringList{"00:01 +3: loading"});

    // Once finished, the open block is not read.
    EXPECT_EQ(parse(text, false).size(), 3);
}

TEST(AiActivityHelperTest, ExploreBlockItemsKeepBodyOrder)
{
    // Forty lines in one block, not two or three: a sort that does not keep equal keys in order
    // often leaves short lists intact by chance, and a longer run makes such a shuffle show.
    QString lines;
    for (int i = 0; i < 40; ++i)
        lines += QStringLiteral("explore: lib/f%1.dart\n").arg(i);
    const auto items = parse("x" + exploreBlock(lines) + commandBlock("run: ls"), false);
    // Forty reads from the explore block plus the one command block after it.
    ASSERT_EQ(items.size(), 41);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(*items[i].explore()->target, QStringLiteral("lib/f%1.dart").arg(i));
}

TEST(AiActivityHelperTest, ExploreLines)
{
    // The strings are UTF-16 literals, so accented letters and dashes reach QString unchanged
    // whatever character set the compiler uses for narrow strings.
    struct Row {
        const char16_t* line;
        const char16_t* label; // empty: no item
        AiExploreKind kind;
        const char16_t* target;
    };
    const QString q64(64, u'q');
    // Paths are normalised before they become targets: "/lib/a.dart#L10-20" and "lib/a.dart:10-20"
    // both give the target lib/a.dart and the label "Read a.dart L10-20", and backslashes turn
    // into slashes. A range that cannot be read costs the range, not the item. Searches and globs
    // have no target, while "map lib" is reduced to the target "map". Some paths, such as .env,
    // give no item at all.
    const Row rows[] = {
        {u"explore: lib/a.dart:10-20", u"Read a.dart L10-20", AiExploreKind::fileRead, u"lib/a.dart"},
        {u"Explore: /lib/a.dart#L10-20", u"Read a.dart L10-20", AiExploreKind::fileRead, u"lib/a.dart"},
        {u"explore: lib/a.dart:007-0012", u"Read a.dart L7-12", AiExploreKind::fileRead, u"lib/a.dart"},
        {u"explore: lib/a.dart:99999999999-2", u"Read a.dart", AiExploreKind::fileRead, u"lib/a.dart"},
        {u"explore: lib/\u00e9t\u00e9.dart#L3-4", u"Read \u00e9t\u00e9.dart L3-4", AiExploreKind::fileRead,
         u"lib/\u00e9t\u00e9.dart"},
        {u"explore: \\lib\\b.dart ", u"Read b.dart", AiExploreKind::fileRead, u"lib/b.dart"},
        {u"explore: map", u"Project map", AiExploreKind::structureMap, u"map"},
        {u"explore: map lib", u"Project map", AiExploreKind::structureMap, u"map"},
        {u"explore: symbols lib/x/y.dart", u"Symbols y.dart", AiExploreKind::structureMap, u"symbols lib/x/y.dart"},
        {u"explore: wiring", u"Wiring", AiExploreKind::structureMap, u"wiring"},
        {u"explore: lib/secret/notes.md", u"", AiExploreKind::fileRead, u""},
        {u"explore: .env", u"", AiExploreKind::fileRead, u""},
        {u"read: lib\\b.dart", u"Read b.dart", AiExploreKind::fileRead, u"lib/b.dart"},
        {u"checked: a:b.dart", u"Read a:b.dart", AiExploreKind::fileRead, u"a:b.dart"},
        {u"grep: render in lib", u"Grepped render in lib", AiExploreKind::search, u""},
        {u"search: TODO", u"Grepped TODO", AiExploreKind::search, u""},
        {u"grep: na\u00efve  IN  lib/\u00e9 ", u"Grepped na\u00efve in lib/\u00e9", AiExploreKind::search, u""},
        {u"glob: **/*.dart", u"Globbed **/*.dart", AiExploreKind::glob, u""},
        {u"semantic: where is auth", u"Semantic search where is auth", AiExploreKind::semanticSearch, u""},
        {u"semantic_search: x", u"Semantic search x", AiExploreKind::semanticSearch, u""},
        {u"browse: https://example.org/a?b", u"Browsed \u2014 example.org", AiExploreKind::browse,
         u"https://example.org/a?b"},
        {u"fetch: not a url", u"Fetched page \u2014 not a url", AiExploreKind::fetch, u"not a url"},
        {u"generate_image: |prompt", u"", AiExploreKind::generateImage, u""},
        {u"generate_image: hero | a calm sea", u"Generate image \u2014 hero", AiExploreKind::generateImage, u"hero"},
        {u"task: [DONE] Audit|||", u"Task [done] \u2014 Audit", AiExploreKind::task, u""},
        {u"explore:   ", u"", AiExploreKind::fileRead, u""},
        {u"note: nothing", u"", AiExploreKind::fileRead, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.line).toStdString());
        const auto items = parse(exploreBlock(QString::fromUtf16(row.line)), false);
        const QString label = QString::fromUtf16(row.label);
        // An empty label marks a line that must give nothing; the kind and target in such a row
        // are fillers and are not compared.
        if (label.isEmpty()) {
            EXPECT_TRUE(items.isEmpty());
            continue;
        }
        ASSERT_EQ(items.size(), 1);
        const AiExploreActivity* e = items[0].explore();
        EXPECT_EQ(e->label, label);
        EXPECT_EQ(e->kind, row.kind);
        // A missing target and an empty one count as equal here, so rows without a target simply
        // hold an empty string.
        EXPECT_EQ(e->target.value_or(QString()), QString::fromUtf16(row.target));
    }
    // A search line is split at the word "in": "render in lib" gives the query "render" and the
    // detail "lib", although the label shows them joined again.
    const auto grep = parse(exploreBlock("grep: render in lib"), false);
    EXPECT_EQ(grep[0].explore()->query, QStringLiteral("render"));
    EXPECT_EQ(grep[0].explore()->detail, QStringLiteral("lib"));
    const auto ranged = parse(exploreBlock("explore: lib/a.dart:10-20"), false);
    EXPECT_EQ(ranged[0].explore()->startLine, 10);
    EXPECT_EQ(ranged[0].explore()->endLine, 20);
    // A range is read as whole numbers of the int's range, or not at all.
    const struct {
        const char* line;
        std::optional<int> start;
        std::optional<int> end;
    } ranges[] = {
        {"explore: lib/a.dart:007-010", 7, 10},
        {"explore: lib/a.dart:1-2147483647", 1, 2147483647},
        {"explore: lib/a.dart:1-2147483648", std::nullopt, std::nullopt},
        {"explore: lib/a.dart:99999999999999999999-2", std::nullopt, std::nullopt},
        {"explore: lib/\u00e9.dart:3-4", 3, 4},
    };
    for (const auto& row : ranges) {
        // These rows are narrow strings, so the accented path is decoded as UTF-8, which holds as
        // long as the compiler also encodes narrow literals as UTF-8.
        const auto items = parse(exploreBlock(QString::fromUtf8(row.line)), false);
        ASSERT_EQ(items.size(), 1) << row.line;
        EXPECT_EQ(items[0].explore()->startLine, row.start) << row.line;
        EXPECT_EQ(items[0].explore()->endLine, row.end) << row.line;
    }
    // Task fields are separated by "|||". Here those after the description are blank or empty, so
    // the defaults show: "Failed" as the detail and "Agent" as the model. A task without a
    // bracketed status counts as running, as the last check shows.
    const auto taskItems = parse(exploreBlock("task: [failed] Audit|||  |||"), false);
    const AiExploreActivity* task = taskItems[0].explore();
    EXPECT_EQ(task->taskDetail, QStringLiteral("Failed"));
    EXPECT_EQ(task->taskModel, QStringLiteral("Agent"));
    EXPECT_EQ(parse(exploreBlock("task: Plain description"), false)[0].explore()->taskStatus,
              QStringLiteral("running"));
}

TEST(AiActivityHelperTest, LabelCuts)
{
    // The limit counts the characters of the text itself, not of the label start in front of it.
    struct Row {
        QString prefix;
        QString labelStart;
        int limit;
    };
    const Row rows[] = {
        {"web_search: ", "Searched web \u2014 ", 64},
        {"glob: ", "Globbed ", 52},
        {"grep: ", "Grepped ", 52},
        {"task: ", "Task [running] \u2014 ", 72},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.prefix.toStdString());
        // Text of exactly the limit stays whole. One character more, the "r", is cut and an
        // ellipsis takes its place: for glob, 53 characters become 52 plus the ellipsis.
        const QString exact(row.limit, u'q');
        EXPECT_EQ(parse(exploreBlock(row.prefix + exact), false)[0].explore()->label, row.labelStart + exact);
        EXPECT_EQ(parse(exploreBlock(row.prefix + exact + "r"), false)[0].explore()->label,
                  row.labelStart + exact + QStringLiteral("\u2026"));
    }
    // The image prompt goes into the detail rather than the label and has a limit of its own: 57
    // characters come back as 56 and an ellipsis.
    const QString prompt(57, u'p');
    EXPECT_EQ(parse(exploreBlock("generate_image: n|" + prompt), false)[0].explore()->detail,
              QString(56, u'p') + QStringLiteral("\u2026"));
}

TEST(AiActivityHelperTest, StatusLinesInsideAnExploreBlock)
{
    // A status word may be followed by a colon or a bar. "skipped" gives no item here, and
    // "active:" gives none because its label is empty, which leaves two of the four lines.
    const auto items = parse(exploreBlock("done: Build the screen\npending | Review\nskipped: X\nactive:"), false);
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0].status()->isDone);
    EXPECT_EQ(items[1].status()->label, QStringLiteral("Review"));
    // Pending has no flag of its own; it is the state in which neither done nor active is set.
    EXPECT_FALSE(items[1].status()->isDone || items[1].status()->isActive);
}

TEST(AiActivityHelperTest, FileDiffBlocks)
{
    const QString good = QStringLiteral("{\"additions\":1,\"deletions\":0}");
    // Six blocks, one card. The second block's "/lib/a.dart" is the same path as the first after
    // normalising, and for diffs the first card wins, unlike command blocks, where the later one
    // does; hence additions stay 1, not 9. The others fail on their path (README.md, the bare
    // directory lib/) or their body (no JSON, an array instead of an object).
    const QString text = fileDiffBlock("lib/a.dart", good) + fileDiffBlock("/lib/a.dart", "{\"additions\":9}")
                         + fileDiffBlock("lib/README.md", good) + fileDiffBlock("lib/b.dart", "not json")
                         + fileDiffBlock("lib/c.dart", "[1]") + fileDiffBlock("lib/", good);
    const auto items = parse(text, false);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].fileDiff()->additions, 1);

    // A block that gives no card leaves its path free for a later block of
    // it, whose card then counts and holds the path against the next.
    const QString retried = fileDiffBlock("lib/d.dart", "not json") + fileDiffBlock("lib/d.dart", "{\"additions\":4}")
                            + fileDiffBlock("lib/d.dart", "{\"additions\":5}") + fileDiffBlock("lib/e.dart", good);
    const auto retriedItems = parse(retried, false);
    ASSERT_EQ(retriedItems.size(), 2);
    EXPECT_EQ(retriedItems[0].fileDiff()->path, QStringLiteral("lib/d.dart"));
    EXPECT_EQ(retriedItems[0].fileDiff()->additions, 4);
    EXPECT_EQ(retriedItems[1].fileDiff()->path, QStringLiteral("lib/e.dart"));

    // Counts, no preview lines and new content: identity digits 101.
    AiFileTextMap existing{{QStringLiteral("lib/n.dart"), QStringLiteral("new text")}};
    // The body gives the count as the string "3" and no content, so the new content is taken from
    // the map of existing texts under the same path.
    const auto filled = AiActivityHelper::parse(fileDiffBlock("lib/n.dart", "{\"additions\":\"3\"}"), existing, {},
                                                nullptr, false);
    ASSERT_EQ(filled.size(), 1);
    EXPECT_EQ(filled[0].fileDiff()->newContent, QStringLiteral("new text"));
    EXPECT_EQ(filled[0].sealId(), QStringLiteral("file:lib/n.dart:101"));
}

TEST(AiActivityHelperTest, FileDiffCacheHandsBackTheSameCard)
{
    AiFileDiffCache cache;
    const QString text = fileDiffBlock("lib/a.dart", "{\"additions\":1,\"newContent\":\"x\"}");
    const auto first = parse(text, false, &cache);
    // The text around the block has changed but the block has not, so the card must be found
    // again. Comparing the raw pointers proves that the same object is shared, which equal field
    // values would not.
    const auto second = parse(text + "\nmore prose", false, &cache);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].fileDiffShared().get(), second[0].fileDiffShared().get());
    EXPECT_EQ(cache.size(), 1);
    // An open block is read as streaming and never cached.
    const QString open = QStringLiteral("x\n```orvane-file path=\"lib/b.dart\"\n<!-- orvane-cursor-file-diff -->\n"
                                        "{\"additions\":2}");
    const auto streaming = parse(open, true, &cache);
    ASSERT_EQ(streaming.size(), 1);
    EXPECT_TRUE(streaming[0].fileDiff()->isStreaming);
    // Still one entry: a growing block differs at each parse, so caching its versions would fill
    // the cache with cards that are soon stale.
    EXPECT_EQ(cache.size(), 1);
}

TEST(AiActivityHelperTest, BlankAndPlainTextsGiveNothing)
{
    // The no-break space counts as blank too, so a text made up of it and ordinary white space
    // gives no items.
    EXPECT_TRUE(parse(QStringLiteral(" \n\u00a0"), true).isEmpty());
    // A "run:" line means nothing outside a command block; here it sits in an ordinary Dart fence
    // and has to be ignored, even while streaming.
    EXPECT_TRUE(parse(QStringLiteral("Just prose.\n```dart\nrun: x\n```"), true).isEmpty());
    // A tasks block is not an explore block.
    EXPECT_TRUE(parse(QStringLiteral("```orvane-activity\n<!-- orvane-cursor-tasks -->\ntask: [done] A\n```"), false)
                    .isEmpty());
}

} // namespace
