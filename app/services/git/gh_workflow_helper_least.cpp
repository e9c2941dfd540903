/*
 * Runs a typed gh line and reports a refusal, a finished process with its exit code, or the text
 * of a failure to run. The arguments go to the process as a list, and `onLine` gets its lines only
 * after the process has ended, not while it runs.
 */
#include "services/git/gh_workflow_helper_least.h"

#include "infra/error/error_text.h"
#include "infra/process/safe_process_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

namespace GhWorkflowLeast {

QCoro::Task<GhCommandResult> runGhCommand(QString command, std::function<void(const QString&)> onLine,
                                          QString workingDirectory)
{
    GhCommandResult result;
    if (!command.startsWith(QLatin1String("gh "))) {
        result.error = QStringLiteral("Not a gh command");
        co_return result;
    }
    static const JsRegex blanks(u"\\s+");
    // Quotes have no special meaning here: a title typed as "a b" becomes two arguments, each with
    // its quote character. A line with nothing after "gh " leaves no arguments once empty entries
    // are removed.
    QStringList args = blanks.split(command.mid(3).trimmed());
    args.removeAll(QString());
    try {
        ProcessOptions options;
        options.workingDirectory = workingDirectory;
        auto running = SafeProcessHelper::runWithTimeout(QStringLiteral("gh"), args, ghTimeout, options);
        const ProcessResult process = co_await running;
        QStringList parts;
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
        // Clears what was already filled in, so a failure carries only its error text and no exit
        // code.
        result = GhCommandResult{};
        result.error = ErrorText::of(std::current_exception());
    }
    co_return result;
}

} // namespace GhWorkflowLeast
