#include "infra/file_system/atomic_file_writer.h"

#include "infra/file_system/file_system_exception.h"

#include <QByteArray>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TemporaryFile {
public:
    explicit TemporaryFile(const QByteArray& target) : m_name(target + ".tmp-XXXXXX")
    {
        // mkstemp creates the file with mode 0600: stored user data stays private.
        m_fd = ::mkstemp(m_name.data());
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_renamed)
            ::unlink(m_name.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return m_fd; }
    const QByteArray& name() const { return m_name; }
    // Closes the descriptor; returns the close result (errors of delayed writes show here).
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

void writeTemporaryAndRename(const QString& path, const QByteArray& target, const QByteArray& bytes,
                             const struct stat* keep);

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
    struct stat fresh {};
    fresh.st_mode = S_IFREG | (0666 & ~currentUmask());
    fresh.st_uid = ::geteuid();
    fresh.st_gid = ::getegid();
    writeTemporaryAndRename(path, target, bytes, &fresh);
}

namespace {

void writeTemporaryAndRename(const QString& path, const QByteArray& target, const QByteArray& bytes,
                             const struct stat* keep)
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
    if (temp.close() != 0)
        fail("Cannot close file", path, errno);
    if (::rename(temp.name().constData(), target.constData()) != 0)
        fail("Cannot replace file", path, errno);
    temp.markRenamed();
}

} // namespace

} // namespace AtomicFileWriter

namespace AtomicFileWriter {

int sweepLeftovers(const QString& folder)
{
    // The name write() gives its temporary file: the target's name, ".tmp-", six letters or digits.
    static const QRegularExpression temporaryName(QStringLiteral("\\.tmp-[A-Za-z0-9]{6}$"));
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-sweepGraceSeconds);
    int removed = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || !temporaryName.match(info.fileName()).hasMatch() ||
            info.lastModified().toUTC() > cutoff)
            continue;
        if (QFile::remove(info.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace AtomicFileWriter
