/*
 * Reduces one stat() of a path to a comparable value, left at its defaults when the call fails.
 */
#include "infra/file_system/file_fingerprint.h"

#include <QFile>

#include <sys/stat.h>

FileFingerprint FileFingerprint::of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    FileFingerprint fingerprint;
    fingerprint.exists = true;
    fingerprint.device = quint64(info.st_dev);
    fingerprint.inode = quint64(info.st_ino);
    fingerprint.size = qint64(info.st_size);
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
    fingerprint.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    return fingerprint;
}
