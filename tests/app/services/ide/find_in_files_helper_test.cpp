/*
 * Checks a project-wide text search that runs ripgrep and turns its output into matches. A query
 * is first cut to one line, then passed to the tool as a single argument; the output is split into
 * path, line, column and text, capped and sorted. Failures reach the caller as an exception with a
 * message to show. Most tests answer with a fake tool or call the parser directly, and the last
 * one runs the installed ripgrep over a small project. That one changes process-wide settings and
 * has to put them back.
 */
#include "services/ide/find_in_files_helper.h"

#include "infra/settings/app_settings.h"
#include "support/coro_test.h"
#include "support/fake_ripgrep.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Turns the exception into text to compare. A search that succeeds gives a marker no message
// equals, so a missing failure shows up as a mismatch.
QString searchFailure(const QString& root, const QString& query)
{
    try {
        runTask(FindInFilesHelper::search(root, query));
    } catch (const FindInFilesFailure& failure) {
        return failure.message();
    }
    return QStringLiteral("(no failure)");
}

} // namespace

TEST(FindInFilesHelper, NormalisesAQueryToItsFirstNonEmptyLine)
{
    // A lone \r ends a line just as \n and \r\n do. Blank lines before the text are skipped, and a
    // query of nothing but blanks becomes empty.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {"  needle  ", "needle"},
        {" \r\n\t ", ""},
        {"\r\n  first line \r\nsecond", "first line"},
        {"one\rtwo", "one"},
        {"\n\n  pasted\n  block\n", "pasted"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindInFilesHelper::normalizeQuery(c.text), c.expected) << qPrintable(c.text);
}

TEST(FindInFilesHelper, RunsRipgrepWithTheQueryAsOneArgumentAfterTheOptions)
{
    FakeRipgrep rg;
    rg.answer(rg.project().toUtf8() + "/lib/a.dart:3:5:  final x = 1;  \n", 0);
    // The query holds shell syntax and text that looks like options. It has to arrive unchanged as
    // one argument, and the "--" before it keeps ripgrep from reading it as options.
    const QString query = QStringLiteral("$(touch pwned); -e --files");
    const auto matches = runTask(FindInFilesHelper::search(rg.project(), " " + query + " \nnext"));
    const QStringList expected{"--fixed-strings", "--line-number", "--column", "--no-heading", "--color=never",
                               "--glob=!.git/**", "--glob=!**/.dart_tool/**", "--glob=!**/build/**",
                               "--glob=!**/node_modules/**", "--", query, rg.project()};
    EXPECT_EQ(rg.lastArguments(), expected);
    // Had a shell run the command, touch would have left the file in the project or in the current
    // folder, so both are checked.
    EXPECT_FALSE(QFileInfo::exists(rg.project() + "/pwned"));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/pwned"));
    ASSERT_EQ(matches.size(), 1);
    // The path is made relative to the project. Trailing blanks of the line are cut, but leading
    // ones stay because the column counts them.
    EXPECT_EQ(matches[0], (FindInFilesMatchModel{"lib/a.dart", 3, 5, "  final x = 1;"}));
}

TEST(FindInFilesHelper, ExitCodesAndFailuresOfTheSearch)
{
    FakeRipgrep rg;
    rg.answer("", 1);
    EXPECT_TRUE(runTask(FindInFilesHelper::search(rg.project(), "absent")).isEmpty()) << "exit 1 is no match";
    // The third argument is the tool's error text, which is trimmed and shown as it is. When there
    // is none, the message falls back to the exit code.
    rg.answer("", 2, "  regex parse error\n\n");
    EXPECT_EQ(searchFailure(rg.project(), "x"), "regex parse error");
    rg.answer("", 2);
    EXPECT_EQ(searchFailure(rg.project(), "x"), "Ripgrep failed (exit 2)");
    EXPECT_EQ(searchFailure("  ", "x"), "No project folder linked");
    EXPECT_EQ(searchFailure(rg.project() + "/missing", "x"), "Project folder not found");

    // Arguments of the earlier searches are cleared first, so that a value found afterwards could
    // come just from the blank query.
    rg.clearArguments();
    EXPECT_TRUE(runTask(FindInFilesHelper::search(rg.project(), " \r\n ")).isEmpty());
    EXPECT_FALSE(rg.lastArguments().has_value()) << "an empty query runs nothing";

    QFile::remove(rg.bin().folder() + "/rg");
    // PATH is narrowed to the folder that has just lost its rg, so a ripgrep installed on the
    // machine isn't found through it.
    rg.bin().setEnv("PATH", rg.bin().folder().toUtf8());
    runTask(BundledRipgrepHelper::clearManagedRuntime());
    EXPECT_EQ(searchFailure(rg.project(), "x"), "Ripgrep is not available \u2014 finish runtime setup first");
}

