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
// The name with every character other than an ASCII letter or digit, "_",
// ".", "-" or blank turned into "_", trimmed; "attachment" when that is
// empty or only dots.
QString sanitizeFileName(const QString& name);
} // namespace ChatAttachmentHelper
