#include "infra/file_system/atomic_file_writer.h"

#include "infra/file_system/file_system_exception.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// The temporary file of one write: a short name of its own in the target's
// folder (a name derived from the target's could pass the file system's name
// limit), held under an exclusive lock until it is renamed, so that a sweep
// never takes a file that a live write still fills.
class TemporaryFile {
public:
    explicit TemporaryFile(const QByteArray& target)
    {
        const qsizetype slash = target.lastIndexOf('/');
        const QByteArray suffix(AtomicFileWriter::temporarySuffix);
        m_name = (slash < 0 ? QByteArray() : target.left(slash + 1)) + AtomicFileWriter::temporaryPrefix + "XXXXXX" +
                 suffix;
        // mkstemps creates the file with mode 0600: stored user data stays private.
        m_fd = ::mkstemps(m_name.data(), int(suffix.size()));
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(m_fd);
            ::unlink(m_name.constData());
            m_fd = -1;
            errno = error;
        }
    }
    ~TemporaryFile()
    {
        if (!m_renamed)
            ::unlink(m_name.constData());
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return m_fd; }
    const QByteArray& name() const { return m_name; }
    // Closes the descriptor (and so the lock); returns the close result.
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }
    void markRenamed() { m_renamed = true; }

private:
    QByteArray m_name;
    int m_fd = -1;
    bool m_renamed = false;
};

[[noreturn]] void fail(const char* what, const QString& path, int error)
{
    throw FileSystemException(QString::fromLatin1(what), path, error);
}

} // namespace

namespace AtomicFileWriter {

namespace {

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

enum class Existing { replace, keep };

void writeTemporaryAndRename(const QString& path, const QByteArray& target, const QByteArray& bytes,
                             const struct stat* keep, Existing existing = Existing::replace);

struct stat freshUserFile()
{
    struct stat fresh {};
    fresh.st_mode = S_IFREG | (0666 & ~currentUmask());
    fresh.st_uid = ::geteuid();
    fresh.st_gid = ::getegid();
    return fresh;
}

// Moves the finished temporary file onto the target without replacing an
// entry there. Where the file system cannot rename that way, a hard link
// (which never replaces either) does it, then the temporary name goes.
int renameWithoutReplacing(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::link(from, to) != 0)
        return -1;
    ::unlink(from);
    return 0;
}

} // namespace

void write(const QString& path, const QByteArray& bytes)
{
    writeTemporaryAndRename(path, QFile::encodeName(path), bytes, nullptr);
}

void replaceKeepingAttributes(const QString& path, const QByteArray& bytes)
{
    QByteArray target = QFile::encodeName(path);
    struct stat linkInfo {};
    if (::lstat(target.constData(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        // Renaming over the link would replace it by a plain file: the file it
        // names is replaced instead, beside itself.
        char* resolved = ::realpath(target.constData(), nullptr);
        if (!resolved)
            fail("Cannot resolve link", path, errno);
        target = QByteArray(resolved);
        std::free(resolved);
    }
    struct stat existing {};
    if (::stat(target.constData(), &existing) == 0) {
        writeTemporaryAndRename(path, target, bytes, &existing);
        return;
    }
    const struct stat fresh = freshUserFile();
    writeTemporaryAndRename(path, target, bytes, &fresh);
}

void createNew(const QString& path, const QByteArray& bytes)
{
    const struct stat fresh = freshUserFile();
    writeTemporaryAndRename(path, QFile::encodeName(path), bytes, &fresh, Existing::keep);
}

void moveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        fail("Cannot rename", from, errno);
    // A file system that cannot refuse the replacement itself: the check and
    // the rename are two steps there.
    struct stat existing {};
    if (::lstat(target.constData(), &existing) == 0)
        fail("Cannot rename", from, EEXIST);
    if (::rename(source.constData(), target.constData()) != 0)
        fail("Cannot rename", from, errno);
}

namespace {

void writeTemporaryAndRename(const QString& path, const QByteArray& target, const QByteArray& bytes,
                             const struct stat* keep, Existing existing)
{
    TemporaryFile temp(target);
    if (temp.fd() < 0)
        fail("Cannot create a temporary file", path, errno);
    if (keep) {
        if (keep->st_uid != ::geteuid() || keep->st_gid != ::getegid())
            (void)::fchown(temp.fd(), keep->st_uid, keep->st_gid); // only where allowed
        if (::fchmod(temp.fd(), keep->st_mode & 07777) != 0)
            fail("Cannot set file permissions", path, errno);
    }

    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(temp.fd(), data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write file", path, errno);
        }
        data += written;
        left -= written;
    }
    if (::fsync(temp.fd()) != 0)
        fail("Cannot flush file", path, errno);
    // Renamed while still open and locked: a sweep that runs meanwhile sees a
    // live write. The bytes are on the device already (fsync above).
    const int renamed = existing == Existing::replace ? ::rename(temp.name().constData(), target.constData())
                                                      : renameWithoutReplacing(temp.name().constData(), target.constData());
    if (renamed != 0)
        fail(existing == Existing::replace ? "Cannot replace file" : "Cannot create file", path, errno);
    temp.markRenamed();
    if (temp.close() != 0)
        fail("Cannot close file", path, errno);
}

} // namespace

} // namespace AtomicFileWriter

namespace AtomicFileWriter {

bool isTemporaryName(const QString& fileName)
{
    // The prefix, the six letters or digits mkstemps puts in, the suffix:
    // nothing else, so a user's file that only looks alike is never taken.
    const QLatin1StringView prefix(temporaryPrefix);
    const QLatin1StringView suffix(temporarySuffix);
    constexpr qsizetype randomPart = 6;
    if (fileName.size() != prefix.size() + randomPart + suffix.size() || !fileName.startsWith(prefix) ||
        !fileName.endsWith(suffix))
        return false;
    const auto isLetterOrDigit = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    };
    const QStringView random = QStringView(fileName).sliced(prefix.size(), randomPart);
    return std::all_of(random.begin(), random.end(), isLetterOrDigit);
}

bool removeLeftover(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || !isTemporaryName(info.fileName()))
        return false;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    // A write in progress (in this program or another) holds the lock.
    const bool unused = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool removed = unused && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

int sweepLeftovers(const QString& folder, const std::atomic<bool>* stop)
{
    // The clock the file system stamps files with: a file made after this
    // moment is stamped with it or later.
    struct timespec began {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &began);
    const auto madeBefore = [&began](const struct timespec& stamp) {
        return stamp.tv_sec < began.tv_sec || (stamp.tv_sec == began.tv_sec && stamp.tv_nsec < began.tv_nsec);
    };
    int removed = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext() && !(stop && stop->load(std::memory_order_relaxed))) {
        const QString path = it.next();
        if (!isTemporaryName(it.fileName()))
            continue;
        // A write that began after the sweep may not hold its lock yet.
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && madeBefore(info.st_mtim) &&
            removeLeftover(path))
            ++removed;
    }
    return removed;
}

} // namespace AtomicFileWriter
