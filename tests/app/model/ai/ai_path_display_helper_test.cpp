#include "model/ai/ai_path_display_helper.h"

#include <gtest/gtest.h>

namespace {

TEST(AiPathDisplayHelperTest, ForChat)
{
    struct Row {
        const char16_t* path;
        const char16_t* shown;
    };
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
    EXPECT_TRUE(AiPathDisplayHelper::looksLikePathKey(u" File_Path "));
    EXPECT_TRUE(AiPathDisplayHelper::looksLikePathKey(u"targetDirectory"));
    EXPECT_FALSE(AiPathDisplayHelper::looksLikePathKey(u"paths"));
}

} // namespace
