/*
 * Checks how tool calls become file-change cards and how a list of such cards is thinned to one
 * per file. A call's arguments, result and status yield cards; a richness score then ranks cards
 * for the same file, and the richer one is kept or merged with the poorer. Paths are first reduced
 * to a common project-relative form, because cards for one file may name it differently. The
 * indexes expected here count positions in the whole activity list, status items included.
 */
#include "services/ai/tools/ai_cursor_file_diff_helper.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Helper = AiCursorFileDiffHelper;

TEST(AiCursorFileDiffMergeTest, CardsFromToolCalls)
{
    // A running write with content: a streaming new-file card with a 6-line
    // preview and the rest counted as remaining.
    const QVariantMap writeArgs{{"path", "lib/new.dart"}, {"contents", "1\n2\n3\n4\n5\n6\n7\n8"}};
    const auto written = Helper::activitiesFromToolCall(writeArgs, {}, {}, "Write", " running ");
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].isStreaming);
    EXPECT_TRUE(written[0].isNewFile);
    EXPECT_EQ(written[0].previewLines.size(), 6);
    EXPECT_EQ(written[0].remainingLineCount, 2);
    EXPECT_EQ(written[0].additions, 8);

    // A finished edit with counts only keeps them and has no preview.
    const QVariantMap counts{{"status", "success"}, {"value", QVariantMap{{"linesAdded", 3}, {"linesRemoved", 1}}}};
    // The counts sit one level down, under "value". With no text to compare, there is nothing to
    // build preview lines from.
    const auto edited = Helper::activitiesFromToolCall(QVariantMap{{"path", "lib/a.dart"}}, {}, counts, "edit",
                                                       "completed");
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(std::pair(edited[0].additions, edited[0].deletions), std::pair(3, 1));
    EXPECT_TRUE(edited[0].previewLines.isEmpty());
    EXPECT_FALSE(edited[0].isNewFile);

    // An error result with a diff text is still read; the baseline is the old content.
    const QString result = "{\"status\":\"error\",\"path\":\"lib/b.dart\",\"diffString\":\"@@ -1 +1 @@\\n-x\\n+y\"}";
    // The arguments may also arrive as JSON text. The path has a leading slash and the baseline
    // key has none, so the old content is found only because the path is normalised before the
    // lookup.
    const auto diffed = Helper::activitiesFromToolCall(QString("{\"file_path\":\"/lib/b.dart\"}"),
                                                       {{"lib/b.dart", "x\n"}}, result, "search_replace", "failed");
    ASSERT_EQ(diffed.size(), 1);
    EXPECT_EQ(diffed[0].previewLines.size(), 2);
    EXPECT_EQ(std::pair(diffed[0].additions, diffed[0].deletions), std::pair(1, 1));
    EXPECT_EQ(diffed[0].oldContent, "x\n");
    EXPECT_EQ(diffed[0].hunkCount, 1);

    // Nothing known and not finished: no card; not an edit tool: no card.
    EXPECT_TRUE(Helper::activitiesFromToolCall(QVariantMap{{"path", "lib/a.dart"}}, {}, {}, "edit", "failed").isEmpty());
    // These are the arguments that gave a card above; only the tool name differs.
    EXPECT_TRUE(Helper::activitiesFromToolCall(writeArgs, {}, {}, "read", "running").isEmpty());
}

// The preview length is independent of the additions, so a test can vary one part of the score
// alone.
AiFileDiffActivity previewCard(const QString& path, int additions, int previewLines = 0)
{
    AiFileDiffActivity c;
    c.path = path;
    c.additions = additions;
    for (int i = 0; i < previewLines; ++i)
        c.previewLines.append({AiDiffLineType::add, "l", std::nullopt, i + 1});
    return c;
}

// The status item takes index 0, so the first card is at index 1 in all the expectations below.
QList<AiActivityItem> itemsOf(const QList<AiFileDiffActivity>& cards)
{
    QList<AiActivityItem> items{AiActivityItem::fromStatus(AiStatusActivity{"Working", true, false})};
    for (const AiFileDiffActivity& c : cards)
        items.append(AiActivityItem::fromFileDiff(std::make_shared<const AiFileDiffActivity>(c)));
    return items;
}

