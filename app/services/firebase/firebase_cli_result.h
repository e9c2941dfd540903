#pragma once
// The result of a Firebase or Google Cloud tool run and of a Google REST call:
// exit code 0 for success, else the tool's code or the HTTP status (1 for a
// call that never got an answer or was refused before it was sent).

#include <QString>
#include <QStringList>

struct FirebaseCliResult {
    int exitCode = 0;
    QString stdoutText;
    QString stderrText;
    // Each non-blank part, joined by one line feed.
    QString combinedOutput() const
    {
        QStringList parts;
        for (const QString& part : {stdoutText, stderrText})
            if (!part.trimmed().isEmpty())
                parts << part.trimmed();
        return parts.join(QLatin1Char('\n'));
    }
    bool operator==(const FirebaseCliResult&) const = default;
};
