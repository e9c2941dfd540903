#pragma once
// Replaces a file's content atomically: the bytes go to a temporary file beside
// the target, are flushed to the device, and the temporary file is renamed over
// the target. Readers see the old content or the new, never a part; a failed
// write removes its temporary file and leaves the target as it was.
// Not serialised: callers that write one file from several places queue their
// writes themselves.

#include <atomic>

class QByteArray;
class QString;

namespace AtomicFileWriter {
// Throws FileSystemException (with the OS error number) on failure.
// The new file is private (0600): for stored application data.
void write(const QString& path, const QByteArray& bytes);

// As write(), for a user's own file: an existing file keeps its permissions
// (and owner, where allowed), a link is written through to the file it names
// and stays a link, and a new file gets the usual mode (0666 less the umask).
void replaceKeepingAttributes(const QString& path, const QByteArray& bytes);

// Makes a new file of the user's (the usual mode, 0666 less the umask) with
// the bytes, never replacing anything: when an entry of that name exists (a
// file, a folder, a link) it throws with EEXIST and the entry stays as it was.
void createNew(const QString& path, const QByteArray& bytes);

// Renames a file or folder, never replacing an entry of the new name (the
// rename fails with EEXIST instead); throws FileSystemException on failure.
void moveWithoutReplacing(const QString& from, const QString& to);

// The temporary file of a write is named with this prefix, six random letters
// or digits and this suffix, in the target's folder, whatever the target's
// name: a name of the program's own that no user's file has by chance.
inline constexpr const char* temporaryPrefix = ".orvane-save-";
inline constexpr const char* temporarySuffix = ".orvane-tmp";
// True for exactly the names a write gives its temporary file.
bool isTemporaryName(const QString& fileName);
// Removes `path` when it is a temporary file that no write holds any more (a
// write in progress, of this program or another, holds a lock on it). Answers
// whether it went.
bool removeLeftover(const QString& path);
// Removes the temporary files that writes cut short left in `folder` and below
// (links are not followed). Answers how many went. A file changed since the
// sweep began is a write of now, never a leftover, so the sweep may run beside
// this program's writes (a write takes its lock just after making its file);
// it ends early once `stop` is set.
int sweepLeftovers(const QString& folder, const std::atomic<bool>* stop = nullptr);
} // namespace AtomicFileWriter
