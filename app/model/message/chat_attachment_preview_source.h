#pragma once
// What a preview of an attachment needs: a pending attachment previews from
// its file on disk, a sent one from its download address.

#include "model/message/message_attachment_model.h"

#include <QString>

#include <optional>

struct ChatAttachmentPreviewSource {
    QString fileName;
    QString mimeType;
    std::optional<QString> localPath;
    std::optional<QString> storageUrl;

    static ChatAttachmentPreviewSource fromPending(const ChatPendingAttachmentModel& attachment);
    // An empty download address counts as none.
    static ChatAttachmentPreviewSource fromMessage(const MessageAttachmentModel& attachment);

    // An image type other than SVG.
    bool isImage() const;
    bool hasLocalPreview() const { return localPath && !localPath->trimmed().isEmpty(); }

    bool operator==(const ChatAttachmentPreviewSource&) const = default;
};
