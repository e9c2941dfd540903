// The pull-request and CI commands of source control.
#include "services/git/gh_workflow_helper.h"

#include "infra/error/error_text.h"
#include "infra/process/safe_process_helper.h"
#include "services/git/command_line_words.h"
#include "kernels/js/js_text.h"

namespace GhWorkflow {

namespace {

// Decides on the first two words alone: "pr view 12" passes and "pr merge 12" does not, while the
// words after them are not looked at. A flag placed before "pr" or "run" is refused too, since the
// group must come first.
bool isAllowed(const QStringList& words)
{
    static const QStringList pr{QStringLiteral("view"), QStringLiteral("list"), QStringLiteral("create"),
                                QStringLiteral("checks")};
    static const QStringList run{QStringLiteral("list"), QStringLiteral("view")};
    if (words.size() < 2)
        return false;
    if (words.first() == QLatin1String("pr"))
        return pr.contains(words.at(1));
    if (words.first() == QLatin1String("run"))
        return run.contains(words.at(1));
    return false;
}

} // namespace

QCoro::Task<GhCommandResult> runGhCommand(QString command, std::function<void(const QString&)> onLine,
                                          QString workingDirectory)
{
    GhCommandResult result;
    if (!command.startsWith(QLatin1String("gh "))) {
        result.error = QStringLiteral("Not a gh command");
        co_return result;
    }
    // The three characters of "gh " are cut off, so the words start at the command group. An
    // unclosed quote is refused just like a form that is not allowed.
    const std::optional<QStringList> words = CommandLineWords::split(command.mid(3));
    if (!words || !isAllowed(*words)) {
        result.error = QStringLiteral("Blocked gh command: ") + command;
        co_return result;
    }
    const QStringList& args = *words;
    try {
        ProcessOptions options;
        options.workingDirectory = workingDirectory;
        auto running = SafeProcessHelper::runWithTimeout(QStringLiteral("gh"), args, ghTimeout, options);
        const ProcessResult process = co_await running;
        QStringList parts;
        // Blank streams are left out so that they add no empty lines. Output "a\n" with error text
        // "b" joins to "a\n\nb"; the empty line between them stays in `output` but is not passed
        // to `onLine`.
        for (const QString& part : {process.standardOutput, process.standardError})
            if (!jsIsBlank(part))
                parts << part;
        result.output = parts.join(QLatin1Char('\n'));
        if (onLine)
            for (const QString& line : result.output.split(QLatin1Char('\n'))) {
                const QString trimmed = jsTrimEnd(line);
                if (!trimmed.isEmpty())
                    onLine(trimmed);
            }
        result.exitCode = process.exitCode;
        result.ok = process.exitCode == 0;
        if (!result.ok)
            result.error = QStringLiteral("Exit ") + QString::number(process.exitCode);
    } catch (...) {
        // Starts from an empty result, so output gathered before the exception is dropped and
        // `exitCode` stays none. An exception thrown by `onLine` ends here as well.
        result = GhCommandResult{};
        result.error = ErrorText::of(std::current_exception());
    }
    co_return result;
}

} // namespace GhWorkflow
