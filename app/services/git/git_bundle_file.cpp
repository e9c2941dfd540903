/*
 * Decides whether a file may be handed to git as a bundle, checking its path before opening it and
 * stopping at the first failure. The exact reason goes to the log, while the caller gets one fixed
 * message.
 */
#include "services/git/git_bundle_file.h"

#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace GitBundleFile {

namespace {

bool hasBundleHeader(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The 32-byte cap bounds the read when there is no newline; the match includes "\n", so a line
    // ending in "\r\n" is refused.
    const QByteArray line = in.readLine(32);
    return line == "# v2 git bundle\n" || line == "# v3 git bundle\n";
}

// Why `file` is refused, for the log; none when it passes.
std::optional<QString> refusal(const QString& file, const QString& root)
{
    const QFileInfo info(file);
    // isFile() follows links, so links need their own test.
    if (info.isSymLink() || !info.isFile())
        return QStringLiteral("not a regular file");
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return QStringLiteral("no repository folder");
    // The staging folder as written below the repository: no link on the way.
    const QString expected = QDir::cleanPath(canonicalRoot + QLatin1Char('/') + stagingFolderName);
    // With root "/p" and its staging folder linked to "/q", this resolves to "/q", not
    // "/p/.orvane/git-bundles".
    if (QFileInfo(info.absolutePath()).canonicalFilePath() != expected)
        return QStringLiteral("not in the staging folder");
    if (!hasBundleHeader(file))
        return QStringLiteral("no bundle header");
    return std::nullopt;
}

} // namespace

QString stagingFolder(const QString& root)
{
    return QDir::cleanPath(root) + QLatin1Char('/') + stagingFolderName;
}

std::optional<QString> problem(const QString& file, const QString& root)
{
    const std::optional<QString> why = refusal(file, root);
    if (!why)
        return std::nullopt;
    qCWarning(lcProject).noquote() << QStringLiteral("GitBundleFile: refused %1: %2").arg(file, *why);
    return notABundleMessage;
}

} // namespace GitBundleFile
