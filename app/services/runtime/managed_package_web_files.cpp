#include "services/runtime/managed_package_web_files.h"

#include "infra/file_system/safe_join.h"

#include <QFileInfo>

namespace ManagedPackageWebFiles {

std::optional<QString> fileForWebRequest(const QString& prefix, const QString& folder, const QString& requestPath)
{
    QString path = requestPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.startsWith(prefix))
        return std::nullopt;
    const std::optional<QString> joined = SafeJoin::join(folder, path.mid(prefix.size()));
    if (!joined || !QFileInfo(*joined).isFile())
        return std::nullopt;
    return joined;
}

} // namespace ManagedPackageWebFiles
