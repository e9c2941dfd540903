/*
 * Reduces a shell command's output lines and status word to an exit code and three outcome flags.
 * The two methods are meant to chain: the code found in the output goes into the outcome, where it
 * outranks the status word.
 */
#include "utils/helper/ai/ai_cursor_shell_helper.h"

#include "utils/helper/js/js_regex.h"
#include "utils/helper/js/js_text.h"

std::optional<int> AiCursorShellHelper::resolveExitCode(const QStringList& outputLines)
{
    // Not anchored, so text may stand before the phrase: "Process exit code: -1" gives -1.
    static const JsRegex exitCode(u"exit code:\\s*(-?\\d+)", JsRegex::CaseInsensitive);
    for (const QString& line : outputLines) {
        const JsRegexMatch m = exitCode.match(jsTrim(line));
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const int code = m.capturedView(1).toInt(&ok);
        // Digits too large for an int leave ok false, and the search goes on with later lines.
        if (ok)
            return code;
    }
    return std::nullopt;
}

AiCursorShellHelper::OutcomeFlags AiCursorShellHelper::shellOutcomeFlags(std::optional<int> exitCode,
                                                                        const QString& status)
{
    OutcomeFlags flags;
    if (exitCode) {
        flags.success = *exitCode == 0;
        flags.failed = !flags.success;
        return flags;
    }
    const QString word = jsTrim(status).toLower();
    if (word == u"running" || word == u"in_progress")
        flags.running = true;
    else if (word == u"error" || word == u"failed")
        flags.failed = true;
    else if (word == u"completed" || word == u"complete" || word == u"success")
        flags.success = true;
    // An unknown or empty word leaves all three flags false.
    return flags;
}
