// The stack helpers the agent's prompts and checks consult: the path rules of
// each stack, the project README (written only over stock text), the
// verification command and the wording of verify steps.

#include "infra/file_system/file_system_exception.h"
#include "services/project/ai_analyzer_helper.h"
#include "services/ai/context/ai_project_stack_helper.h"
#include "services/ai/display/ai_todo_verify_label_helper.h"
#include "services/ai/core/ai_tool_result.h"
#include "services/project/ai_project_readme_helper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Opening for writing truncates, so an existing file is replaced. The ASSERT returns from this
// helper alone: a failed open is recorded as a failure, but the calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // QFile does not create folders, so the parent must exist before the open; the project folders
    // in the tests below come into being this way.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that is missing or cannot be opened reads as a null string, which compares equal to an
// empty one. Checks against non-empty text therefore also prove that the file is there.
QString readStackFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(ProjectStack, PathsAllowedPerStack)
{
    struct Row {
        const char* path;
        bool flutter;
        bool web;
    };
    // Folder, extension and file name all count. For the web, lib/motion.ts passes and
    // lib/main.dart does not, src/app.js passes and src/App.vue does not, and vite.config.ts is
    // refused although next-env.d.ts is allowed. Surrounding spaces, backslashes and the case of
    // the extension make no difference, and a blank path is refused for both stacks.
    const QList<Row> rows{
        {"lib/main.dart", true, false},
        {"assets/logo.png", true, true},
        {"functions/index.js", true, true},
        {"pubspec.yaml", true, false},
        {"src/app.js", false, true},
        {"src/styles.CSS", false, true},
        {"index.html", false, true},
        {"README.md", false, false},
        {"app/page.tsx", false, true},
        {"public/robots.txt", false, true},
        {"styles.css", false, true},
        {"  app\\layout.tsx ", false, true},
        // Web projects keep their motion pack and shared TypeScript in lib/.
        {"lib/motion.ts", true, true},
        {"vite.config.ts", false, false},
        {"src/App.vue", false, false},
        {"components/Widget.svelte", false, false},
        {"config/webpack.config.js", false, false},
        {"Dockerfile", false, false},
        {"ios/Runner/Info.plist", true, false},
        {"next-env.d.ts", false, true},
        {"", false, false},
        {"   ", false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AiProjectStackHelper::isPathAllowedForStack(row.path, "flutter_app"), row.flutter) << row.path;
        EXPECT_EQ(AiProjectStackHelper::isPathAllowedForStack(row.path, "web_basic"), row.web) << row.path;
    }
    EXPECT_TRUE(AiProjectStackHelper::isPathAllowedForStack("lib/main.dart", "")) << "an empty type is Flutter";
    EXPECT_TRUE(AiProjectStackHelper::isWebStack("web_scroll"));
    // A type that no stack knows falls to Flutter, as the empty one does.
    EXPECT_TRUE(AiProjectStackHelper::isFlutterStack("nonsense"));
}

