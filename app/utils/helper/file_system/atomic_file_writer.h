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
} // namespace AtomicFileWriter
