// liborvane_tarballs: unpacks a project's snapshot zip with libarchive,
// streaming each entry from the archive file to its file on disk.
#include "services/project/project_cloud_zip_helper.h"

#include "infra/file_system/safe_join.h"
#include "services/project/project_disk_sync_helper.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <archive.h>
#include <archive_entry.h>

using namespace Qt::StringLiterals;

namespace {

// Ties the libarchive handle to a scope, so every early return in unpackSnapshotZip also releases
// the archive and the file it holds open.
struct ZipReader {
    archive* handle = archive_read_new();
    ~ZipReader() { archive_read_free(handle); }
};

QString readerError(archive* handle)
{
    // Null when libarchive recorded no text, hence the fallback wording.
    const char* text = archive_error_string(handle);
    return u"The project snapshot cannot be read: "_s + (text ? QString::fromUtf8(text) : u"unknown error"_s);
}

QString entryName(archive_entry* entry)
{
    // No UTF-8 form exists for a name libarchive cannot convert; its raw bytes are then read in
    // the local encoding.
    const char* utf8 = archive_entry_pathname_utf8(entry);
    QString name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(entry));
    // Must precede leavesTheFolder, which splits on "/" alone: "..\a" would otherwise pass as one
    // ordinary segment.
    name.replace(u'\\', u'/');
    return name;
}

bool leavesTheFolder(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/'))
        return true;
    // Whole segments are compared, so "a/../b" is refused although it would end up inside, while
    // "a..b/c" passes.
    for (const QString& segment : name.split(u'/'))
        if (segment == u".."_s)
            return true;
    return false;
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 mebibyte = 1024 * 1024;
    // Picks the largest unit that divides evenly, so the text stays exact: 2147483648 gives "2
    // GiB", 1610612736 gives "1536 MiB", 1500 gives "1500 bytes".
    if (bytes % (1024 * mebibyte) == 0)
        return QString::number(bytes / (1024 * mebibyte)) + u" GiB"_s;
    if (bytes % mebibyte == 0)
        return QString::number(bytes / mebibyte) + u" MiB"_s;
    return QString::number(bytes) + u" bytes"_s;
}

// Stops at the first failure with outcome.error set; files committed before it stay on disk and
// remain counted in outcome.written.
ProjectSnapshotZipOutcome unpackSnapshotZip(const QString& archiveFile, const QString& folder,
                                            const ProjectSnapshotZipLimits& limits)
{
    ProjectSnapshotZipOutcome outcome;
    ZipReader reader;
    archive_read_support_format_zip(reader.handle);
    if (archive_read_open_filename(reader.handle, QFile::encodeName(archiveFile).constData(), 65536) != ARCHIVE_OK) {
        outcome.error = readerError(reader.handle);
        return outcome;
    }
    qint64 total = 0;
    archive_entry* entry = nullptr;
    while (true) {
        const int status = archive_read_next_header(reader.handle, &entry);
        if (status == ARCHIVE_EOF)
            break;
        // libarchive's codes fall as they get worse, so a plain warning passes and its entry is
        // still unpacked.
        if (status < ARCHIVE_WARN) {
            outcome.error = readerError(reader.handle);
            return outcome;
        }
        // Folders and links are passed over; folders arise from mkpath below, so an empty one in
        // the zip is not created.
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const QString name = entryName(entry);
        if (leavesTheFolder(name) || !ProjectDiskSyncHelper::shouldIncludeInCloudSync(name))
            continue;
        const std::optional<QString> target = SafeJoin::join(folder, name);
        if (!target)
            continue;
        if (!QDir().mkpath(QFileInfo(*target).absolutePath())) {
            outcome.error = u"Could not create the folder of "_s + name;
            return outcome;
        }
        // Written beside the file and renamed over it once complete.
        QSaveFile file(*target);
        if (!file.open(QIODevice::WriteOnly)) {
            outcome.error = u"Could not write "_s + name + u": "_s + file.errorString();
            return outcome;
        }
        qint64 fileBytes = 0;
        char buffer[65536];
        while (true) {
            const la_ssize_t read = archive_read_data(reader.handle, buffer, sizeof buffer);
            if (read < 0) {
                // Once cancelled, the QSaveFile leaves whatever stood at the target untouched.
                file.cancelWriting();
                outcome.error = readerError(reader.handle);
                return outcome;
            }
            if (read == 0)
                break;
            // Counts the bytes really unpacked, not the size an entry declares, and does so before
            // they are written. A file of exactly maxFileBytes passes; one byte more ends the run.
            fileBytes += read;
            total += read;
            if (fileBytes > limits.maxFileBytes) {
                file.cancelWriting();
                outcome.error = u"The project snapshot holds a file larger than "_s + sizeText(limits.maxFileBytes)
                                + u": "_s + name;
                return outcome;
            }
            if (total > limits.maxTotalBytes) {
                file.cancelWriting();
                outcome.error = u"The project snapshot unpacks to more than "_s + sizeText(limits.maxTotalBytes);
                return outcome;
            }
            if (file.write(buffer, read) != read) {
                file.cancelWriting();
                outcome.error = u"Could not write "_s + name + u": "_s + file.errorString();
                return outcome;
            }
        }
        if (!file.commit()) {
            outcome.error = u"Could not write "_s + name + u": "_s + file.errorString();
            return outcome;
        }
        ++outcome.written;
    }
    return outcome;
}

} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by that name in the loaded
// library.
extern "C" Q_DECL_EXPORT ProjectSnapshotZipUnpack* orvane_tarballs_unzip()
{
    return &unpackSnapshotZip;
}
