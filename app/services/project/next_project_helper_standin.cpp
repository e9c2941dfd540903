#include "services/project/next_project_helper_standin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace NextProjectHelper {

bool isNextProjectPath(const QString& folder)
{
    const QString root = folder.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return false;
    const QDir dir(root);
    for (const char* config : {"next.config.js", "next.config.mjs", "next.config.ts"})
        if (QFileInfo::exists(dir.filePath(QLatin1String(config))))
            return true;
    QFile package(dir.filePath(QStringLiteral("package.json")));
    if (!package.open(QIODevice::ReadOnly))
        return false;
    return package.readAll().contains("\"next\"");
}

} // namespace NextProjectHelper
