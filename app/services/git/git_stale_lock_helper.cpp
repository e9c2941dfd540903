#include "services/git/git_stale_lock_helper.h"

#include "infra/clock/app_clock.h"
#include "services/git/git_workflow_helper.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

int GitStaleLockHelper::recover(const QString& root, std::optional<std::chrono::milliseconds> maxAge,
                                const GitWorkflowHelper* runs)
{
    const QString gitDir = gitDirFor(root);
    if (gitDir.isEmpty())
        return 0;
    const GitWorkflowHelper& runner = runs ? *runs : GitWorkflowHelper::instance();
    if (runner.hasActiveRun(root.trimmed()))
        return 0;
    const std::chrono::milliseconds limit = std::max(maxAge.value_or(staleLockAge), staleLockAge);
    const QDateTime now = AppClock::instance().nowUtc();
    int removed = 0;
    for (const QString& lock : lockFilesUnder(gitDir)) {
        const QFileInfo info(lock);
        if (!info.exists() && !info.isSymLink())
            continue;
        if (info.lastModified().toUTC().msecsTo(now) < limit.count())
            continue;
        if (QFile::remove(lock))
            ++removed;
    }
    return removed;
}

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
    QDirIterator it(gitDir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.toLower().endsWith(QStringLiteral(".lock")))
            locks.append(path);
    }
    return locks;
}
