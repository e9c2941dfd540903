/*
 * Checks how differently spelled paths are matched to the stored old text of a file, how paths are
 * collected from an agent's answer, and how several sets of old texts are merged. FileBaselines
 * maps a path to that text and is passed in and returned as a plain value, so the tests need no
 * files on disk.
 */
#include "services/ai/tools/ai_edit_baseline_paths.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {

using Paths = AiEditBaselinePaths;

TEST(EditBaselinePaths, LookupFindsOneFileUnderAnySpellingButNeverPicksAmongNamesakes)
{
    const FileBaselines one{{"lib/main.dart", "old main"}};
    const FileBaselines namesakes{{"lib/main.dart", "old main"}, {"test/main.dart", "old test"}};
    // Both keys mean one file once the leading slash is ignored, so a lookup may answer, and it
    // gives "first".
    const FileBaselines sameFileTwice{{"lib/main.dart", "first"}, {"/lib/main.dart", "second"}};
    struct Case {
        const char* name;
        FileBaselines map;
        QString path;
        std::optional<QString> expected;
    };
    // An exact key is tried first. Otherwise a second file of the same name blocks the answer:
    // "/Users/me/app/lib/main.dart" ends in "lib/main.dart", yet test/main.dart makes it
    // ambiguous.
    const Case cases[] = {
        {"exact key", one, "lib/main.dart", "old main"},
        {"backslashes", one, "lib\\main.dart", "old main"},
        {"absolute path", one, "/Users/me/app/lib/main.dart", "old main"},
        {"bare file name", one, "main.dart", "old main"},
        {"another file", one, "lib/app.dart", std::nullopt},
        {"namesakes are ambiguous", namesakes, "/Users/me/app/lib/main.dart", std::nullopt},
        {"an exact key still wins among namesakes", namesakes, "test/main.dart", "old test"},
        {"keys of one file are no ambiguity", sameFileTwice, "/x/lib/main.dart", "first"},
        {"empty map", {}, "lib/main.dart", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Paths::lookup(c.map, c.path), c.expected) << c.name;

    // Returns the catalog's own spelling, not the one asked for.
    EXPECT_EQ(Paths::catalogPath("/abs/lib/main.dart", {"lib/main.dart", "lib/app.dart"}), QString("lib/main.dart"));
    EXPECT_EQ(Paths::catalogPath("main.dart", {"lib/main.dart", "test/main.dart"}), std::nullopt);
}

TEST(EditBaselinePaths, PathsOfAnAnswerComeFromEditBlocksThenFencedFilesEachOnce)
{
    const QString answer = "```dart lib/a.dart\nx\n```\n"
                           "```orvane-write path=\"lib/b.dart\"\ny\n```\n"
                           "```css styles/site.css\nz\n```\n"
                           "```orvane-str-replace path=\"lib/a.dart\"\n```\n"
                           "explore: lib/c.dart\n  Read: lib/d.dart\n";
    // The edit blocks give b and a, then the fenced files add only site.css, because lib/a.dart is
    // already listed. The "explore:" and "Read:" lines count only for pathsReferencedInMessage,
    // which appends them.
    EXPECT_EQ(Paths::pathsInStreamResponse(answer), (QStringList{"lib/b.dart", "lib/a.dart", "styles/site.css"}));
    EXPECT_EQ(Paths::pathsReferencedInMessage(answer),
              (QStringList{"lib/b.dart", "lib/a.dart", "styles/site.css", "lib/c.dart", "lib/d.dart"}));
}

TEST(EditBaselinePaths, MergesAndTranscriptBaselinesKeepRealTextsOverEmptyOnesAndMarkers)
{
    // The assistant message's own texts win, but an empty one does not wipe
    // out the user message's text of the same file.
    const FileBaselines user{{"lib/a.dart", "user a"}, {"lib/b.dart", "user b"}};
    const FileBaselines own{{"lib/a.dart", ""}, {"lib/b.dart", "own b"}, {"lib/c.dart", ""}};
    EXPECT_EQ(Paths::mergeUserBaselines(user, own),
              (FileBaselines{{"lib/a.dart", "user a"}, {"lib/b.dart", "own b"}, {"lib/c.dart", ""}}));

    const QString marker = Paths::existenceMarker();
    // The first real text of a file stays, so "a" keeps "first a". An empty text or a marker gives
    // way to a later real one, as for "b" and "c", and a marker outlasts an empty text, as for
    // "d".
    const FileBaselines stored = Paths::storedChatBaselines({
        {{"a", "first a"}, {"b", ""}, {"c", marker}},
        {{"a", ""}, {"b", "later b"}, {"c", "real c"}, {"d", marker}},
        {{"a", marker}, {"d", ""}},
    });
    EXPECT_EQ(stored, (FileBaselines{{"a", "first a"}, {"b", "later b"}, {"c", "real c"}, {"d", marker}}));

    // The signature depends on which paths were applied, not on their order.
    EXPECT_EQ(Paths::appliedSignature({"a", "b"}), Paths::appliedSignature({"b", "a"}));
    EXPECT_NE(Paths::appliedSignature({"a", "b"}), Paths::appliedSignature({"a"}));
}

} // namespace
