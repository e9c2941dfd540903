// Command titles and the Markdown preparation of chat summaries.

#include "services/ai/tools/ai_shell_command_title_helper.h"
#include "services/ai/display/ai_markdown_code_fence_helper.h"

#include <gtest/gtest.h>

namespace {

using Titles = AiShellCommandTitleHelper;

// Each segment is classified alone, and where two rules could fit, these rows fix which comes
// first. "diff" is found even inside a commit message, so git commit -m 'fix diff' counts as
// viewing a diff, while 'push it' stays a commit because commit is matched before push. A
// reordering of the rules shows up here first.
TEST(AiShellCommandTitleTest, IntentTable)
{
    struct Row {
        QString segment;
        // Empty when the segment says nothing worth a title, as for cd, ls or blanks; a git
        // command of no special kind still gets the general "Run git command".
        std::optional<QString> intent;
    };
    // The first and the last python3 rows belong together: the web server must be recognised
    // before the general Python rule takes the segment. "NPM INSTALL" holds the match to ignoring
    // case.
    const Row rows[] = {
        {"python3 -m http.server 8000", "Start local web server"},
        {"test -f pubspec.yaml", "Check files exist"},
        {"wc -l lib/main.dart", "Count lines"},
        {"flutter analyze", "Analyze code"},
        {"dart test test/a_test.dart", "Run tests"},
        {"flutter run -d chrome", "Run Flutter app"},
        {"flutter build web", "Build Flutter app"},
        {"flutter pub get", "Install dependencies"},
        {"NPM INSTALL", "Install dependencies"},
        {"npm run build", "Run project script"},
        {"yarn dev", "Run project script"},
        {"git status --short", "Check git status"},
        {"git diff HEAD", "View git diff"},
        {"git commit -m 'fix diff'", "View git diff"},
        {"git commit -m 'push it'", "Commit changes"},
        {"git push origin main", "Push to remote"},
        {"git pull", "Pull latest changes"},
        {"git log", "Run git command"},
        {"curl -s http://127.0.0.1", "Fetch from network"},
        {"wget http://127.0.0.1", "Fetch from network"},
        {"rg TODO lib", "Search in files"},
        {"find . -name '*.dart'", "Find files"},
        {"mkdir -p lib/src", "Create directory"},
        {"rm -rf build", "Remove files"},
        {"cp a b", "Copy files"},
        {"mv a b", "Move files"},
        {"chmod +x run.sh", "Update permissions"},
        {"docker ps", "Run Docker command"},
        {"make all", "Run make target"},
        {"pod install", "Install CocoaPods"},
        {"python3 tool.py", "Run Python script"},
        {"cd app", std::nullopt},
        {"ls -la", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Titles::intentForSegment(row.segment), row.intent) << row.segment.toStdString();
}

// A summary cuts the commands at "&&", ";" and "|", collects the intents in order and joins them:
// two with "and", three with commas and a final "and". At most three are named, so in the row with
// four intents the push is dropped.
TEST(AiShellCommandTitleTest, Summaries)
{
    struct Row {
        QStringList commands;
        QString title;
    };
    // The last four rows have no intent at all and fall back in steps: the first command's name if
    // it has one to show (ls), then the number of commands, then the fixed wording. A cd never
    // lends its name, so two of them give "Run 2 shell commands" and one gives "Run shell
    // command".
    const Row rows[] = {
        {{}, "Run shell command"},
        {{"cd app && npm install && npm test"}, "Install dependencies"},
        {{"flutter analyze; flutter test; git status; ls"}, "Analyze code, Run tests, and Check git status"},
        {{"flutter analyze | rg error"}, "Analyze code and Search in files"},
        {{"flutter analyze; flutter test; git status; git push"}, "Analyze code, Run tests, and Check git status"},
        {{"ls -la"}, "Run ls command"},
        {{"ls", "pwd"}, "Run ls command"},
        {{"cd a", "cd b"}, "Run 2 shell commands"},
        {{"cd a"}, "Run shell command"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Titles::summarize(row.commands), row.title) << row.commands.join(" / ").toStdString();
}

// A title that tells the reader something is kept, trimmed of its outer blanks; one that merely
// repeats or stands in for the command gives way to the summary.
TEST(AiShellCommandTitleTest, DisplayTitleReplacesRawCommandsAndGenericTitles)
{
    const QStringList commands{"npm run build"};
    EXPECT_EQ(Titles::displayTitle(commands, "  Checking the build "), "Checking the build");
    struct Row {
        QString title;
        QStringList commands;
    };
    // Each row is a different reason to replace the title. "./gradlew build" is not among the
    // commands but is shaped like one. "Build the whole…" is the cut-off start of its command. The
    // "Deploy" title matches no command, yet at 74 characters with a closing ellipsis it still
    // counts as cut off. In the last row the match is with the second command, so a blank first
    // one must not end the comparison.
    const Row replaced[] = {
        {"npm run build", commands},
        {"Running command", commands},
        {"RAN SHELL COMMAND", commands},
        {"", commands},
        {"./gradlew build", commands},
        {"Build the whole\u2026", {"Build the whole project now"}},
        {"Deploy " + QString(66, 'x') + "\u2026", commands},
        {"command, cwd", commands},
        {"Compile it", {"  ", "Compile it"}},
    };
    // The expected title comes from summarize itself, so this checks which titles are replaced and
    // leaves the wording to the Summaries test.
    for (const Row& row : replaced)
        EXPECT_EQ(Titles::displayTitle(row.commands, row.title), Titles::summarize(row.commands))
            << row.title.toStdString();
}

// Paths in prose gain backticks, while those already in inline code or a fence must stay
// untouched, or the marks would nest. Text of blanks comes back unchanged.
TEST(AiMarkdownCodeFenceHelperTest, EnrichForChat)
{
    using Fences = AiMarkdownCodeFenceHelper;
    struct Row {
        QString in;
        QString out;
    };
    // In numbers, two lines need one code-like line (0.8 rounded up) and three need two (1.2
    // rounded up), which is why the same ";" line fences the two-line list but not the three-line
    // one. The lone "final x" line stays unfenced.
    const Row rows[] = {
        // Fenced blocks stay as they are, on lines of their own.
        {"See lib/main.dart for it.\n\n```dart\nimport 'lib/main.dart';\n```\n\nThen lib/app.dart.",
         "See `lib/main.dart` for it.\n\n```dart\nimport 'lib/main.dart';\n```\n\nThen `lib/app.dart`."},
        {"At 12:20:lib/main.dart it fails", "At `12:20:lib/main.dart` it fails"},
        {"`lib/main.dart` stays", "`lib/main.dart` stays"},
        {"final x = foo(bar);", "final x = foo(bar);"},
        {"Intro text\n\nconst a = 1;\nlet b = 2;\nfoo(a, b);",
         "Intro text\n\n```\nconst a = 1;\nlet b = 2;\nfoo(a, b);\n```"},
        {"I updated the screen so that it works.\nIt now renders properly.\n"
         "See: return Scaffold(body: Center(child: Text('Hi there')));",
         "I updated the screen so that it works.\nIt now renders properly.\nSee:\n\n"
         "```\nreturn Scaffold(body: Center(child: Text('Hi there')));\n```"},
        {"  \n ", "  \n "},
        // A paragraph of several lines is code once 40 % of its lines,
        // rounded up, look like code; bullet lines count like any other
        // line, and only the ";" makes the first of these code-like.
        {"- a `Bar` with `pinned: true`;\n- the field moved into it.",
         "```\n- a `Bar` with `pinned: true`;\n- the field moved into it.\n```"},
        {"- a `Bar` with `pinned: true`\n- the field moved into it.",
         "- a `Bar` with `pinned: true`\n- the field moved into it."},
        {"- a `Bar` with `pinned: true`;\n- the field moved into it.\n- the title stays.",
         "- a `Bar` with `pinned: true`;\n- the field moved into it.\n- the title stays."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Fences::enrichForChat(row.in), row.out) << row.in.toStdString();
}

} // namespace
