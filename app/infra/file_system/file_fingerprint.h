#pragma once
// What a file was at one moment, cheaply told apart from what it is later: its
// device and inode (a file replaced by a rename is another inode), size and
// modification time to the nanosecond (a write in place moves it). A rename
// of the file keeps all of these. Links are followed: the file is the one a
// write through the path would change.

#include <QString>
#include <QtGlobal>

struct FileFingerprint {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const FileFingerprint&) const = default;

    // The file at `path` now; one that cannot be read counts as missing.
    static FileFingerprint of(const QString& path);
};
