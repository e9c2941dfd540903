/*
 * Finds listeners in two steps: the socket table yields the inodes of listening sockets bound to a
 * path, then the descriptor links of every other process are compared with those inodes. The table
 * parser takes plain text and opens no file, so it also runs on a fixed string. Without a match in
 * the table the scan of /proc is skipped.
 */
#include "infra/process/unix_socket_listeners.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>

#include <unistd.h>

namespace {
// __SO_ACCEPTCON in the Flags column: the socket listens.
constexpr quint64 acceptingFlag = 0x10000;
} // namespace

QList<quint64> UnixSocketListeners::listeningInodes(const QString& table, const QString& path)
{
    QList<quint64> inodes;
    const QStringList lines = table.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Num RefCount Protocol Flags Type St Inode Path
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        // Sockets without a path have seven columns and drop out here, as does an empty line.
        if (columns.size() < 8 || columns.at(7) != path)
            continue;
        bool flagsOk = false;
        bool inodeOk = false;
        const quint64 flags = columns.at(3).toULongLong(&flagsOk, 16);
        const quint64 inode = columns.at(6).toULongLong(&inodeOk, 10);
        // Flags are hexadecimal and the inode decimal: 00010000 passes the test, 00000000 does
        // not.
        if (flagsOk && inodeOk && (flags & acceptingFlag) != 0 && !inodes.contains(inode))
            inodes << inode;
    }
    return inodes;
}

QList<qint64> UnixSocketListeners::pidsListeningOn(const QString& path)
{
    QFile tableFile(QStringLiteral("/proc/net/unix"));
    if (!tableFile.open(QIODevice::ReadOnly))
        return {};
    const QList<quint64> inodes = listeningInodes(QString::fromUtf8(tableFile.readAll()), path);
    if (inodes.isEmpty())
        return {};
    QSet<QString> targets;
    for (quint64 inode : inodes)
        targets.insert(QStringLiteral("socket:[%1]").arg(inode));
    const qint64 own = QCoreApplication::applicationPid();
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == own)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        // System is needed because links to sockets lead to no regular file and would be left out
        // of the list.
        const QStringList names = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            char target[64];
            const ssize_t length = ::readlink(QFile::encodeName(fds.filePath(name)).constData(), target, sizeof target);
            // readlink adds no terminating zero, so the returned length bounds the text.
            if (length > 0 && targets.contains(QString::fromLatin1(target, int(length)))) {
                pids << pid;
                break;
            }
        }
    }
    return pids;
}