TEST(FindInFilesHelper, ParsesCapsAndSortsTheOutputWithEitherRootForm)
{
    QByteArray output;
    // The lines run backwards from f600 to tell the order of the steps apart: sorting before the
    // cap would keep f001 to f500. Padding to three digits makes text order match number order.
    for (int i = 600; i > 0; --i)
        output += QStringLiteral("/p/root/f%1.txt:%2:1:hit\n").arg(i, 3, 10, QLatin1Char('0')).arg(i).toUtf8();
    // A root with a trailing slash must give the same relative paths as one without.
    for (const QString& root : {QStringLiteral("/p/root"), QStringLiteral("/p/root/")}) {
        const auto matches = FindInFilesHelper::parseRipgrepOutput(QString::fromUtf8(output), root);
        ASSERT_EQ(matches.size(), FindInFilesHelper::maxResults) << qPrintable(root);
        // The first 500 lines of the output (f600 .. f101), sorted by path.
        EXPECT_EQ(matches.first().path, "f101.txt");
        EXPECT_EQ(matches.last().path, "f600.txt");
        EXPECT_TRUE(std::is_sorted(matches.begin(), matches.end(),
                                   [](const auto& a, const auto& b) { return a.path < b.path; }));
    }

    // Four of the eight lines are dropped: no colon, an empty path, a line number that is no
    // number and a blank line. Only the first three colons split, so later ones stay in the text.
    // A path outside the root is kept as it stands.
    const QString mixed = QStringLiteral("/p/root/b.txt:9:2:x\n"
                                         "/p/root/b.txt:2:1:y\n"
                                         "no colon here\n"
                                         ":1:1:starts with a colon\n"
                                         "/p/root/c.txt:one:1:not a number\n"
                                         "\n"
                                         "/p/root/w\\in.txt:4:3:back slashes\n"
                                         "rel/a.txt:1:1:relative:with:colons   \n");
    const auto matches = FindInFilesHelper::parseRipgrepOutput(mixed, QStringLiteral("/p/root"));
    QStringList got;
    for (const auto& match : matches)
        got << QStringLiteral("%1|%2|%3|%4").arg(match.path).arg(match.line).arg(match.column).arg(match.lineText);
    // Within one file the matches are ordered by line number, so b.txt has 2 before 9 although the
    // output had them the other way round.
    EXPECT_EQ(got, (QStringList{"b.txt|2|1|y", "b.txt|9|2|x", "rel/a.txt|1|1|relative:with:colons",
                                "w/in.txt|4|3|back slashes"}));
}

TEST(FindInFilesHelper, EditorColumnCountsUtf16UnitsOfTheByteColumn)
{
    // Both columns count from 1. In "héllo needle" seven bytes come before the match, so the tool
    // says 8, but just six UTF-16 units do, so the editor needs 7. A column past the end is held
    // at the length plus one: "short" gives 6.
    const struct {
        QString line;
        int byteColumn;
        int editorColumn;
    } cases[] = {
        {"plain needle", 7, 7},
        {QStringLiteral("h\u00e9llo needle"), 8, 7},            // é is two bytes
        {QStringLiteral("\u2603\u2603 needle"), 8, 4},          // ☃ is three bytes, one unit
        {QStringLiteral("\U0001F600 needle"), 6, 4},            // an emoji: four bytes, two units
        {"short", 40, 6},                                       // past the end: the end
    };
    for (const auto& c : cases)
        EXPECT_EQ((FindInFilesMatchModel{"a", 1, c.byteColumn, c.line}.editorColumn()), c.editorColumn)
            << qPrintable(c.line);
}

// The real tool over a fixture project (the version floor is a setting).
TEST(FindInFilesHelper, SearchesAFixtureProjectWithTheRealTool)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/rg")).isExecutable())
        GTEST_SKIP() << "ripgrep is not installed";
    BundledRipgrepHelper::setFixedCandidatesForTesting(QStringList{QStringLiteral("/usr/bin/rg")});
    runTask(BundledRipgrepHelper::clearManagedRuntime());
    AppSettings::instance().set(QStringLiteral("ripgrepMinimumVersion"), QStringLiteral("13.0.0"));
    QTemporaryDir dir;
    const QString root = dir.path();
    writeTreeFile(root + "/lib/main.dart", "void main() {}\n// needle one\n// needle two\n");
    writeTreeFile(root + "/lib/src/util.dart", "const a = 'needle';\n");
    writeTreeFile(root + "/README.md", QStringLiteral("caf\u00e9 needle\n").toUtf8());
    // The next three files contain the word but lie in folders the search leaves out, and build is
    // matched below another folder as well. Needle.txt differs in case, and the search is
    // case-sensitive.
    writeTreeFile(root + "/node_modules/pkg/index.js", "needle\n");
    writeTreeFile(root + "/app/build/out.txt", "needle\n");
    writeTreeFile(root + "/.dart_tool/cache.txt", "needle\n");
    writeTreeFile(root + "/lib/Needle.txt", "Needle only\n");

    const auto matches = runTask(FindInFilesHelper::search(root + "/", "needle"));
    QStringList got;
    for (const auto& match : matches)
        got << QStringLiteral("%1:%2:%3").arg(match.path).arg(match.line).arg(match.column);
    // Every matching line of a file is a hit of its own.
    EXPECT_EQ(got, (QStringList{"README.md:1:7", "lib/main.dart:2:4", "lib/main.dart:3:4", "lib/src/util.dart:1:12"}));
    // "café " takes six bytes but five UTF-16 units, so byte column 7 is editor column 6.
    EXPECT_EQ(matches.first().editorColumn(), 6);
    // The setting and the fixed candidate outlive this test, so they are undone here. An ASSERT
    // added above would leave the function before these lines run.
    AppSettings::reload();
    BundledRipgrepHelper::setFixedCandidatesForTesting(std::nullopt);
    runTask(BundledRipgrepHelper::clearManagedRuntime());
}
