/*
 * Checks how raw terminal text becomes what the panel shows. Single lines are sorted into kinds
 * that pick a gutter colour, escape sequences are removed and turned into styled spans, and a run
 * of lines is grouped into blocks by the command that printed them. The prompt's labels come from
 * the environment and the project's folder. The parts are tested apart from each other, on fixed
 * strings.
 */
#include "services/ide/ide_log_line_classifier.h"
#include "services/ide/ide_terminal_ansi_helper.h"
#include "services/ide/ide_terminal_colors.h"
#include "services/ide/ide_terminal_output_blocks.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// The style that a reset goes back to; a result equal to it means that no code is in force.
const IdeTextStyle base{QColor(Qt::gray), 400};

// Puts the escape character in front, so that the cases can spell the rest of a sequence as plain
// text.
QString esc(const char* rest)
{
    return QChar(0x1B) + QString::fromLatin1(rest);
}

} // namespace

TEST(IdeLogLineClassifier, ClassTable)
{
    // The order of the checks shows in the lines that fit two kinds: "warning: step failed" is an
    // error because the failure outranks the warning. An exit code other than 0 is an error,
    // negative ones included.
    const struct {
        const char* line;
        IdeLogLineKind kind;
    } rows[] = {
        {"Process exited with code 0", IdeLogLineKind::success},
        {"exit code: 2", IdeLogLineKind::error},
        {"Exited with code -1", IdeLogLineKind::error},
        {"Build failed with exit code 0", IdeLogLineKind::success}, // the exit code decides first
        {"   ", IdeLogLineKind::normal},
        {"WARNING: something old", IdeLogLineKind::warning},
        {"Error: missing file", IdeLogLineKind::error},
        {"warning: step failed", IdeLogLineKind::error},
        {"preview running on port 3847", IdeLogLineKind::success},
        {"[\u2713] Flutter", IdeLogLineKind::success},
        {"the API is deprecated", IdeLogLineKind::warning},
        {"Resolving dependencies...", IdeLogLineKind::normal},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IdeLogLineClassifier::classify(QString::fromUtf8(row.line)), row.kind) << row.line;
    // An alpha of 0 makes the gutter of a normal line invisible.
    EXPECT_EQ(IdeLogLineClassifier::gutterColor(IdeLogLineKind::normal).alpha(), 0);
    EXPECT_EQ(IdeLogLineClassifier::gutterColor(IdeLogLineKind::error).rgb(), IdeTerminalColors::red().rgb());
}

TEST(IdeTerminalAnsiHelper, ControlSequencesAreRemovedAndColourCodesApplied)
{
    using namespace IdeTerminalColors;
    EXPECT_EQ(IdeTerminalAnsiHelper::toTextSpan("plain", base), (QList<IdeStyledSpan>{{"plain", base}}));
    EXPECT_EQ(IdeTerminalAnsiHelper::toTextSpan(esc("[31mred") + esc("[0m plain"), base),
              (QList<IdeStyledSpan>{{"red", {red(), 400}}, {" plain", base}}));
    EXPECT_EQ(IdeTerminalAnsiHelper::toTextSpan(esc("[2Ktext"), base), (QList<IdeStyledSpan>{{"text", base}}));
    // A text made up of codes alone leaves nothing to show; it comes back unchanged as one span in
    // the base style.
    EXPECT_EQ(IdeTerminalAnsiHelper::toTextSpan(esc("[0m"), base), (QList<IdeStyledSpan>{{esc("[0m"), base}}));
    EXPECT_EQ(IdeTerminalAnsiHelper::toTextSpan(esc("[1;32mok"), base), (QList<IdeStyledSpan>{{"ok", {green(), 600}}}));
    // The parameters are read one at a time, so the 32 at the end sets green and the weight stays
    // 400.
    EXPECT_EQ(IdeTerminalAnsiHelper::toTextSpan(esc("[38;5;32mx"), base), (QList<IdeStyledSpan>{{"x", {green(), 400}}}));

    const IdeTextStyle bold{red(), 600};
    // A sequence without a parameter counts as a reset.
    EXPECT_EQ(IdeTerminalAnsiHelper::applySgr(bold, base, esc("[m")), base);
    EXPECT_EQ(IdeTerminalAnsiHelper::applySgr(bold, base, esc("[x;90m")), (IdeTextStyle{dim(), 400}))
        << "a non-numeric parameter counts as 0 and resets";
    // 22 takes back the weight only; the red stays.
    EXPECT_EQ(IdeTerminalAnsiHelper::applySgr(bold, base, esc("[22m")), (IdeTextStyle{red(), 400}));
    // Codes for the background and the underline leave the style as it is.
    EXPECT_EQ(IdeTerminalAnsiHelper::applySgr(bold, base, esc("[44;4m")), bold);
    // The final letter is not "m", so this is no style sequence and changes nothing.
    EXPECT_EQ(IdeTerminalAnsiHelper::applySgr(bold, base, esc("[3A")), bold);
}

