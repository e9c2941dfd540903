/*
 * Checks paths and page sizes before they are used and answers with a ready message, or none when
 * the input is fine. The folder check takes off one trailing slash and then reuses the object
 * check, so both kinds of path obey the same rules.
 */
#include "firebase/files/object_path.h"

namespace orvane::platform::firebase::files {

std::optional<QString> objectPathProblem(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("The object path is empty.");
    // The limit counts UTF-8 bytes, not characters: 600 letters of two bytes each make 1200 bytes
    // and are refused.
    if (path.toUtf8().size() > maxObjectPathBytes)
        return QStringLiteral("The object path is longer than %1 bytes.").arg(maxObjectPathBytes);
    for (const QChar c : path) {
        if (c == QLatin1Char('\\'))
            return QStringLiteral("The object path holds a backslash.");
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("The object path holds a control character.");
    }
    if (path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/')))
        return QStringLiteral("The object path starts or ends with \"/\".");
    // With both ends checked above, an empty segment here means a doubled slash, as in "a//b".
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty())
            return QStringLiteral("The object path holds an empty segment.");
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return QStringLiteral("The object path holds a \".\" or \"..\" segment.");
    }
    return std::nullopt;
}

FolderBase folderBaseOf(const QString& folderPath)
{
    QString folder = folderPath;
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // Only "" and "/" get in here: the first is the top folder, the second is refused. "a/" goes
    // on as "a", and "a//" as "a/", which the object check refuses.
    if (folder.isEmpty() && folderPath.size() <= 1) {
        if (folderPath.isEmpty())
            return FolderBase{QString(), std::nullopt};
        return FolderBase{QString(), QStringLiteral("The folder path starts with \"/\".")};
    }
    if (const auto problem = objectPathProblem(folder))
        return FolderBase{QString(), QString(*problem).replace(QStringLiteral("object path"), QStringLiteral("folder path"))};
    return FolderBase{folder + QLatin1Char('/'), std::nullopt};
}

QString objectName(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

std::optional<QString> pageSizeProblem(int maxResults, int most)
{
    if (maxResults >= 1 && maxResults <= most)
        return std::nullopt;
    return QStringLiteral("A page holds 1 to %1 entries, not %2.").arg(most).arg(maxResults);
}

} // namespace orvane::platform::firebase::files
