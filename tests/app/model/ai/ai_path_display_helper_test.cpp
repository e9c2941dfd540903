/*
 * Pins down how file paths are shortened for display: a single path, paths inside running text, a
 * project root, and a path that must be told apart from others. Most cases are tables of input and
 * expected text, with both slash styles, since results use forward slashes.
 */
#include "model/ai/ai_path_display_helper.h"

#include <gtest/gtest.h>

namespace {

TEST(AiPathDisplayHelperTest, ForChat)
{
    struct Row {
        const char16_t* path;
        const char16_t* shown;
    };
    // A path under a recognised project folder is shown relative to that project, at full depth.
    // Other absolute paths keep their last two segments, so .../src/deep/file.dart gives
    // deep/file.dart. Relative paths stay whole. "/projects/id/" has nothing after the id and
    // falls back to the two-segment rule.
    const Row rows[] = {
        {u"/Users/ann/Library/Application Support/app/projects/4f1c/lib/main.dart", u"lib/main.dart"},
        {u"/home/ann/.local/share/Orvane/Orvane Rezidez/projects/4f1c/lib/ui/a.dart", u"lib/ui/a.dart"},
        {u"/Users/ann/Documents/OrvaneBuilder/Shop/lib/a.dart", u"lib/a.dart"},
        {u"/home/ann/Documents/orvanebuilder/Shop/web/index.html", u"web/index.html"},
        {u"/home/ann/code/app/lib/src/deep/file.dart", u"deep/file.dart"},
        {u"/etc", u"etc"},
        {u"C:\\Users\\ann\\proj\\lib\\a.dart", u"lib/a.dart"},
        {u"\\\\server\\share\\x\\y.txt", u"x/y.txt"},
        {u"  lib\\widgets\\card.dart ", u"lib/widgets/card.dart"},
        {u"lib/projects/x/y.dart", u"y.dart"}, // the managed-folder pattern is not anchored
        {u"/projects/id/  ", u"projects/id"},
        {u"   ", u""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AiPathDisplayHelper::forChat(QString::fromUtf16(row.path)), QString::fromUtf16(row.shown))
            << QString::fromUtf16(row.path).toStdString();
}

TEST(AiPathDisplayHelperTest, AbsolutePathsAndPathKeys)
{
    EXPECT_TRUE(AiPathDisplayHelper::looksLikeAbsolutePath(u" /a"));
    EXPECT_TRUE(AiPathDisplayHelper::looksLikeAbsolutePath(u"c:\\x"));
    EXPECT_TRUE(AiPathDisplayHelper::looksLikeAbsolutePath(u"\\\\host\\x"));
    EXPECT_FALSE(AiPathDisplayHelper::looksLikeAbsolutePath(u"lib/a"));
    EXPECT_FALSE(AiPathDisplayHelper::looksLikeAbsolutePath(u"  "));
    // Keys are trimmed and case-folded, but must match as a whole: "paths" is refused although it
    // contains "path".
    EXPECT_TRUE(AiPathDisplayHelper::looksLikePathKey(u" File_Path "));
    EXPECT_TRUE(AiPathDisplayHelper::looksLikePathKey(u"targetDirectory"));
    EXPECT_FALSE(AiPathDisplayHelper::looksLikePathKey(u"paths"));
}

TEST(AiPathDisplayHelperTest, SanitizeTextShortensMachinePaths)
{
    struct Row {
        QString in;
        QString out;
    };
    // Paths under /Users and /home and those with a drive letter are shortened inside the text.
    // The /tmp path stays although it is absolute, and blank text comes back with its spaces.
    const Row rows[] = {
        {"Index failed: /Users/me/Library/Application Support/app/projects/p1/lib/main.dart (read)",
         "Index failed: lib/main.dart (read)"},
        {"see /home/me/src/tool/run.sh now", "see tool/run.sh now"},
        {"at /Users/me/documents/orvanebuilder/Shop/lib/a.dart", "at lib/a.dart"},
        {"C:\\Users\\me\\work\\app\\x.dart failed", "app/x.dart failed"},
        {"D:/work/app/y.dart", "app/y.dart"},
        {"relative lib/a.dart and /tmp/x/y.dart stay", "relative lib/a.dart and /tmp/x/y.dart stay"},
        {"  ", "  "},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AiPathDisplayHelper::sanitizeText(row.in), row.out) << row.in.toStdString();
    EXPECT_EQ(AiPathDisplayHelper::forProjectRoot(u" C:\\work\\shop\\ "), "shop");
    // The root has no last segment to show, so it stands for itself.
    EXPECT_EQ(AiPathDisplayHelper::forProjectRoot(u"/"), "/");
    EXPECT_EQ(AiPathDisplayHelper::forProjectRoot(u""), "");
}

TEST(AiPathDisplayHelperTest, UniqueAmongStartsDeeperAtRouteGroups)
{
    using H = AiPathDisplayHelper;
    EXPECT_EQ(H::uniqueAmong(u"app/(auth)/login/page.tsx", {"app/(shop)/login/page.tsx"}), "(auth)/login/page.tsx");
    EXPECT_EQ(H::uniqueAmong(u"app/(auth)/page.tsx", {}), "(auth)/page.tsx");
    // "()" is no route group.
    EXPECT_EQ(H::uniqueAmong(u"app/()/page.tsx", {}), "page.tsx");
    // The path's own entry in the list is no clash, or no depth could ever be unique. The blank
    // entry is skipped, and one more folder is enough to differ from lib/b.
    EXPECT_EQ(H::uniqueAmong(u"lib/a/main.dart", {"lib/b/main.dart", "  ", "lib/a/main.dart"}), "a/main.dart");
    EXPECT_EQ(H::uniqueAmong(u"lib/util.dart", {"lib/a/main.dart"}), "util.dart");
    // The other path ends in the same name, but there is no further segment to add, so the name
    // stays as it is.
    EXPECT_EQ(H::uniqueAmong(u"main.dart", {"lib/main.dart"}), "main.dart");
}

} // namespace
