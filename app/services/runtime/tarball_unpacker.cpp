// liborvane_tarballs: unpacks a gzip-compressed tar archive held in memory
// with libarchive.
#include "services/runtime/tarball_unpacker.h"

#include "infra/file_system/safe_join.h"
#include "services/runtime/orvane_runtime_bootstrap_models.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

using namespace Qt::StringLiterals;

namespace {

// A ".." segment or an absolute name, after "\" is read as "/".
bool isUnsafeEntryName(const QString& name)
{
    // Empty covers an entry named just "package/", which loses its whole name when the prefix is
    // cut.
    if (name.isEmpty() || name.startsWith(u'/'))
        return true;
    // Whole segments are compared, so "a/../b" is refused while "a..b/c" passes.
    for (const QString& segment : name.split(u'/'))
        if (segment == u".."_s)
            return true;
    return false;
}

// Owns the libarchive handle, so every exit from unpackTarball frees it, the throws included.
struct ArchiveReader {
    archive* handle = archive_read_new();
    ~ArchiveReader() { archive_read_free(handle); }
};

void unpackTarball(const QByteArray& archiveBytes, const QString& root)
{
    ArchiveReader reader;
    archive_read_support_filter_gzip(reader.handle);
    archive_read_support_format_tar(reader.handle);
    // libarchive reads straight from the caller's bytes without a copy, so archiveBytes must stay
    // alive and unchanged until the reader is gone.
    if (archive_read_open_memory(reader.handle, archiveBytes.constData(), static_cast<size_t>(archiveBytes.size()))
        != ARCHIVE_OK)
        throw RuntimeInstallException(u"Could not read the Three.js archive: "_s
                                      + QString::fromUtf8(archive_error_string(reader.handle)));
    archive_entry* entry = nullptr;
    while (true) {
        const int status = archive_read_next_header(reader.handle, &entry);
        if (status == ARCHIVE_EOF)
            break;
        // The status codes fall as the trouble grows: an entry that only raises a warning is still
        // unpacked, anything worse ends the run.
        if (status < ARCHIVE_WARN)
            throw RuntimeInstallException(u"Could not read the Three.js archive: "_s
                                          + QString::fromUtf8(archive_error_string(reader.handle)));
        // Directories and symbolic links are passed over; the folders a file needs are made when
        // that file is written.
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        QString name = QString::fromUtf8(archive_entry_pathname(entry));
        name.replace(u'\\', u'/');
        // Cut before the name is checked: "package/build/a.js" becomes "build/a.js", while
        // "package//etc/a" becomes "/etc/a" and is then refused.
        if (name.startsWith(u"package/"_s))
            name = name.mid(8);
        if (isUnsafeEntryName(name))
            continue;
        const std::optional<QString> target = SafeJoin::join(root, name);
        if (!target)
            continue;
        QDir().mkpath(QFileInfo(*target).absolutePath());
        QFile file(*target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw RuntimeInstallException(u"Could not write "_s + *target);
        char buffer[65536];
        while (true) {
            const la_ssize_t read = archive_read_data(reader.handle, buffer, sizeof buffer);
            if (read < 0)
                throw RuntimeInstallException(u"Could not read the Three.js archive: "_s
                                              + QString::fromUtf8(archive_error_string(reader.handle)));
            if (read == 0)
                break;
            // A short write, as on a full disk, counts as a failure. Files already unpacked stay
            // in place.
            if (file.write(buffer, read) != read)
                throw RuntimeInstallException(u"Could not write "_s + *target);
        }
    }
}

} // namespace

// C linkage keeps the symbol name unmangled; it must equal tarballLibraryEntry, by which the
// library's user finds it.
extern "C" Q_DECL_EXPORT TarballUnpack* orvane_tarballs_unpack()
{
    return &unpackTarball;
}