TEST(ProjectReadme, PathTestAndScaffoldPerStack)
{
    for (const char* path : {"README.md", "readme.MD", "  README.md \t"})
        EXPECT_TRUE(AiProjectReadmeHelper::isProjectReadmePath(path)) << path;
    // The README has to sit at the project root with the .md extension; case and outer white space
    // are forgiven above, a folder in front is not.
    for (const char* path : {"docs/README.md", "README.markdown", ""})
        EXPECT_FALSE(AiProjectReadmeHelper::isProjectReadmePath(path)) << path;

    // Name and package are both padded with spaces to show that each is trimmed before it goes
    // into the text.
    const QString flutter = AiProjectReadmeHelper::scaffoldContent("  Tide  ", "flutter_game", QString(" tide_app "));
    EXPECT_TRUE(flutter.startsWith("# Tide\n\nA Flutter game built with Orvane Rezidez.\n\n## Overview\n\n"));
    EXPECT_TRUE(flutter.contains(QString::fromUtf8("- Flutter (Dart) — package `tide_app`\n- Firebase")));
    EXPECT_TRUE(flutter.contains("```bash\nflutter pub get\nflutter run\n```"));
    EXPECT_TRUE(flutter.contains("  controller/  # ChangeNotifier + Riverpod providers\n"));
    // "  controller/" takes 13 characters and two spaces, "test/" takes 5 and ten spaces, so both
    // notes start after 15 characters.
    EXPECT_TRUE(flutter.contains("test/          # Widget & unit tests\n")) << "the notes in one column";
    EXPECT_TRUE(flutter.contains("| `dart analyze` | Static analysis |"));
    EXPECT_TRUE(flutter.endsWith("---\n\n_This README is maintained automatically as the project evolves._\n"));
    // Without a package argument the package note is left out altogether, and an empty name
    // becomes the title "Project".
    EXPECT_FALSE(AiProjectReadmeHelper::scaffoldContent("", "flutter_app").contains("package `"));
    EXPECT_TRUE(AiProjectReadmeHelper::scaffoldContent("", "flutter_app").startsWith("# Project\n\nA Flutter app built"));

    // The last field is a text that the README must contain; web_scroll is the row that expects a
    // different one from the other two.
    struct Row {
        const char* type;
        const char* tagline;
        const char* gsap;
    };
    for (const Row& row : {Row{"web_scroll", "A cinematic scroll-world website", "scrub-engine.js"},
                           Row{"web_basic", "A marketing website", "`lib/motion.ts`"},
                           Row{"web_premium", "A premium marketing website", "`lib/motion.ts`"}}) {
        const QString web = AiProjectReadmeHelper::scaffoldContent("Site", row.type);
        EXPECT_TRUE(web.contains(QString(row.tagline) + " built with Orvane Rezidez.")) << row.type;
        EXPECT_TRUE(web.contains(row.gsap)) << row.type;
        EXPECT_TRUE(web.contains("Production build:\n\n```bash\nnpm run build\n```")) << row.type;
        EXPECT_TRUE(web.contains("lib/         # Motion + shared TS utilities\n")) << row.type;
    }
    EXPECT_TRUE(AiProjectReadmeHelper::systemPromptSection(true).contains("`npm run dev` / `npm run build`"));
    EXPECT_TRUE(AiProjectReadmeHelper::systemPromptSection(false).contains("`flutter pub get` / `flutter run` / `dart analyze`"));
}

TEST(ProjectReadme, WrittenOnlyWhereMissingOrStock)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString readme = dir.filePath("README.md");
    // A root of nothing but spaces gives false and no exception, unlike the root that is a file at
    // the end of this test.
    EXPECT_FALSE(AiProjectReadmeHelper::ensureOnDisk("app", "App", "  ", "flutter_app"));

    struct Row {
        const char* existing; // nullptr: no file
        bool replaced;
    };
    // White space alone counts as missing. The stock sentence or the Flutter docs link marks a
    // README as replaceable, while text with neither is kept as the user's own.
    for (const Row& row : {Row{nullptr, true}, Row{"  \n", true}, Row{"# app\n\nA new Flutter project.\n", true},
                           Row{"See https://flutter.dev/docs/get-started/codelab", true},
                           Row{"# My shop\n\nNotes the user wrote.\n", false}}) {
        // The row before leaves its README behind, so it has to go first; otherwise the row
        // without a file would not start from a missing one.
        QFile::remove(readme);
        if (row.existing)
            writeFile(readme, row.existing);
        EXPECT_EQ(AiProjectReadmeHelper::ensureOnDisk("shop", "Shop", dir.path(), "flutter_app"), row.replaced)
            << (row.existing ? row.existing : "(none)");
        // A replaced README must equal a fresh scaffold, with the first argument "shop" as its
        // package; a kept one must still hold its old text.
        EXPECT_EQ(readStackFile(readme), row.replaced ? AiProjectReadmeHelper::scaffoldContent("Shop", "flutter_app", QString("shop"))
                                                 : QString(row.existing));
    }

    // A missing project folder is made. A README that cannot be read stays; a
    // root that is a file fails loudly and stays as it was.
    const QString nested = dir.filePath("new/project");
    // The root is passed with backslashes and read back with forward slashes, so this passes only
    // if the separators are converted before the folders are made.
    EXPECT_TRUE(AiProjectReadmeHelper::ensureOnDisk("", "Site", QString(nested).replace('/', '\\'), "web_basic"));
    EXPECT_TRUE(readStackFile(nested + "/README.md").startsWith("# Site\n\nA marketing website"));
    const QString odd = dir.filePath("odd");
    // A folder named README.md stands for something that exists but cannot be read as text: the
    // result is false and the folder remains.
    QDir().mkpath(odd + "/README.md");
    EXPECT_FALSE(AiProjectReadmeHelper::ensureOnDisk("", "Site", odd, "web_basic"));
    EXPECT_TRUE(QFileInfo(odd + "/README.md").isDir());
    const QString plain = dir.filePath("plain");
    writeFile(plain, "not a folder");
    EXPECT_THROW(AiProjectReadmeHelper::ensureOnDisk("", "Site", plain, "web_basic"), FileSystemException);
    EXPECT_EQ(readStackFile(plain), "not a folder");
}

