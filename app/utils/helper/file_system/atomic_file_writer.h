#pragma once
// Replaces a file's content atomically: the bytes go to a temporary file beside
// the target, are flushed to the device, and the temporary file is renamed over
// the target. Readers see the old content or the new, never a part; a failed
// write removes its temporary file and leaves the target as it was.
// Not serialised: callers that write one file from several places queue their
// writes themselves.

class QByteArray;
class QString;

namespace AtomicFileWriter {
// Throws FileSystemException (with the OS error number) on failure.
void write(const QString& path, const QByteArray& bytes);

// Temporary files younger than this are left alone by the sweep: another
// instance of the application may be writing them.
inline constexpr int sweepGraceSeconds = 600;
// Removes the temporary files that runs killed during a write left in `folder`
// and below (links are not followed), once older than sweepGraceSeconds.
// Answers how many went.
int sweepLeftovers(const QString& folder);
} // namespace AtomicFileWriter
