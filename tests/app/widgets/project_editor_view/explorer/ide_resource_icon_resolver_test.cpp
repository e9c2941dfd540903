/*
 * Checks the tables that turn file and folder names into icon kinds, colours and badges, and the
 * sizes of lettered icons. The resolver is called through static functions that take plain names
 * and paths, so the rows need no files on disk and do not depend on each other. Where several
 * rules fit a name, the rows fix which one wins.
 */
#include "services/ide/ide_resource_icon_resolver.h"
#include "widgets/common/ide/ide_file_icon.h"

#include <gtest/gtest.h>

using K = IdeFileIconKind;

TEST(IdeResourceIconResolver, FileKindsIgnoreCaseAndTakeTheFirstMatchingRule)
{
    // Longer endings win over the plain extension: "scores.report.yaml" is a report,
    // "pubspec.yaml" is YAML. A name that is nothing but an extension, such as ".png", stays
    // generic, while ".gitignore" is matched as a whole.
    const std::pair<const char*, K> cases[] = {
        {"Main.DART", K::dart},           {"README.MD", K::markdown},     {"scores.report.yaml", K::report},
        {"traffic.analytics.yml", K::report}, {"pubspec.yaml", K::yaml},  {"a.json", K::json},
        {"index.HTM", K::html},           {"a.css", K::css},              {"build.gradle.kts", K::kotlin},
        {"App.swift", K::swift},          {"types.d.ts", K::typescript},  {"page.tsx", K::typescript},
        {"x.cjs", K::javascript},         {"chart.mmd", K::diagram},      {"flow.mermaid", K::diagram},
        {".gitignore", K::gitignore},     {"web.gitignore", K::gitignore}, {"photo.JPG", K::image},
        {"clip.mkv", K::video},           {"song.Opus", K::audio},        {"logo.svg", K::generic},
        {".png", K::generic},             {"Makefile", K::generic},       {"", K::generic},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(IdeResourceIconResolver::fileSpec(name, false).kind, kind) << name;
}

TEST(IdeResourceIconResolver, OnlyDartGitignoreAndGenericColoursFollowSelection)
{
    struct Case {
        const char* name;
        // The values are ARGB with alpha in the top byte: main.dart keeps its blue and only goes
        // from 0xFF to 0xE6, while notes.txt changes its colour as well.
        quint32 selected, unselected;
    };
    const Case cases[] = {
        {"main.dart", 0xFF4DA3FFu, 0xE64DA3FFu},
        {"notes.txt", 0xFFF26623u, 0xB8F2F2F2u},
        {".gitignore", 0xFFF2F2F2u, 0x99D5D2D0u},
        {"a.json", 0xFFB388FFu, 0xFFB388FFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IdeResourceIconResolver::fileSpec(c.name, true).color.argb(), c.selected) << c.name;
        EXPECT_EQ(IdeResourceIconResolver::fileSpec(c.name, false).color.argb(), c.unselected) << c.name;
    }
}

TEST(IdeResourceIconResolver, FolderColoursAndBadgesIncludingTheTestPathRule)
{
    using B = IdeFolderBadgeKind;
    struct Case {
        const char* name;
        const char* path;
        quint32 color;
        std::optional<B> badge;
    };
    // A test folder inside a package also marks the folders below it, and case does not matter.
    // "lib/tests" matches neither the name nor the path rule and keeps the default colour without
    // a badge.
    const Case cases[] = {
        {"Test", "Test", 0xFF7CB87Cu, B::test},
        {"core", "packages/core/test/unit", 0xFF7CB87Cu, B::test},
        {"test", "packages/core/test", 0xFF7CB87Cu, B::test},
        {"unit", "packages/core/TEST", 0xFF7CB87Cu, B::test},
        {"tests", "lib/tests", 0x99D5D2D0u, std::nullopt},
        {"firebase", "firebase", 0xFFFBB03Au, B::firebase},
        {".firebase", ".firebase", 0xFFFBB03Au, B::firebase},
        {".github", ".github", 0x99D5D2D0u, B::config},
        {"lib", "lib", 0xFF4DA3FFu, std::nullopt},
        {"Model", "lib/Model", 0xFFF26623u, std::nullopt},
        {"utils", "lib/utils", 0xCCD5D2D0u, std::nullopt},
        // A name rule wins over the path rule.
        {"widgets", "test/widgets", 0xFFF7951Fu, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto spec = IdeResourceIconResolver::folderSpec(c.name, c.path);
        EXPECT_EQ(spec.color.argb(), c.color) << c.path;
        EXPECT_EQ(spec.badge, c.badge) << c.path;
    }
    EXPECT_EQ(IdeResourceIconResolver::badgeCharacter(B::config), QString(QChar(0x2022)));
}

TEST(IdeIconPainting, LetteredGlyphFontSizes)
{
    EXPECT_EQ(IdeIconPainting::letteredLabel(K::typescript), "TS");
    // The size is a share of the icon size that depends on the kind: 13 × 0.38 = 4.94, 13 × 0.52 =
    // 6.76 and 10 × 0.42 = 4.2.
    EXPECT_NEAR(IdeIconPainting::letteredFontSize(K::typescript, 13), 4.94, 1e-9);
    EXPECT_NEAR(IdeIconPainting::letteredFontSize(K::yaml, 13), 6.76, 1e-9);
    EXPECT_NEAR(IdeIconPainting::letteredFontSize(K::html, 10), 4.2, 1e-9);
    EXPECT_TRUE(IdeIconPainting::letteredLabel(K::dart).isEmpty());
}
