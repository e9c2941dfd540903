#pragma once
// The MIME type of an attached file, by its name.

#include <QString>

namespace ChatAttachmentMime {
// By the lower-cased extension: the image and video types the assistant
// handles, then the platform's table, else "application/octet-stream".
QString mimeTypeFromFileName(const QString& fileName);
// "image/..." except "image/svg+xml".
bool isImageMime(const QString& mimeType);
} // namespace ChatAttachmentMime
