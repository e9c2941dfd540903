#pragma once
// A folder's files and folders as read at one go, never through a link:
// every step of the folder's own path and every entry below it is opened
// without following links, so a link swapped in while it is read (the folder,
// one of its folders or files) is never followed out of it. Links found
// below the folder are left out, and so is whatever is neither a file nor a
// folder (a pipe, a socket, a device).

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct FolderSnapshotEntry {
    QString path; // relative to the folder, "/" between names
    bool folder = false;
    bool executable = false; // a file its owner may run
    QByteArray bytes;        // a file's content
};

struct FolderSnapshotLimits {
    int entries = 4096;
    qint64 bytes = 32LL * 1024 * 1024;
    int depth = 32;
};

struct FolderSnapshot {
    // Each folder ahead of what it holds, the names of a folder in byte order.
    QList<FolderSnapshotEntry> entries;
    // Set: the folder could not be read whole (a step of its path is a link,
    // a file cannot be read, a limit is passed), and the entries are not all.
    std::optional<QString> error;

    // `folder` must be an absolute path.
    static FolderSnapshot read(const QString& folder, const FolderSnapshotLimits& limits = {});
};
