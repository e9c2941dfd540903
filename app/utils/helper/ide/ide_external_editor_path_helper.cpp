/*
 * Recovers the absolute file path from an external tab path, or nothing when the marker or the
 * rest is absent.
 */
#include "utils/helper/ide/ide_external_editor_path_helper.h"

#include <QDir>

std::optional<QString> IdeExternalEditorPathHelper::decodeAbsolute(const QString& path)
{
    QString normalised = path;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QLatin1String marker(prefix);
    if (!normalised.startsWith(marker))
        return std::nullopt;
    const QString rest = normalised.mid(marker.size());
    if (rest.isEmpty())
        return std::nullopt;
    // "@external:/a/../b.txt" gives "/b.txt".
    return QDir::cleanPath(QDir(QStringLiteral("/")).absoluteFilePath(rest));
}
