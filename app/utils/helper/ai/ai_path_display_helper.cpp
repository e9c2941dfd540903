/*
 * Shortens file paths for display and recognizes absolute paths and the argument keys that carry a
 * path. It works on the text alone and does not ask the file system.
 */
#include "utils/helper/ai/ai_path_display_helper.h"

#include <QStringList>

namespace AiPathDisplayHelper {

bool looksLikeAbsolutePath(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (trimmed.startsWith(QLatin1String("\\\\")))
        return true;
    const QString slashed = QString(trimmed).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (slashed.startsWith(QLatin1Char('/')))
        return true;
    // The size check comes first because at() needs a valid index. "C:/a" is absolute, while "C:a"
    // is not.
    return slashed.size() >= 3 && slashed.at(0).isLetter() && slashed.at(0).unicode() < 128
        && slashed.at(1) == QLatin1Char(':') && slashed.at(2) == QLatin1Char('/');
}

bool looksLikePathKey(const QString& key)
{
    static const QStringList keys = {
        QStringLiteral("path"), QStringLiteral("file_path"), QStringLiteral("filepath"),
        QStringLiteral("relative_path"), QStringLiteral("relativepath"),
        QStringLiteral("target_directory"), QStringLiteral("targetdirectory"),
    };
    // Lower-casing lets camel case match too: "filePath" is found as "filepath".
    return keys.contains(key.trimmed().toLower());
}

// "C:\src\app\main.cpp" becomes "app/main.cpp", while the relative "src\app\main.cpp" keeps all
// its folders as "src/app/main.cpp".
QString forChat(const QString& path)
{
    const QString slashed = path.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (slashed.isEmpty())
        return slashed;
    if (!looksLikeAbsolutePath(slashed)) {
        QString relative = slashed;
        while (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
        return relative;
    }
    // Skipping empty parts keeps a leading or doubled slash from counting as a segment.
    const QStringList segments = slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // With two segments or fewer nothing is cut, so "C:/main.cpp" keeps its drive.
    if (segments.size() <= 2)
        return segments.join(QLatin1Char('/'));
    return segments.mid(segments.size() - 2).join(QLatin1Char('/'));
}

} // namespace AiPathDisplayHelper
