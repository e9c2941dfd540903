/*
 * Checks, mostly through tables of input and expected output, how names and file types are derived
 * for a project. Typed text becomes a Dart package name, that name becomes the iOS and Android
 * identifiers, and a bundle id or a set of files can be turned back into a package name. The later
 * tests cover the catalogue of new file types, the file names it resolves, and the language or
 * syntax chosen from a path. The native identifiers also depend on the organisation prefix in the
 * shared AppSettings instance, which their test sets before calling the helpers.
 */
#include "services/project/scaffold/dart_package_name_helper.h"
#include "services/project/flutter_project_scaffold_helper.h"
#include "services/project/project_new_file_types_helper.h"
#include "services/project/project_workspace_helper.h"
#include "infra/settings/app_settings.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace DartPackageNameHelper;

TEST(DartPackageNameTest, SanitizeAndFromProjectName)
{
    struct Row {
        QString input;
        QString sanitized;
        QString fromProject;
    };
    // The two columns differ in how much they repair. sanitize lowercases, trims and merges
    // underscores, prefixes a leading digit and adds _app to reserved names, but leaves spaces and
    // signs: "2048 Game" gives "app_2048 game". fromProjectName also turns such runs into one
    // underscore, giving "app_2048_game". When nothing usable remains, as with "!!!", it falls
    // back to my_app.
    const Row rows[] = {
        {"", "my_app", "my_app"},
        {"   ", "my_app", "my_app"},
        {"flutter", "flutter_app", "flutter_app"},
        {"Flutter", "flutter_app", "flutter_app"},
        {"TEST", "test_app", "test_app"},
        {"2048 Game", "app_2048 game", "app_2048_game"},
        {"___", "my_app", "my_app"},
        {"my-app", "my-app", "my_app"},
        {"My  Cool -- App!", "my  cool -- app!", "my_cool_app"},
        {"a__b", "a_b", "a_b"},
        {"_x_", "x", "x"},
        {"!!!", "!!!", "my_app"},
        {"sky_engine", "sky_engine_app", "sky_engine_app"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input.toStdString());
        EXPECT_EQ(sanitize(row.input), row.sanitized);
        EXPECT_EQ(fromProjectName(row.input), row.fromProject);
    }
    // The second argument replaces my_app as the result for input with nothing in it.
    EXPECT_EQ(sanitize("", "fallback"), "fallback");
}

TEST(DartPackageNameTest, PubspecRepairKeepsCleanNames)
{
    const QString clean = "name: shop\n# comment\n";
    EXPECT_EQ(sanitizePubspecContent(clean, "other"), clean);
    EXPECT_FALSE(pubspecNameNeedsRename(clean));
    // A pubspec without a name line is left as it is; no name is added, not even the fallback
    // passed in.
    EXPECT_EQ(sanitizePubspecContent("description: x\n", "a"), "description: x\n");
    // Only the value of the name changes: the line before it and the trailing comment survive, and
    // the fallback is not needed because "Flutter" can be repaired.
    EXPECT_EQ(sanitizePubspecContent("version: 1\nname: Flutter # keep\n", "x"), "version: 1\nname: flutter_app # keep\n");
    EXPECT_TRUE(pubspecNameNeedsRename("name: MyApp\n"));
}

