// Removes lock files a killed or crashed git left in a repository, and recognises the failures that call for it.
#include "services/git/git_stale_lock_helper.h"

#include "infra/clock/app_clock.h"
#include "services/git/git_workflow_helper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>

// Two checks come before the disk is searched: a blank root gives 0, and so does a run of ours,
// waiting or under way, in the folder or below it. The lock files are listed after that, and each
// is judged by its own age.
int GitStaleLockHelper::recover(const GitWorkflowHelper& runs, const QString& root,
                                std::optional<std::chrono::milliseconds> maxAge)
{
    const QString gitDir = gitDirFor(root);
    if (gitDir.isEmpty())
        return 0;
    if (runs.hasActiveRun(root.trimmed()))
        return 0;
    // The stale-lock age is the floor: a `maxAge` of 2000 ms becomes 10000 ms, while 60000 ms
    // stays as it is.
    const std::chrono::milliseconds limit = std::max(maxAge.value_or(staleLockAge), staleLockAge);
    const QDateTime now = AppClock::instance().nowUtc();
    int removed = 0;
    for (const QString& lock : lockFilesUnder(gitDir)) {
        const QFileInfo info(lock);
        // A lock released since the listing is skipped. exists() follows links, so a link whose
        // target is gone needs the second test.
        if (!info.exists() && !info.isSymLink())
            continue;
        // A time stamp in the future gives a negative age, so such a lock stays.
        if (info.lastModified().toUTC().msecsTo(now) < limit.count())
            continue;
        if (QFile::remove(lock))
            ++removed;
    }
    return removed;
}

// Both ".lock" and one of the phrases must occur, so "Unable to create '/p/.git/index.lock'"
// matches and "unable to create file x" does not.
bool GitStaleLockHelper::isLockContentionError(const QString& text)
{
    const QString lower = text.toLower();
    if (!lower.contains(QStringLiteral(".lock")))
        return false;
    return lower.contains(QStringLiteral("unable to create")) || lower.contains(QStringLiteral("unable to write"))
        || lower.contains(QStringLiteral("index.lock")) || lower.contains(QStringLiteral("another git process"));
}

bool GitStaleLockHelper::isTimeoutError(const QString& text)
{
    const QString lower = text.toLower();
    return lower.contains(QStringLiteral("timed out")) || lower.contains(QStringLiteral("timeout"));
}

// "C:\work\app" gives "C:/work/app/.git", and a path that already ends in "/.git" is kept. A blank
// root stays empty, which `recover` takes as nothing to do.
QString GitStaleLockHelper::gitDirFor(const QString& root)
{
    QString folder = root.trimmed();
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.isEmpty() && !folder.endsWith(QStringLiteral("/.git")))
        folder += QStringLiteral("/.git");
    return folder;
}

QStringList GitStaleLockHelper::lockFilesUnder(const QString& gitDir)
{
    QStringList locks;
    if (!QFileInfo(gitDir).isDir())
        return locks;
    // The loose objects' folders (objects/00 .. objects/ff) hold one file per
    // object and never a lock: a large repository keeps hundreds of thousands
    // there, so they are not listed.
    const QString objects = QDir::cleanPath(gitDir) + QStringLiteral("/objects");
    // The three extra characters are a slash and two hex digits: "objects/a7" is skipped, while
    // "objects/pack" is still searched.
    const auto isLooseObjectFolder = [&objects](const QString& folder) {
        if (!folder.startsWith(objects) || folder.size() != objects.size() + 3 || folder.at(objects.size()) != u'/')
            return false;
        for (const QChar c : QStringView(folder).last(2))
            if (!isxdigit(c.toLatin1()))
                return false;
        return true;
    };
    // Cleaned the same way as `objects`, because the folder test compares paths as text.
    QStringList folders{QDir::cleanPath(gitDir)};
    while (!folders.isEmpty()) {
        const QString folder = folders.takeLast();
        QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            // Linked folders are not entered, so the walk cannot leave the git folder or go in
            // circles.
            if (info.isDir() && !info.isSymLink()) {
                if (!isLooseObjectFolder(path))
                    folders.append(path);
            } else if (info.isFile() && path.toLower().endsWith(QStringLiteral(".lock"))) {
                locks.append(path);
            }
        }
    }
    return locks;
}
