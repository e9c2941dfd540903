#pragma once
// Files of the application-data folder hold other people's business (mails
// with codes, documents, sessions): only the owner may read them, whatever the
// umask. Folders are 0700, files 0600.

#include <QString>

#include <atomic>

class QFileDevice;

namespace orvane::platform::firebase {

// Creates the folder (and missing parents) and makes it owner-only.
bool ensurePrivateFolder(const QString& path);
// Creates an empty owner-only file when missing, else makes it owner-only; for
// files another library creates (SQLite gives its -wal and -shm files the mode
// of the database file).
bool ensurePrivateFile(const QString& path);
// Makes an open file owner-only (a QSaveFile before commit included).
void makeOwnerOnly(QFileDevice& file);
// True when the file system holding `path` (or its nearest existing parent)
// has no room left for a write.
bool diskIsFull(const QString& path);
// Takes group and other permissions off `root` and everything below it, for
// files an earlier version left open: folders become 0700, files keep only
// their owner's bits (an owner's execute bit stays). Links are not followed.
// For folders the backend owns whole; never for the user's files or tools.
// Ends early once `stop` is set.
void tightenTree(const QString& root, const std::atomic<bool>* stop = nullptr);
// The same for one file; a missing file or a link is left alone.
void tightenFile(const QString& path);

} // namespace orvane::platform::firebase
