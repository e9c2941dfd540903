#pragma once
// Files attached to chat messages: the files picked or dropped in the
// composer, and their bytes for the upload. No attachment may be larger than
// maxAttachmentBytes: larger files are refused when they are picked or
// dropped, and again when their bytes are read (a file may grow after it was
// attached).

#include "infra/pickers/chat_attachment_mime.h"
#include "infra/pickers/chat_picked_file.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ChatAttachmentHelper {
// The composer's promise: "max 10 MB" per attachment.
inline constexpr qint64 maxAttachmentBytes = 10LL * 1024 * 1024;

// Each trimmed, non-empty path of an existing file no larger than the limit,
// as a picked file; others are skipped, a refused one with a printed line.
QList<ChatPickedFile> pickedFilesFromPaths(const QStringList& paths);
// The file's bytes; none (after a printed line) when it cannot be read or
// is larger than the limit.
std::optional<QByteArray> readLocalBytes(const QString& path);
// A name safe for a storage path and the local file system: every character
// but ASCII letters, digits, "_", ".", "-" and blank becomes "_", the result
// is trimmed; a name with none of those characters (other than blanks) is
// "attachment", and so is a name of only dots (such names point at folders).
QString sanitizeFileName(const QString& name);
} // namespace ChatAttachmentHelper
