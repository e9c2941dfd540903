/*
 * Trims before comparing, so " running COMMAND " still counts as generic, and a title that is kept
 * loses its outer blanks.
 */
#include "services/ai/ai_command_display_title.h"

#include "services/ai/ai_shell_command_title_helper.h"

QString AiCommandDisplayTitle::of(const QStringList& commands, const QString& title)
{
    const QString trimmed = title.trimmed();
    if (!trimmed.isEmpty() && trimmed.compare(QStringLiteral("Running command"), Qt::CaseInsensitive) != 0)
        return trimmed;
    return AiShellCommandTitleHelper::summarize(commands);
}