TEST(Verification, CommandByTypeAndProjectRoot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString next = dir.filePath("next");
    writeFile(next + "/package.json", R"({"dependencies": {"next": "15.0.0"}})");
    const QString staticSite = dir.filePath("static");
    writeFile(staticSite + "/index.html", "<html></html>");
    const QString flutter = dir.filePath("flutter");
    writeFile(flutter + "/pubspec.yaml", "name: app\n");
    // Both markers are put in one root on purpose, so that the check with an empty type shows
    // which of them decides.
    writeFile(flutter + "/index.html", "<html></html>");

    using AiAnalyzerHelper::verifyCommandFor;
    EXPECT_EQ(verifyCommandFor(QString("flutter_app")), "dart analyze");
    EXPECT_EQ(verifyCommandFor(QString("web_basic")), "web check");
    EXPECT_EQ(verifyCommandFor(QString("web_premium"), false, next), "web check + tsc");
    // The second argument swaps the type check for a full build. It matters for the root whose
    // package.json depends on next; the static site below gets plain "web check" even with true.
    EXPECT_EQ(verifyCommandFor(QString("web_premium"), true, next), "web check + next build");
    EXPECT_EQ(verifyCommandFor(QString("web_scroll"), true, staticSite), "web check");
    EXPECT_EQ(verifyCommandFor(QString(""), false, staticSite), "web check") << "web by what the root holds";
    EXPECT_EQ(verifyCommandFor(QString(""), false, flutter), "dart analyze") << "pubspec.yaml wins";
    // With neither a type nor a usable root there is nothing to go by, and the Flutter command is
    // the default.
    EXPECT_EQ(verifyCommandFor(std::nullopt, false, QString("  ")), "dart analyze");
    EXPECT_TRUE(AiAnalyzerHelper::isWebProject(QString("web_basic")));
    EXPECT_FALSE(AiAnalyzerHelper::isWebProject(std::nullopt));

    // The output holds just spaces, a tab and line breaks, which does not count as output.
    AiToolResult result{"shell:ls", AiToolKind::shell, true, "ls", " \n\t\n ", std::nullopt, 0};
    EXPECT_FALSE(result.hasOutput());
    result.output = "a.txt\n";
    EXPECT_TRUE(result.hasOutput());
}

