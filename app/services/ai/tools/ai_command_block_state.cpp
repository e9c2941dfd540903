/*
 * Turns a command activity into the values a card displays, and rewrites two approval labels of
 * the status line. The state is built in one pass whose order matters: the exit code and the
 * running flag come first, the outcome follows from them, and the mark is picked last from the
 * finished flags. Nothing is kept between calls, so a card has to ask again when its command
 * changes.
 */
#include "services/ai/tools/ai_command_block_state.h"

#include "services/ai/tools/ai_shell_command_title_helper.h"
#include "services/ai/tools/ai_cursor_shell_helper.h"

AiCommandBlockState AiCommandBlockState::of(const AiCommandActivity& command, bool live)
{
    AiCommandBlockState state;
    state.exitCode = AiCursorShellHelper::resolveExitCode(command.outputLines);
    state.looksFailed = AiCursorShellHelper::outputLooksLikeFailure(command.outputLines);
    // A command still flagged as running on a card that is not live gets neither the spinner nor
    // the "Running…" line.
    state.running = command.isRunning && live;
    // With an exit code of 0 this is false even if the output reads like an error or isError is
    // set; those two count only when no code was found.
    state.failed = state.exitCode ? *state.exitCode != 0 : (state.looksFailed || command.isError);
    state.succeeded = !state.failed && !state.running && ((state.exitCode && *state.exitCode == 0) || command.isSuccess);
    state.expandable = !command.commands.isEmpty() || !command.outputLines.isEmpty();
    state.showsResult = !command.outputLines.isEmpty() || state.running;
    state.title = AiShellCommandTitleHelper::displayTitle(command.commands, command.title);
    if (command.commands.size() > 1)
        state.summary = QString::number(command.commands.size()) + QStringLiteral(" commands");

    if (command.outputLines.isEmpty()) {
        state.outputText = state.running ? QStringLiteral("Running\u2026") : QString();
    } else {
        QString text;
        for (const QString& line : command.outputLines)
            text += line + u'\n';
        if (state.running)
            text += QStringLiteral("Running\u2026");
        // Trims the end only, so the indentation of the first line survives. Output made of blank
        // lines alone ends up as an empty text, though showsResult is true.
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        state.outputText = text;
    }

    // Running is tested first because failed can already be true while the command runs, for
    // instance when its output looks like a failure; the spinner then hides the failure mark until
    // it ends.
    state.mark = state.running      ? Mark::spinner
                 : state.succeeded  ? Mark::success
                 : state.failed     ? Mark::failure
                 : state.expandable ? Mark::chevron
                                    : Mark::none;
    return state;
}

AiCommandBlockState::AutoExpand AiCommandBlockState::autoExpand(const AiCommandActivity& command, bool live,
                                                                bool expanded)
{
    if (expanded)
        return AutoExpand::none;
    // An error with just one output line falls through to the next rule and opens as whileActive.
    if (command.isError && command.outputLines.size() > 1)
        return AutoExpand::onFailure;
    if ((command.isRunning && live) || !command.outputLines.isEmpty())
        return AutoExpand::whileActive;
    return AutoExpand::none;
}

std::optional<QString> AiCommandStatusLabel::resolve(const std::optional<QString>& label)
{
    if (!label)
        return label;
    // Trimming is for the comparison only; a label that does not match is returned with its blanks
    // intact.
    const QString trimmed = label->trimmed();
    if (trimmed == QStringLiteral("Approve the command to continue\u2026")
        || trimmed == QStringLiteral("Waiting for command approval\u2026"))
        return QStringLiteral("Continuing\u2026");
    return label;
}
