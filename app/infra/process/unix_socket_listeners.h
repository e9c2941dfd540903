#pragma once
// Which processes listen on a Unix-domain socket path, read from the kernel's
// socket table (/proc/net/unix) and the processes' open files (/proc/*/fd).
// Linux only; elsewhere nobody is found. Processes of other users whose files
// cannot be read are not listed.

#include <QList>
#include <QString>

class UnixSocketListeners {
public:
    // The inodes of the listening sockets bound to `path` in a /proc/net/unix
    // table (the "Path" column equal to it, the listening flag set).
    static QList<quint64> listeningInodes(const QString& table, const QString& path);
    // The pids holding one of those sockets, each once, never this process.
    static QList<qint64> pidsListeningOn(const QString& path);

    UnixSocketListeners() = delete;
};
