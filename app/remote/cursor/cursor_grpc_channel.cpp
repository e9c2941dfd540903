/*
 * Locates the agent's Unix socket, judges whether its folder and file may be used, connects to it
 * and identifies the process at the other end. clientForEndpoint relies on the order
 * endpointProblem, connectToSocket, peerProblem: the first looks at the file system before
 * connecting, the last at the listener actually reached. Problems come back as user-readable text
 * and connection failures as -1 with errno, so nothing here throws on its own account. The shared
 * state is a path override behind a mutex and an atomic count of test guards.
 */
#include "remote/cursor/cursor_grpc_channel.h"

#include "infra/settings/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace CursorGrpcChannel {
namespace {
std::mutex pathMutex;
QString chosenPath;

QString defaultSocketPath()
{
    // An empty folder must stay an empty path; joined with the file name it would become a
    // relative path in the current directory.
    const QString folder = AppPaths::runtimeDir();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QString::fromLatin1(socketFileName));
}
} // namespace

QString socketPath()
{
    {
        // The lock covers only the copy of the override, so the default path is worked out without
        // holding it.
        std::lock_guard lock(pathMutex);
        if (!chosenPath.isEmpty())
            return chosenPath;
    }
    return defaultSocketPath();
}

void setSocketPath(const QString& path)
{
    std::lock_guard lock(pathMutex);
    chosenPath = path;
}

std::optional<QString> prepareSocketFolder()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return u"There is no runtime folder for the AI runtime's socket."_s;
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray encodedFolder = QFile::encodeName(folder);
    if (!QFileInfo::exists(folder)) {
        // Made 0700 from the start: there is no moment in which others may enter.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        // A failed mkdir is accepted if the folder exists by now, as when another process made it
        // first; the checks below still judge its owner and mode.
        if (::mkdir(encodedFolder.constData(), 0700) != 0 && !QFileInfo::exists(folder))
            return u"The AI runtime's folder %1 could not be created."_s.arg(folder);
    }
    // The program's own folder is kept private; another user's is never touched.
    struct stat info {};
    // lstat does not follow a link, so only a real folder of this user is tightened: 0755 & 077 is
    // 055, hence it becomes 0700. The chmod result is not needed, since endpointProblem reads the
    // mode again.
    if (::lstat(encodedFolder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) != 0)
        ::chmod(encodedFolder.constData(), 0700);
    return endpointProblem();
}

std::optional<QString> endpointProblem()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return u"There is no runtime folder for the AI runtime's socket."_s;
    const QByteArray encoded = QFile::encodeName(path);
    // Counted in encoded bytes, not characters: one accented letter takes two bytes in UTF-8.
    if (encoded.size() > maxSocketPathBytes)
        return u"The AI runtime's socket path is too long (%1 bytes, at most %2): %3"_s.arg(encoded.size())
            .arg(maxSocketPathBytes)
            .arg(path);
    const QString folder = QFileInfo(path).absolutePath();
    struct stat info {};
    // The folder as the connection will reach it: a link to a folder of
    // another user is that user's folder.
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return u"The AI runtime's folder %1 is missing."_s.arg(folder);
    if (info.st_uid != ::geteuid())
        return u"The AI runtime's folder %1 belongs to another user; its socket is not used."_s.arg(folder);
    // For example, 0750 & 077 leaves 050, so the folder is refused and the message shows mode 750.
    if ((info.st_mode & 077) != 0)
        return u"The AI runtime's folder %1 is open to other users (mode %2); its socket is not used."_s.arg(folder)
            .arg(info.st_mode & 0777, 3, 8, QChar(u'0'));
    struct stat socket {};
    // A socket that does not exist yet is no problem, which lets prepareSocketFolder succeed
    // before the sidecar has bound it. A link in its place is refused, as lstat reports the link
    // itself.
    if (::lstat(encoded.constData(), &socket) == 0) {
        if (!S_ISSOCK(socket.st_mode))
            return u"%1 is not a socket; it is not used."_s.arg(path);
        if (socket.st_uid != ::geteuid())
            return u"The socket %1 belongs to another user; it is not used."_s.arg(path);
    }
    return std::nullopt;
}

namespace {
// A count rather than a flag, so that overlapping guards keep the trust until the last one is
// gone.
std::atomic<int> ownProcessTrusts{0};

sockaddr_un addressOf(const QByteArray& encoded)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short of the zeroed array, which keeps the path null-terminated.
    std::memcpy(address.sun_path, encoded.constData(), size_t(std::min<qsizetype>(encoded.size(), sizeof address.sun_path - 1)));
    return address;
}
} // namespace

Testing::TrustOwnProcess::TrustOwnProcess()
{
    ++ownProcessTrusts;
}

Testing::TrustOwnProcess::~TrustOwnProcess()
{
    --ownProcessTrusts;
}

int connectToSocket()
{
    const QByteArray encoded = QFile::encodeName(socketPath());
    if (encoded.isEmpty() || encoded.size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        // Also set for an empty path, because the caller turns errno into its error text.
        errno = ENAMETOOLONG;
        return -1;
    }
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    const sockaddr_un address = addressOf(encoded);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close may overwrite errno, so the reason connect failed is kept across it.
        const int error = errno;
        ::close(socket);
        errno = error;
        return -1;
    }
    return socket;
}

std::optional<QString> peerProblem(int connectedSocket, const std::function<bool(qint64 pid)>& isSidecar)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    // The kernel fills in these credentials, not the peer. A pid of 0 or less names no process
    // that isSidecar could check.
    if (::getsockopt(connectedSocket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer || peer.pid <= 0)
        return u"The listener on the AI runtime's socket %1 cannot be identified; nothing is sent to it."_s.arg(socketPath());
    if (peer.uid != ::geteuid())
        return u"The socket %1 is held by another user's process; it is not used."_s.arg(socketPath());
    const bool ownProcess = peer.pid == ::getpid() && ownProcessTrusts > 0;
    // An empty isSidecar accepts nobody, which leaves only this process while a test guard lives.
    // The user check above applies even then.
    if (!ownProcess && !(isSidecar && isSidecar(qint64(peer.pid))))
        return u"The AI runtime's socket %1 is held by a process (pid %2) that is not the AI runtime this program "
               "started; nothing is sent to it."_s.arg(socketPath())
            .arg(peer.pid);
    return std::nullopt;
}

bool socketExists()
{
    const QString path = socketPath();
    struct stat info {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool socketListening()
{
    const QByteArray encoded = QFile::encodeName(socketPath());
    sockaddr_un address {};
    if (encoded.isEmpty() || encoded.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return true; // cannot tell here; the call will find out
    const int connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Read before close can change it. Only errors that show nobody is listening give false: a
    // leftover socket file yields ECONNREFUSED, while something like EACCES still counts as
    // listening.
    const int error = connected == 0 ? 0 : errno;
    ::close(socket);
    // A full backlog (EAGAIN) is a listener too busy to accept at once.
    return error != ECONNREFUSED && error != ENOENT && error != ENOTDIR;
}

} // namespace CursorGrpcChannel
