/*
 * Joins the non-blank outputs untrimmed: "a\n" and "b" give "a\n\nb"; two blank ones give "".
 */
#include "infra/process/process_output.h"

QString nonBlankProcessOutput(const ProcessResult& result)
{
    QStringList parts;
    for (const QString& part : {result.standardOutput, result.standardError})
        if (!part.trimmed().isEmpty())
            parts << part;
    return parts.join(QLatin1Char('\n'));
}
