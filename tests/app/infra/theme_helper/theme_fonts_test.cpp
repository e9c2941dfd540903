/*
 * Follows a font from its weight to a usable face: a weight gives a file name, the name is looked
 * up in a list of folders, and loading sorts the paths by outcome. ThemeHelper's preload is then
 * checked on top of that, up to the QFont built from the theme. The font database belongs to the
 * whole process, so faces added by one test are still there for later tests in the same run. The
 * tests that load fonts need Inter installed on the machine.
 */
#include "infra/theme_helper/theme_fonts.h"
#include "infra/theme_helper/theme_helper.h"

#include "support/coro_test.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ThemeFonts, InterFileNamesByWeight)
{
    const QList<QPair<int, QString>> rows = {{100, QStringLiteral("Inter-Thin.otf")},
                                             {400, QStringLiteral("Inter-Regular.otf")},
                                             {500, QStringLiteral("Inter-Medium.otf")},
                                             {600, QStringLiteral("Inter-SemiBold.otf")},
                                             {700, QStringLiteral("Inter-Bold.otf")},
                                             {900, QStringLiteral("Inter-Black.otf")}};
    for (const auto& [weight, name] : rows)
        EXPECT_EQ(ThemeFonts::interFileName(weight), name) << weight;
}

TEST(ThemeFonts, LoadsWhatItFindsAndReportsTheRest)
{
    const QString inter = ThemeFonts::locate(ThemeFonts::interFileName(600), ThemeFonts::defaultSearchDirs());
    // Stops the test here, since the expectations below need a real font file and would otherwise
    // fail in a confusing way.
    ASSERT_TRUE(QFileInfo(inter).isFile()) << "fonts-inter is installed by scripts/install-deps";

    QTemporaryDir dir;
    // The name is that of a genuine font file, so the rejection has to come from the content.
    const QString notAFont = dir.filePath(QStringLiteral("Inter-Bold.otf"));
    QFile file(notAFont);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a font");
    // QFile buffers its writes; closing puts the bytes on disk before the loader looks at them.
    file.close();
    // Only the path is made up; no file is created there.
    const QString missing = dir.filePath(QStringLiteral("Inter-Black.otf"));

    // One good, one broken and one absent file go in together: a bad path must not keep the others
    // from loading, and each ends up in its own list.
    const FontLoadResult result = runTask(ThemeFonts::load({inter, notAFont, missing}));
    EXPECT_EQ(result.loadedFiles, QStringList{inter});
    EXPECT_EQ(result.rejectedFiles, QStringList{notAFont});
    EXPECT_EQ(result.missingFiles, QStringList{missing});
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Inter")));
    // A file on disk is checked, not copied into the heap: it is added by its path.
    const QList<FontFileData> checked = ThemeFonts::read({inter}).result();
    // Asserted because first() may not be called on an empty list.
    ASSERT_EQ(checked.size(), 1);
    EXPECT_TRUE(checked.first().readable);
    EXPECT_TRUE(checked.first().data.isEmpty());

    // A second load of the same file counts it as loaded without adding it again.
    const FontLoadResult again = runTask(ThemeFonts::load({inter}));
    EXPECT_EQ(again.loadedFiles, QStringList{inter});
    // An empty family list therefore does not mean failure; loadedFiles is what tells.
    EXPECT_TRUE(again.families.isEmpty());
}

TEST(ThemeFonts, FilesForLocatesInterAndTheEmojiFontOrNamesTheFirstFolder)
{
    QTemporaryDir empty;
    // Nothing can be found in an empty folder, so the paths point into it anyway and a later load
    // can report them as missing. The emoji font comes after the weights.
    const QStringList files = ThemeFonts::filesFor({400, 600}, {empty.path()});
    EXPECT_EQ(files, QStringList({empty.filePath(QStringLiteral("Inter-Regular.otf")),
                                  empty.filePath(QStringLiteral("Inter-SemiBold.otf")),
                                  empty.filePath(QStringLiteral("NotoColorEmoji.ttf"))}));
}

// The file of a face the font database offers already is left out.
TEST(ThemeFonts, FilesForLeavesOutTheFacesTheDatabaseOffers)
{
    QTemporaryDir dir;
    const auto in = [&dir](const char* name) { return dir.filePath(QLatin1String(name)); };
    // Offered weights come first, then whether an emoji font is offered. In the second row 400
    // drops the Regular file, while 700 changes nothing because it was not asked for.
    const QList<QPair<ThemeFonts::OfferedFaces, QStringList>> rows = {
        {{{}, false}, {in("Inter-Regular.otf"), in("Inter-SemiBold.otf"), in("NotoColorEmoji.ttf")}},
        {{{400, 700}, false}, {in("Inter-SemiBold.otf"), in("NotoColorEmoji.ttf")}},
        {{{400, 600}, true}, {}},
    };
    for (const auto& [offered, files] : rows)
        EXPECT_EQ(ThemeFonts::filesFor({400, 600}, offered, {dir.path()}), files) << files.join(u' ').toStdString();

    // Once the files are in the database, it offers their faces.
    const QString inter = ThemeFonts::locate(ThemeFonts::interFileName(600), ThemeFonts::defaultSearchDirs());
    runTask(ThemeFonts::load({inter}));
    // Checks one weight rather than the whole set, which depends on the fonts installed on the
    // machine.
    EXPECT_TRUE(ThemeFonts::offeredFaces().interWeights.contains(600));
}

TEST(ThemeHelperFonts, PreloadCompletesForEveryCallerAndBuildsTheTheme)
{
    ThemeHelper& helper = ThemeHelper::instance();
    auto first = helper.preloadFonts();
    // Requested before the first task has been run to its end, so a second caller must be
    // completed as well, not just the one that came first.
    auto second = helper.preloadFonts();
    runTask(std::move(first));
    runTask(std::move(second));
    runTask(helper.preloadFonts()); // after the load, at once
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Inter")));
    const QFont font = ThemeHelper::font(helper.darkTheme().textTheme.style(TextRole::LabelLarge));
    // The first family is the preferred one, those after it are fallbacks; value(0) gives an empty
    // string if there is none.
    EXPECT_EQ(font.families().value(0), QStringLiteral("Inter"));
    EXPECT_EQ(font.pixelSize(), 14);
    EXPECT_EQ(font.weight(), QFont::Medium);
}

} // namespace
