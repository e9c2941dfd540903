#pragma once
// The MIME type of an attached file, by its name, and the classes of MIME
// types the assistant treats apart (images it shows, media it stages for the
// agent). Only the table's endings name a type: any other file is
// "application/octet-stream", whatever the system would guess, so that what
// is sent as an image or cut into key frames is always a format the
// assistant handles.

#include <QString>

namespace ChatAttachmentMime {
// By the lower-cased name's ending, the first of the table that matches;
// "application/octet-stream" when none does.
QString mimeTypeFromFileName(const QString& fileName);
// "image/..." except "image/svg+xml".
bool isImageMime(const QString& mimeType);
// "video/...".
bool isVideoMime(const QString& mimeType);
// An image or a video by the two rules above.
bool isStageableMediaMime(const QString& mimeType);
} // namespace ChatAttachmentMime
