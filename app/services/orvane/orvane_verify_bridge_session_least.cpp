/*
 * Answers the verify run from the disk alone: the overrides are empty, and an absolute path is
 * checked against the project root and made relative before it is read.
 */
#include "services/orvane/orvane_verify_bridge_session_least.h"

#include "infra/file_system/safe_join.h"
#include "services/project/project_workspace_helper.h"

#include <QDir>
#include <QFileInfo>

QCoro::Task<QMap<QString, QString>> OrvaneVerifyBridgeSessionLeast::contentOverridesForVerify()
{
    co_return QMap<QString, QString>{};
}

std::optional<QString> OrvaneVerifyBridgeSessionLeast::readFileContent(const QString& projectRoot,
                                                                       const QString& path) const
{
    QString relative = path;
    if (QDir::isAbsolutePath(path)) {
        if (!SafeJoin::isInside(projectRoot, path))
            return std::nullopt;
        // Both sides are canonical, so a root behind a symbolic link still matches: /data/p and
        // /data/p/lib/a.dart give lib/a.dart.
        relative = QDir(QDir(projectRoot).canonicalPath()).relativeFilePath(QFileInfo(path).canonicalFilePath());
    }
    return ProjectWorkspaceHelper::readFileSync(projectRoot, relative);
}
