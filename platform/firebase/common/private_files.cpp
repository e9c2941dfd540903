#include "firebase/common/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orvane::platform::firebase {

namespace {

constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

bool ensurePrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QDir(path).absolutePath();
    // Each folder this call creates is made owner-only; existing parents are left as they are.
    QStringList created;
    for (QString folder = absolute; !QFileInfo::exists(folder); folder = QFileInfo(folder).absolutePath()) {
        created.prepend(folder);
        if (QFileInfo(folder).absolutePath() == folder)
            break;
    }
    for (const QString& folder : created) {
        if (::mkdir(QFile::encodeName(folder).constData(), folderMode) != 0 && !QFileInfo(folder).isDir())
            return false;
    }
    return QFileInfo(absolute).isDir() && setMode(absolute, folderMode);
}

bool ensurePrivateFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, fileMode);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, fileMode) == 0;
    ::close(fd);
    return ok;
}

void makeOwnerOnly(QFileDevice& file)
{
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool diskIsFull(const QString& path)
{
    QString existing = QDir(path).absolutePath();
    while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing)
        existing = QFileInfo(existing).absolutePath();
    struct statvfs stats {};
    if (::statvfs(QFile::encodeName(existing).constData(), &stats) != 0)
        return false;
    // Less than one block of the smallest write left.
    return quint64(stats.f_bavail) * quint64(stats.f_frsize) < quint64(16 * 1024);
}

namespace {

// Group and other bits go; a file's owner bits stay as they are (a folder's
// owner keeps full access). Links are left alone.
void tighten(const char* path, const struct stat& info)
{
    if (S_ISLNK(info.st_mode))
        return;
    const mode_t wanted = S_ISDIR(info.st_mode) ? folderMode : (info.st_mode & 0700);
    if ((info.st_mode & 07777) != wanted)
        ::chmod(path, wanted);
}

void tightenEntry(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) == 0)
        tighten(name.constData(), info);
}

// The walk's stop flag, for its callback.
thread_local const std::atomic<bool>* walkStop = nullptr;

int tightenWalked(const char* path, const struct stat* info, int kind, struct FTW*)
{
    if (walkStop && walkStop->load(std::memory_order_relaxed))
        return 1;
    // Links (FTW_SL) are not followed; what cannot be stated (FTW_NS) is left
    // as it is, and a folder that cannot be read (FTW_DNR) still loses the
    // bits of others.
    if (kind == FTW_F || kind == FTW_D || kind == FTW_DNR)
        tighten(path, *info);
    return 0;
}

} // namespace

void tightenTree(const QString& root, const std::atomic<bool>* stop)
{
    const QFileInfo top(root);
    if (!top.isDir() || top.isSymLink())
        return;
    // One stat per entry, read by the walk itself: the folder holds a blob
    // for every stored file.
    walkStop = stop;
    ::nftw(QFile::encodeName(root).constData(), tightenWalked, 32, FTW_PHYS);
    walkStop = nullptr;
}

void tightenFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isFile() && !info.isSymLink())
        tightenEntry(path);
}

} // namespace orvane::platform::firebase