TEST(IdeTerminalOutputBlocks, CommandsGroupTheirLinesAndCarryTheErrorCheck)
{
    EXPECT_TRUE(IdeTerminalOutputBlocks::fromLines({}).isEmpty());
    const QList<IdeTerminalOutputBlock> gitBlocks = IdeTerminalOutputBlocks::fromLines(
        {"$ git status", "fatal: not a git repository (or any of the parent directories): .git", "Exit code 128"});
    ASSERT_EQ(gitBlocks.size(), 1);
    EXPECT_EQ(gitBlocks[0].command, "git status");
    // The line with "$ " starts the block and is kept as its command, so only the two lines after
    // it count as output.
    EXPECT_EQ(gitBlocks[0].lines.size(), 2);
    EXPECT_TRUE(gitBlocks[0].isError);

    const QList<IdeTerminalOutputBlock> blocks = IdeTerminalOutputBlocks::fromLines(
        {"Resolving dependencies", "bash: pub: command not found", "$ error: in the command only", "done", "$ dart",
         "fatal: only a word"});
    ASSERT_EQ(blocks.size(), 4);
    // Output before the first command has no block to join, so each such line becomes a block with
    // an empty command.
    EXPECT_EQ(blocks[0], (IdeTerminalOutputBlock{"", {"Resolving dependencies"}, false}));
    EXPECT_EQ(blocks[1], (IdeTerminalOutputBlock{"", {"bash: pub: command not found"}, true}));
    // Only output is searched for errors; the word "error:" in the command itself doesn't mark the
    // block.
    EXPECT_EQ(blocks[2], (IdeTerminalOutputBlock{"error: in the command only", {"done"}, false}));
    EXPECT_EQ(blocks[3], (IdeTerminalOutputBlock{"dart", {"fatal: only a word"}, false}));
}

TEST(IdeTerminalPromptHelper, LabelsFromEnvironmentAndFolder)
{
    // The real values are kept to be put back at the end. A null array means that the variable was
    // not set, which is not the same as set to an empty text.
    const QByteArray user = qgetenv("USER"), username = qgetenv("USERNAME");
    qputenv("USER", "ada");
    EXPECT_EQ(IdeTerminalPromptHelper::userLabel(), "ada");
    qunsetenv("USER");
    qputenv("USERNAME", "grace");
    EXPECT_EQ(IdeTerminalPromptHelper::userLabel(), "grace");
    qunsetenv("USERNAME");
    EXPECT_EQ(IdeTerminalPromptHelper::userLabel(), "orvane");
    // A variable that was not set is removed again rather than set to an empty text.
    user.isNull() ? qunsetenv("USER") : qputenv("USER", user);
    username.isNull() ? qunsetenv("USERNAME") : qputenv("USERNAME", username);

    EXPECT_EQ(IdeTerminalPromptHelper::projectLabel(QString("/home/ada/shop_app")), "shop_app");
    // Backslashes separate folders too, whatever system the test runs on.
    EXPECT_EQ(IdeTerminalPromptHelper::projectLabel(QString("C:\\work\\shop_app")), "shop_app");
    EXPECT_EQ(IdeTerminalPromptHelper::projectLabel(QString("  ")), "~");
    EXPECT_EQ(IdeTerminalPromptHelper::projectLabel(std::nullopt), "~");
}
