#pragma once
// Unpacking a project's snapshot archive (a zip whose entries are named by
// project-relative path) into the project folder.
//
// The archive is read entry by entry from its file and each file is streamed
// to disk, never held whole in memory. Only regular files are written; a name
// is read with "\" as "/", and an empty name, an absolute one, one with a ".."
// segment, one that would leave the folder through a link, and one that cloud
// saving leaves out are skipped. Each file replaces its namesake atomically
// (a file cut short never replaces what was there).
//
// An archive may not unpack to more than `maxTotalBytes` nor hold a file of
// more than `maxFileBytes`: unpacking stops at the first byte past either,
// with an error; files written before stay.
//
// The libarchive side lives in the on-demand archive library
// (liborvane_tarballs.so), whose entry `orvane_tarballs_unzip` answers the
// function type below.

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

struct ProjectSnapshotZipLimits {
    static constexpr qint64 defaultMaxTotalBytes = qint64(2) * 1024 * 1024 * 1024;
    static constexpr qint64 defaultMaxFileBytes = qint64(512) * 1024 * 1024;
    qint64 maxTotalBytes = defaultMaxTotalBytes;
    qint64 maxFileBytes = defaultMaxFileBytes;
};

struct ProjectSnapshotZipOutcome {
    int written = 0;               // files written
    std::optional<QString> error;  // why unpacking stopped, none when it finished
};

using ProjectSnapshotZipUnpack = ProjectSnapshotZipOutcome(const QString& archiveFile, const QString& folder,
                                                           const ProjectSnapshotZipLimits& limits);

inline constexpr const char* snapshotZipLibraryEntry = "orvane_tarballs_unzip";

namespace ProjectCloudZipHelper {

// Unpacks `archiveFile` into `folder` on a background worker; never throws.
QCoro::Task<ProjectSnapshotZipOutcome> extractSnapshotZip(QString folder, QString archiveFile,
                                                          ProjectSnapshotZipLimits limits = {});

} // namespace ProjectCloudZipHelper
