/*
 * Turns project-relative paths into full ones and reads, writes and lists the files behind them.
 * Callers get a path from joined, which throws when safeJoin refuses it, and pass it on to the
 * read and write functions, which do not check it again. Text passes through the byte functions as
 * UTF-8, and each write creates the parent folder first. No state is kept between calls.
 */
#include "services/project/scaffold/scaffold_files.h"

#include "infra/file_system/atomic_file_writer.h"
#include "infra/file_system/safe_join.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace ScaffoldFiles {

QString joined(const QString& root, const QString& relative)
{
    const std::optional<QString> path = safeJoin(root, relative);
    if (!path)
        throw std::runtime_error(QStringLiteral("Refused path %1 below %2").arg(relative, root).toStdString());
    return *path;
}

void makeFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Cannot create the folder %1").arg(folder).toStdString());
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1").arg(path).toStdString());
    return file.readAll();
}

QString readText(const QString& path)
{
    return QString::fromUtf8(readBytes(path));
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    makeFolder(QFileInfo(path).absolutePath());
    AtomicFileWriter::write(path, bytes);
}

void writeText(const QString& path, const QString& text)
{
    writeBytes(path, text.toUtf8());
}

QStringList filesBelow(const QString& folder, const QString& suffix)
{
    QStringList files;
    // The iterator's filter covers only what it finds inside, so a start folder that is itself a
    // link is turned away here.
    if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
        return files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(suffix))
            files.append(path);
    }
    // The iterator promises no order; sorting makes the result repeatable.
    files.sort();
    return files;
}

QString relativeTo(const QString& root, const QString& path)
{
    QString base = QDir::fromNativeSeparators(root);
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString normal = QDir::fromNativeSeparators(path);
    // The added slash keeps "/work/app2/a.txt" from counting as below "/work/app".
    if (!normal.startsWith(base + QLatin1Char('/')))
        return {};
    return normal.mid(base.size() + 1);
}

} // namespace ScaffoldFiles