TEST(Verification, LabelsNameTheStacksCheck)
{
    struct Row {
        const char* type;
        QString label;
        QString expected;
    };
    const QString dash = QString::fromUtf8("\u2014");
    // Where a label names both checks, the pair folds into the one for the stack. The "match
    // project stack" tail goes together with its dash. The flutter analyze / flutter test pair is
    // reworded after "Verify:" but kept after "Run". Tidying drops empty parentheses and spaces
    // before punctuation, yet a label of nothing but spaces comes back unchanged.
    const QList<Row> rows{
        {"flutter_app", "Verify (web check or dart analyze)", "Verify (dart analyze)"},
        {"flutter_app", "Verify (dart analyze or web check)", "Verify (dart analyze)"},
        {"web_basic", "Verify (web check or dart analyze)", "Verify (web check)"},
        {"web_basic", "Verify: flutter analyze / flutter test " + dash + " match project stack", "Verify: web check"},
        {"web_basic", "Run flutter analyze / flutter test " + dash + " match project stack",
         "Run flutter analyze / flutter test"},
        {"web_premium", "Verify with dart analyze or web check", "Verify with web check"},
        {"flutter_app", "Verify changes (web check)", "Verify changes (dart analyze)"},
        // The words are found in any case, also in labels beyond ASCII; a
        // label met again under another stack is reworded for that one.
        {"flutter_app", "VERIFY changes (Web Check)", "VERIFY changes (dart analyze)"},
        {"flutter_app", QString::fromUtf8("V\u00e9rifier: web check"), QString::fromUtf8("V\u00e9rifier: dart analyze")},
        {"web_basic", "Verify changes (web check)", "Verify changes (web check)"},
        {"web_basic", "Then run dArT aNaLyZe", "Then run web check"},
        {"flutter_app", "Verify (web check) " + QString(600, u'x'), "Verify (dart analyze) " + QString(600, u'x')},
        {"", "Verify  -  match project stack", "Verify"},
        {"web_basic", "  Read  lib/a.dart , then  app/page.tsx .  ", "Read lib/a.dart, then app/page.tsx."},
        {"web_basic", "Update ( ) page", "Update page"},
        {"web_basic", "   ", "   "},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AiTodoVerifyLabelHelper::normalize(row.label, QString(row.type)), row.expected)
            << row.type << " " << row.label.toStdString();
}

// The one-pass reading of ASCII labels against the separate passes, on labels
// built from the pieces each rule reacts to: spaces before punctuation and at
// the ends, other white space, parentheses, the verification words split or
// in any case, and a character beyond ASCII before or after them, with runs
// of the characters it passes over between them.
TEST(Verification, OnePassLabelsMatchThePasses)
{
    // The three runs at the end are 16, 15 and 7 characters long. The first keeps what follows at
    // the same place within a step of eight, and the other two move it by one.
    const QStringList pieces{"Verify", "vERIFY", "verif", "web check", "web  check", "Dart Analyze", "dart",
                             "match project stack", "match", "(", ")", "( )", " ", "  ", ",", " ,", " .", ".",
                             "\t", "\n", "\x01", "x", "m", "W", "lib/a.dart", QString::fromUtf8("\u00e9"),
                             QString::fromUtf8("\u2014"), QString::fromUtf8("\u00a0"), "-",
                             // Runs the reading passes over eight places at a time,
                             // shifting the others across the steps.
                             "Read lib/part_12", "abcefghijklnopq", "xxxxxxx"};
    // No stack at all is a case of its own here, beside the two named ones, so each label is
    // compared three times.
    const QList<std::optional<QString>> stacks{std::nullopt, QString("flutter_app"), QString("web_basic")};
    // The fixed seed builds the same labels on every run, so a mismatch comes back in the same
    // round.
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly; the lowest one merely alternates, since
        // multiplier and increment are both odd. With 32 pieces the pick below uses just the five
        // lowest bits, so without the shift the choices would follow a short cycle.
        return seed >> 8;
    };
    for (int round = 0; round < 4000; ++round) {
        QString label;
        // Zero to six pieces, so the empty label is covered too.
        const int count = int(next() % 7);
        for (int k = 0; k < count; ++k)
            label += pieces[qsizetype(next() % pieces.size())];
        // The assertion leaves the test at the first mismatch, and its message gives the label and
        // the stack needed to repeat it.
        for (const std::optional<QString>& stack : stacks)
            ASSERT_EQ(AiTodoVerifyLabelHelper::normalize(label, stack),
                      AiTodoVerifyLabelHelper::Testing::normalizeByPasses(label, stack))
                << label.toStdString() << " on " << stack.value_or("no stack").toStdString();
    }
}

} // namespace
