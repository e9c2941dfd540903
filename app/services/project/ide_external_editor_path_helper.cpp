// Tab paths of files outside the project.
#include "services/project/ide_external_editor_path_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// Gives one spelling per path by text alone, without looking at the disk: "a/b" becomes "/a/b" and
// "/a/../b" becomes "/b". Symbolic links are not resolved.
QString normalForm(const QString& path)
{
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QDir(QStringLiteral("/")).absoluteFilePath(slashed));
}

} // namespace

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
    return normalForm(rest);
}

// Uses the same form that decodeAbsolute returns, so "/a/b" and "/a/./b" share one tab path.
QString IdeExternalEditorPathHelper::encodeAbsolute(const QString& absolutePath)
{
    return QLatin1String(prefix) + normalForm(absolutePath);
}

bool IdeExternalEditorPathHelper::isUnderProjectRoot(const QString& path, const QString& root)
{
    if (path.isEmpty() || root.isEmpty())
        return false;
    const QString file = normalForm(path);
    QString folder = normalForm(root);
    // The closing slash keeps "/work/app2/x" from counting as under "/work/app". The root itself
    // is not under itself either; for the root "/", the size check sees to that.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return file.startsWith(folder) && file.size() > folder.size();
}

std::optional<QString> IdeExternalEditorPathHelper::readTextFile(const QString& absolutePath)
{
    const QFileInfo info(absolutePath);
    if (!info.isFile() || info.size() > maxTextFileBytes)
        return std::nullopt;
    QFile file(absolutePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read no more than the cap, whatever the file grew to since.
    const QByteArray bytes = file.read(maxTextFileBytes + 1);
    if (bytes.size() > maxTextFileBytes)
        return std::nullopt;
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString is what runs the decoder, so hasError() means something only after
    // this line. An empty file gives an empty text, not nullopt.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString IdeExternalEditorPathHelper::tabLabelFor(const QString& path)
{
    const auto absolute = decodeAbsolute(path);
    if (!absolute) {
        const QString normalised = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name.
        return normalised.mid(normalised.lastIndexOf(QLatin1Char('/')) + 1);
    }
    const QStringList segments = absolute->split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return *absolute;
    const QString& fileName = segments.last();
    const qsizetype host = segments.indexOf(QLatin1String(hostedPackageCacheFolder));
    // The package folder ("name-version") says which package the file is of.
    if (host >= 0 && host + 1 < segments.size() - 1)
        return segments.at(host + 1) + QLatin1Char('/') + fileName;
    return fileName;
}
