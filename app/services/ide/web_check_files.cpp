/*
 * Gives the web checks their view of a project: files on disk, read and listed here, and unsaved
 * texts under keys shaped like the walk's relative paths. Failures are not reported as errors: a
 * read yields no value, and a folder that cannot be listed yields no entries. The walk keeps its
 * own stack of pending folders instead of recursing, and listAll is that walk with visitors that
 * accept everything.
 */
#include "services/ide/web_check_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <vector>

namespace WebCheckFiles {

std::optional<QString> readUtf8(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxReadBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte past the limit is asked for, so a file that grew after the size check above is
    // still refused and not cut short.
    const QByteArray bytes = file.read(maxReadBytes + 1);
    if (bytes.size() > maxReadBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

bool isDir(const QString& path)
{
    return QFileInfo(path).isDir();
}

QString under(const QString& root, const QString& relativePath)
{
    return root + QLatin1Char('/') + relativePath;
}

QString normalizeKey(const QString& key)
{
    QString normalized = key;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only one slash goes: \src\a.js becomes src/a.js, but //a.js becomes /a.js.
    if (normalized.startsWith(QLatin1Char('/')))
        normalized.remove(0, 1);
    return normalized;
}

QMap<QString, QString> normalizeOverrides(const QMap<QString, QString>& overrides)
{
    QMap<QString, QString> normalized;
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        const QString key = normalizeKey(it.key());
        // "/a.js" and "a.js" both become a.js; "/a.js" sorts first, so its text is kept.
        if (!key.isEmpty() && !normalized.contains(key))
            normalized.insert(key, it.value());
    }
    return normalized;
}

void walk(const QString& root, const WalkVisitor& visitor)
{
    struct Pending {
        QString absolute;
        QString relative;
    };
    std::vector<Pending> folders{{root, QString()}};
    const QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    while (!folders.empty()) {
        const Pending folder = folders.back();
        folders.pop_back();
        const QFileInfoList entries = QDir(folder.absolute).entryInfoList(filters, QDir::Name);
        // Gathered first and pushed in reverse, because the stack hands back the last one pushed:
        // with subfolders a and b, b is pushed before a, and all of a is walked before b.
        std::vector<Pending> subfolders;
        for (const QFileInfo& entry : entries) {
            // Has to come before isDir and isFile, which look at a link's target; a link to a
            // parent folder could otherwise make the walk circle.
            if (entry.isSymLink())
                continue;
            const QString relative = folder.relative.isEmpty() ? entry.fileName() : folder.relative + u'/' + entry.fileName();
            if (entry.isDir()) {
                if (visitor.enterFolder(entry.fileName(), relative))
                    subfolders.push_back({entry.absoluteFilePath(), relative});
            } else if (entry.isFile()) {
                // Ends the whole walk, pending folders included, not just this folder.
                if (!visitor.takeFile(relative))
                    return;
            }
        }
        // Depth first: files of a folder, then its subfolders in name order.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            folders.push_back(*it);
    }
}

QStringList listAll(const QString& root)
{
    QStringList files;
    walk(root, {[](const QString&, const QString&) { return true; }, [&files](const QString& relative) {
                    files.append(relative);
                    return true;
                }});
    return files;
}

QStringList fileNames(const QString& folder)
{
    QStringList names;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries)
        names.append(entry.fileName());
    return names;
}

} // namespace WebCheckFiles