TEST(DartPackageNameTest, TypingFormatMapsTheCursor)
{
    struct Row {
        QString text;
        int cursor;
        QString formatted;
        int newCursor;
    };
    // Formatting while typing is gentler than sanitize: a trailing separator stays as an
    // underscore so the next word can follow, and "9lives" gets no prefix. The cursor moves with
    // the text before it: in "ab  cd" position 3 lies between the spaces, "ab " becomes "ab_", so
    // it stays at 3. Positions out of range are clamped, 99 to the length 3 and -4 to 0.
    const Row rows[] = {
        {"my ", 3, "my_", 3},
        {"my a", 4, "my_a", 4},
        {"  My--App", 9, "my_app", 6},
        {"ab  cd", 3, "ab_cd", 3},
        {"abc", 99, "abc", 3},
        {"abc", -4, "abc", 0},
        {"9lives", 1, "9lives", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        const auto [cursor, text] = formatTypedPackageName(row.cursor, row.text);
        EXPECT_EQ(text, row.formatted);
        EXPECT_EQ(cursor, row.newCursor);
    }
    // A selection from 0 to 3 comes back as a plain cursor at 3, so base and extent are equal.
    const auto value = DartPackageNameInputFormatter::formatEditUpdate({}, {"my ", 0, 3});
    EXPECT_EQ(value.text, "my_");
    EXPECT_EQ(value.selectionBase, 3);
    EXPECT_EQ(value.selectionExtent, 3);
}

TEST(DartPackageNameTest, NativeIdentifiers)
{
    // The id helpers take no prefix argument; the "com.example" in the results below comes from
    // this setting.
    AppSettings::instance().set(SettingKey::projectOrganisationPrefix, "com.example");
    EXPECT_EQ(bundleIdFromPackageName("my_cool_app"), "com.example.my.cool.app");
    EXPECT_EQ(androidApplicationIdFromPackageName("my_cool_app"), "com.example.my_cool_app");
    // Underscores split the name into bundle segments, and one that starts with a digit gets its
    // own prefix: app, 2048, game becomes app.app2048.game. The Android id keeps the underscores
    // instead.
    EXPECT_EQ(bundleIdFromPackageName("app_2048_game"), "com.example.app.app2048.game");
    EXPECT_EQ(bundleIdFromPackageName("___"), "com.example.my.app");
    EXPECT_EQ(androidApplicationIdFromPackageName("my-app"), "com.example.my_app");
    EXPECT_EQ(normalizeBundleSegment("9x"), "app9x");
    // A segment with nothing usable gives an empty string here, not a default name.
    EXPECT_EQ(normalizeBundleSegment("--"), "");

    // Hyphens, capitals and later digits are allowed; a single segment, an empty one or one
    // starting with a digit is not.
    EXPECT_TRUE(isValidIosBundleId("com.my-company.App1"));
    EXPECT_FALSE(isValidIosBundleId("single"));
    EXPECT_FALSE(isValidIosBundleId("com..app"));
    EXPECT_FALSE(isValidIosBundleId("com.1app"));
    // A hyphen is fine in a bundle id but never reaches the Dart package.
    EXPECT_EQ(packageNameFromBundleId("com.my-company.cool-shop"), "cool_shop");
    EXPECT_EQ(packageNameFromBundleId("com.acme.Flutter"), "flutter_app");
}

TEST(DartPackageNameTest, PackageNameFromFilesPrefersThePubspec)
{
    // The import comes first in the list on purpose: the pubspec wins by its kind, not its
    // position. Without it the import's package is used, and with neither the project name is
    // converted.
    const QList<std::pair<QString, QString>> files = {
        {"import 'package:other_pkg/x.dart';", "lib/main.dart"},
        {"name: shop_app\n", "pubspec.yaml"},
    };
    EXPECT_EQ(FlutterProjectScaffoldHelper::packageNameFromFiles(files, "Anything"), "shop_app");
    EXPECT_EQ(FlutterProjectScaffoldHelper::packageNameFromFiles({files.first()}, "Anything"), "other_pkg");
    EXPECT_EQ(FlutterProjectScaffoldHelper::packageNameFromFiles({{"x", "README.md"}}, "Big Shop"), "big_shop");
}

TEST(ProjectNewFileTypesTest, CatalogueAndFileNames)
{
    using namespace ProjectNewFileTypesHelper;
    const auto& all = types();
    // Pins the size and both ends of the catalogue, so adding or reordering types means updating
    // these numbers too.
    ASSERT_EQ(all.size(), 58);
    EXPECT_EQ(all.first().extension, QString(".arb"));
    EXPECT_TRUE(all.last().isCustom());
    EXPECT_EQ(defaultType().extension, QString(".dart"));
    EXPECT_EQ(all.first().id, "ProjectNewFileCategory.text:.arb");

    // Returns a reference into the catalogue and throws on an unknown id, so a misspelt row fails
    // instead of testing another type.
    const auto kind = [&](const QString& id) -> const ProjectNewFileType& {
        for (const ProjectNewFileType& type : all)
            if (type.id == id)
                return type;
        throw std::runtime_error("missing kind");
    };
    struct Row {
        const char* kind;
        QString typed;
        QString expected;
    };
    // Typed text is trimmed, and the extension is added unless it is already there in any case:
    // "notes.TXT" stays, while "data.json" becomes "data.json.yaml" since a different extension is
    // not replaced. Blank input takes the type's default name, a fixed name such as .gitignore
    // ignores what was typed, and a custom type adds nothing.
    const Row rows[] = {
        {"ProjectNewFileCategory.text:.dart", "", "home_view.dart"},
        {"ProjectNewFileCategory.text:.dart", "main", "main.dart"},
        {"ProjectNewFileCategory.text:.dart", " Main.DART ", "Main.DART"},
        {"ProjectNewFileCategory.text:.md", "", "README.md"},
        {"ProjectNewFileCategory.text:.env", "", ".env"},
        {"ProjectNewFileCategory.text:.txt", "notes.TXT", "notes.TXT"},
        {"ProjectNewFileCategory.text:.yaml", "data.json", "data.json.yaml"},
        {"ProjectNewFileCategory.image:.png", "", "untitled.png"},
        {"special:.gitignore", "ignored", ".gitignore"},
        {"custom", "  ", ""},
        {"custom", "Makefile", "Makefile"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(resolveFileName(row.typed, kind(row.kind)), row.expected);
    }
    EXPECT_FALSE(kind("special:.metadata").usesBaseName());
    EXPECT_FALSE(kind("custom").usesBaseName());
    EXPECT_TRUE(kind("ProjectNewFileCategory.audio:.mp3").usesBaseName());
    EXPECT_EQ(defaultContentForType(defaultType()), QString("// Generated by Orvane Rezidez\n\n"));
    EXPECT_FALSE(defaultContentForType(kind("ProjectNewFileCategory.text:.md")).has_value());
}

TEST(ProjectNewFileTypesTest, LanguagesAndSyntaxTests)
{
    struct Row {
        const char* path;
        const char* language;
    };
    // The extension is matched without regard to case, and unlisted ones such as css and htm fall
    // back to "text".
    for (const Row row : {Row{"App.TSX", "javascript"}, Row{"lib/Main.DART", "dart"}, Row{"Info.plist", "xml"},
                          Row{"Makefile", "text"}, Row{"a.mts", "typescript"}, Row{"b.cjs", "javascript"},
                          Row{"build.gradle", "kotlin"}, Row{"x.yml", "yaml"}, Row{"s.css", "text"},
                          Row{"p.htm", "text"}}) {
        EXPECT_EQ(ProjectWorkspaceHelper::languageForPath(row.path), row.language) << row.path;
    }
    using namespace ProjectNewFileTypesHelper;
    EXPECT_TRUE(isScriptSyntaxPath("a.mjs"));
    EXPECT_TRUE(isScriptSyntaxPath("b.tsx"));
    // A .tsx file counts as script but not as TypeScript syntax, which agrees with the
    // "javascript" it gets in the table above.
    EXPECT_FALSE(isTypeScriptSyntaxPath("b.tsx"));
    EXPECT_TRUE(isJsxSyntaxPath("C:\\x\\B.JSX"));
}