TEST(AiCursorFileDiffMergeTest, RichnessAndPreferRicher)
{
    AiFileDiffActivity rich = previewCard("lib/a.dart", 2, 4);
    rich.deletions = 1;
    rich.diffString = "@@ -1 +1 @@";
    rich.newContent = "text";
    rich.oldContent = "old";
    // Three changed lines give 300 and four preview lines give 40; the remaining 70 come from the
    // texts set on the card. The created card below gets 100 for its one line and 5 for being new.
    EXPECT_EQ(Helper::cardRichness(rich), 300 + 40 + 50 + 20);
    AiFileDiffActivity created = previewCard("lib/n.dart", 1);
    created.isNewFile = true;
    EXPECT_EQ(Helper::cardRichness(created), 105);

    AiFileDiffActivity poor = previewCard("lib/a.dart", 0);
    poor.isStreaming = true;
    poor.newContent = "fresh\n";
    poor.hunkCount = 4;
    // The richer card is finished, so the merged one is too, even though the poorer card was
    // streaming. Its texts are kept, and only its unset hunk count is filled in.
    const AiFileDiffActivity kept = Helper::preferRicher(rich, poor);
    EXPECT_EQ(kept.additions, 2);
    EXPECT_EQ(kept.previewLines.size(), 4);
    EXPECT_EQ(kept.newContent, "text");
    EXPECT_EQ(kept.hunkCount, 4); // filled from the poorer card
    EXPECT_FALSE(kept.isStreaming);
    // With the arguments swapped the richer card's hunk count of 0 stands, so the order of the two
    // cards matters.
    EXPECT_EQ(Helper::preferRicher(poor, rich).hunkCount, 0);
}

TEST(AiCursorFileDiffMergeTest, DedupeKeepsTheRichestCardPerFile)
{
    // Equal richness: the longer normalised path wins.
    const auto items = itemsOf({previewCard("/Users/x/projects/p1/lib/main.dart", 1), previewCard("lib/main.dart", 1)});
    EXPECT_EQ(Helper::fileDiffDedupeKeepIndexes(items, std::nullopt), QList<int>{1});
    // 100, 300, 300: the first of the richest.
    EXPECT_EQ(Helper::fileDiffDedupeKeepIndexes(itemsOf({previewCard("a/b.dart", 1), previewCard("a/b.dart", 3), previewCard("a/b.dart", 3),
                                                         previewCard("lib/other.dart", 1)}),
                                                std::nullopt),
              (QList<int>{2, 4}));
    // A bare name joins its one match, but never two different files.
    EXPECT_EQ(Helper::fileDiffDedupeKeepIndexes(itemsOf({previewCard("a.dart", 1), previewCard("lib/a.dart", 2)}), std::nullopt),
              QList<int>{2});
    // The bare name could mean either file, so all three cards stay, even though the bare one
    // scores highest with its 5 additions.
    EXPECT_EQ(Helper::fileDiffDedupeKeepIndexes(
                  itemsOf({previewCard("lib/a.dart", 1), previewCard("a.dart", 5), previewCard("test/a.dart", 1)}), std::nullopt),
              (QList<int>{1, 2, 3}));

    // A finished empty card is dropped, a streaming one stays.
    AiFileDiffActivity streaming = previewCard("lib/s.dart", 0);
    streaming.isStreaming = true;
    // The card for lib/e.dart is finished and empty, so it goes. The two cards for lib/s.dart
    // become one, the streaming one, which leaves the status item and a single card.
    const QList<AiActivityItem> deduped =
        Helper::dedupeFileDiffActivityItems(itemsOf({previewCard("lib/e.dart", 0), streaming, previewCard("lib/s.dart", 0)}));
    ASSERT_EQ(deduped.size(), 2);
    EXPECT_EQ(deduped[0].kind(), AiActivityKind::status);
    EXPECT_TRUE(deduped[1].fileDiff()->isStreaming);
    const auto plain = itemsOf({previewCard("lib/a.dart", 1)});
    EXPECT_EQ(Helper::withoutEmptyFileDiffStubs(plain), plain);
}

TEST(AiCursorFileDiffMergeTest, WorkspacePaths)
{
    // A trailing slash on the root makes no difference, and a path equal to the root gives an
    // empty text.
    EXPECT_EQ(Helper::resolveWorkspaceRelativePath("/work/app/lib/a.dart", "/work/app/"), "lib/a.dart");
    EXPECT_EQ(Helper::resolveWorkspaceRelativePath("/work/app", "/work/app"), "");
    // The file is not under the given root, so the result starts at the src folder found inside
    // the path. The next two cases do the same without a root, for lib and web, the latter with
    // backslashes.
    EXPECT_EQ(Helper::resolveWorkspaceRelativePath("/home/u/code/x/src/y.ts", "/other"), "src/y.ts");
    EXPECT_EQ(Helper::resolveWorkspaceRelativePath("/data/projects/p1/lib/a.dart", ""), "lib/a.dart");
    EXPECT_EQ(Helper::resolveWorkspaceRelativePath("C:\\Docs\\orvanebuilder\\Shop\\web\\i.html", ""), "web/i.html");
    // With no such folder in the path, the whole path is kept, minus the leading and the doubled
    // slash.
    EXPECT_EQ(Helper::resolveWorkspaceRelativePath("/tmp//x.txt", ""), "tmp/x.txt");
    EXPECT_EQ(Helper::resolveWorkspaceRelativePath("  ", "/r"), "");
    EXPECT_EQ(Helper::normalizeActivityPath(" \\lib\\\\a.dart", std::nullopt), "lib/a.dart");
    // Spaces around the root are trimmed before it is compared with the path.
    EXPECT_EQ(Helper::normalizeActivityPath("/r/lib/a.dart", QString(" /r ")), "lib/a.dart");
}

} // namespace
