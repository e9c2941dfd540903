#include "infra/async/keyed_serial_queue.h"

#include <QDir>
#include <QFileInfo>

namespace FolderInstallQueue {

// The deepest existing ancestor is resolved, so a folder gets the same key
// before and after it is created.
QString keyFor(const QString& folder)
{
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString rest;
    while (!path.isEmpty()) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty())
            return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest);
        const QFileInfo info(path);
        rest = rest.isEmpty() ? info.fileName() : info.fileName() + QLatin1Char('/') + rest;
        const QString parent = info.path();
        if (parent == path)
            break;
        path = parent;
    }
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace FolderInstallQueue
