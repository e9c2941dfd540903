/*
 * Names the files that hold long shell output and prunes old ones. Both tasks start from the same
 * folder function, so a blank HOME yields no path and deletes nothing. New names use the
 * application clock, while pruning compares each file's modification time with the caller's `now`.
 */
#include "services/ai/ai_context_history_file_least.h"

#include "infra/clock/app_clock.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace AiContextHistoryFileHelper {

namespace {

const QLatin1String spillSuffix("_shell.txt");

} // namespace

std::optional<QString> shellSpillFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (home.trimmed().isEmpty())
        return std::nullopt;
    return QDir::cleanPath(home) + QStringLiteral("/.orvane/builder/context/shell");
}

std::optional<QString> shellSpillPath()
{
    const std::optional<QString> folder = shellSpillFolder();
    if (!folder)
        return std::nullopt;
    const QString stem = *folder + QStringLiteral("/anon/") + QString::number(AppClock::instance().nowUtc().toMSecsSinceEpoch());
    QString path = stem + spillSuffix;
    // A name already taken gets a counter: 1000_shell.txt, then 1000-1_shell.txt. Nothing is
    // created here, so write the file before asking for another path.
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = stem + QLatin1Char('-') + QString::number(n) + spillSuffix;
    return path;
}

int removeStaleShellSpills(const QDateTime& now)
{
    const std::optional<QString> folder = shellSpillFolder();
    if (!folder || !QFileInfo(*folder).isDir())
        return 0;
    // The trailing slash keeps a sibling folder such as "shell2" from passing the prefix test
    // below.
    const QString root = QFileInfo(*folder).canonicalFilePath() + QLatin1Char('/');
    const QDateTime cutoff = now.addSecs(-std::chrono::duration_cast<std::chrono::seconds>(shellSpillMaxAge).count());
    int removed = 0;
    QDirIterator walk(*folder, {QStringLiteral("*") + spillSuffix}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo info = walk.fileInfo();
        if (info.isSymLink() || !info.canonicalFilePath().startsWith(root))
            continue;
        // A file exactly seven days old stays, and only successful deletions are counted.
        if (info.lastModified() < cutoff && QFile::remove(info.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace AiContextHistoryFileHelper
