#include "services/git/git_workflow_helper.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace GitWorkflowHelper {

void deleteProjectGitDir(const QString& folder)
{
    QString root = folder;
    root.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path = root + QStringLiteral("/.git");
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    bool removed = false;
    if (info.isSymLink() || !info.isDir())
        removed = QFile::remove(path);
    else
        removed = QDir(path).removeRecursively();
    if (!removed)
        qCWarning(lcProject).noquote() << QStringLiteral("GitWorkflowHelper.deleteProjectGitDir: cannot remove %1").arg(path);
}

} // namespace GitWorkflowHelper
