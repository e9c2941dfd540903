/*
 * Normalises each reported path and walks its slashes from right to left, entering the file and
 * its parent folders in one hash.
 */
#include "services/ide/scriv_diagnostics_bridge.h"

#include "services/project/project_disk_sync_helper.h"

QHash<QString, IdeDiagnosticMark> ScrivDiagnosticsBridge::explorerMarksByPath(const QStringList& filesWithErrors)
{
    QHash<QString, IdeDiagnosticMark> marks;
    for (const QString& raw : filesWithErrors) {
        const QString path = ProjectDiskSyncHelper::normalizePath(raw);
        if (path.isEmpty())
            continue;
        marks.insert(path, IdeDiagnosticMark::error);
        qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // src/ui/a.dart marks src/ui, then src. The bound also keeps slash - 1 from reaching -1,
        // which lastIndexOf takes as the last character.
        while (slash > 0) {
            marks.insert(path.left(slash), IdeDiagnosticMark::error);
            slash = path.lastIndexOf(QLatin1Char('/'), slash - 1);
        }
    }
    return marks;
}
