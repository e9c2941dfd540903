/*
 * Opens the folder step by step from the root, then walks it depth first and flattens the tree
 * into a list held in memory. Below the root, an entry is reached by its name and the descriptor
 * of its already open parent, so renaming a folder further up does not redirect the walk. One
 * Reader carries the snapshot and the byte count through all levels of the recursion. The first
 * failure stores its text in the snapshot and returns false through every level, leaving the
 * entries gathered so far in place.
 */
#include "infra/file_system/folder_snapshot.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Owns one descriptor and closes it on every way out; copying is barred because two owners would
// close it twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

QString systemError(const QString& what)
{
    return what + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
}

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder at the absolute `path`, each step opened without following a link.
int openFolder(const QString& path, QString* error)
{
    int fd = ::open("/", folderFlags);
    if (fd < 0) {
        *error = systemError(u"/"_s);
        return -1;
    }
    // For /a/b the root opens a and a opens b; each parent is closed once its child has been
    // tried. The caller owns the last descriptor, which for "/" is the root itself.
    for (const QString& step : QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts)) {
        const int next = ::openat(fd, QFile::encodeName(step).constData(), folderFlags);
        ::close(fd);
        if (next < 0) {
            *error = errno == ELOOP || errno == ENOTDIR ? path + u": a step of the path is a link or no folder"_s
                                                          : systemError(path);
            return -1;
        }
        fd = next;
    }
    return fd;
}

class Reader {
public:
    Reader(const FolderSnapshotLimits& limits, FolderSnapshot& snapshot) : m_limits(limits), m_snapshot(snapshot) {}

    // Reads the folder open as `fd`, whose entries are named below `prefix`.
    bool readFolder(int fd, const QString& prefix, int depth)
    {
        // The starting folder is depth 0, so with a limit of 32 a folder at depth 32 is still read
        // and one at 33 fails.
        if (depth > m_limits.depth)
            return fail(prefix + u": folders nested more than "_s + QString::number(m_limits.depth) + u" deep"_s);
        std::vector<QByteArray> names;
        {
            // closedir() also closes the descriptor it was given, so the listing gets a duplicate:
            // fd is still needed below and belongs to the caller.
            const int listed = ::dup(fd);
            DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
            if (!dir) {
                if (listed >= 0)
                    ::close(listed);
                return fail(systemError(prefix.isEmpty() ? u"."_s : prefix));
            }
            // readdir() returns null both at the end and on an error; only errno, cleared
            // beforehand, tells them apart.
            errno = 0;
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            const bool listedWhole = errno == 0;
            ::closedir(dir);
            if (!listedWhole)
                return fail(systemError(prefix.isEmpty() ? u"."_s : prefix));
        }
        std::sort(names.begin(), names.end());
        for (const QByteArray& name : names) {
            const QString path = prefix.isEmpty() ? QFile::decodeName(name) : prefix + u'/' + QFile::decodeName(name);
            struct stat info {};
            if (::fstatat(fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                return fail(systemError(path));
            if (S_ISDIR(info.st_mode)) {
                const Descriptor folder(::openat(fd, name.constData(), folderFlags));
                if (!folder.valid())
                    return fail(systemError(path));
                // Added before its content is read, so a parent precedes its children in the list
                // and an empty folder appears too.
                if (!add(FolderSnapshotEntry{path, true, false, {}}) || !readFolder(folder.get(), path, depth + 1))
                    return false;
            } else if (S_ISREG(info.st_mode)) {
                if (!readFile(fd, name, path))
                    return false;
            }
        }
        return true;
    }

private:
    bool fail(const QString& error)
    {
        m_snapshot.error = error;
        return false;
    }

    bool add(FolderSnapshotEntry entry)
    {
        // Folders count as well as files: with a limit of 4096 the 4097th entry fails.
        if (m_snapshot.entries.size() >= m_limits.entries)
            return fail(u"more than "_s + QString::number(m_limits.entries) + u" files and folders"_s);
        m_snapshot.entries << std::move(entry);
        return true;
    }

    bool readFile(int folder, const QByteArray& name, const QString& path)
    {
        // Without O_NONBLOCK the open could wait forever if the name has become a pipe since it
        // was listed.
        const Descriptor fd(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (!fd.valid() || ::fstat(fd.get(), &info) != 0)
            return fail(systemError(path));
        // Swapped for something else since it was listed: read it as it is now.
        if (!S_ISREG(info.st_mode))
            return true;
        // The limit covers all files together: with 100 allowed and 70 used, a file of 31 fails.
        // Checked before the reserve, so an oversized file costs no memory.
        if (info.st_size > m_limits.bytes - m_bytes)
            return fail(u"larger than "_s + QString::number(m_limits.bytes) + u" bytes in all"_s);
        QByteArray bytes;
        bytes.reserve(qsizetype(info.st_size));
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return fail(systemError(path));
            if (got == 0)
                break;
            // Checked again for each block, since the file may have grown after fstat().
            if (bytes.size() + got > m_limits.bytes - m_bytes)
                return fail(u"larger than "_s + QString::number(m_limits.bytes) + u" bytes in all"_s);
            bytes.append(buffer, got);
        }
        m_bytes += bytes.size();
        return add(FolderSnapshotEntry{path, false, (info.st_mode & S_IXUSR) != 0, std::move(bytes)});
    }

    const FolderSnapshotLimits& m_limits;
    FolderSnapshot& m_snapshot;
    qint64 m_bytes = 0;
};

} // namespace

FolderSnapshot FolderSnapshot::read(const QString& folder, const FolderSnapshotLimits& limits)
{
    FolderSnapshot snapshot;
    if (!QDir::isAbsolutePath(folder)) {
        snapshot.error = folder + u": not an absolute path"_s;
        return snapshot;
    }
    QString error;
    const Descriptor fd(openFolder(folder, &error));
    if (!fd.valid()) {
        snapshot.error = error;
        return snapshot;
    }
    // The result can be dropped, as a failure has already put its text in the snapshot.
    Reader reader(limits, snapshot);
    reader.readFolder(fd.get(), {}, 0);
    return snapshot;
}
