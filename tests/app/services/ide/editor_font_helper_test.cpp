#include "services/ide/editor_font_helper.h"

#include "support/qt_printers.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The faces the platform's fonts offer already are not added again.
TEST(EditorFontHelper, LeavesOutTheFacesThePlatformOffers)
{
    const QStringList all = EditorFontHelper::fontFiles();
    ASSERT_EQ(all.size(), 8);
    const QStringList some = EditorFontHelper::fontFiles({{400, false}, {700, true}});
    EXPECT_EQ(some.size(), 6);
    for (const QString& file : some) {
        EXPECT_FALSE(file.endsWith(u"/JetBrainsMono-Regular.ttf")) << file.toStdString();
        EXPECT_FALSE(file.endsWith(u"/JetBrainsMono-BoldItalic.ttf")) << file.toStdString();
    }
    EXPECT_TRUE(some.contains(all.at(1))); // the regular italic stays

    // Where the package is installed, fontconfig offers all eight faces.
    if (!QFileInfo(all.first()).isFile())
        GTEST_SKIP() << "the editor font package is not installed";
    EXPECT_EQ(EditorFontHelper::fontFiles(EditorFontHelper::offeredFaces()), QStringList());
}

} // namespace
