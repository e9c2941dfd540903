/*
 * Builds a one-line title from the first command that is not blank after trimming.
 */
#include "services/ai/ai_shell_command_title_helper.h"

#include "kernels/js/js_text.h"

QString AiShellCommandTitleHelper::summarize(const QStringList& commands)
{
    QString first;
    for (const QString& command : commands) {
        first = jsTrim(command);
        if (!first.isEmpty())
            break;
    }
    if (first.isEmpty())
        return QStringLiteral("Run shell command");
    first = first.section(u'\n', 0, 0);
    // Sixty characters stay whole; 61 become 57 plus the ellipsis, 58 in all.
    if (first.size() > 60)
        first = first.first(57) + u'\u2026';
    return QStringLiteral("Run ") + first;
}
