/*
 * Reduces a pending or a sent attachment to one preview source that carries a local path or a
 * download address, never both.
 */
#include "model/message/chat_attachment_preview_source.h"

#include "infra/pickers/chat_attachment_mime.h"

ChatAttachmentPreviewSource ChatAttachmentPreviewSource::fromPending(const ChatPendingAttachmentModel& attachment)
{
    // The values fill the struct by position, so their order must follow the order of its fields.
    return {attachment.fileName, attachment.mimeType, attachment.localPath, std::nullopt};
}

ChatAttachmentPreviewSource ChatAttachmentPreviewSource::fromMessage(const MessageAttachmentModel& attachment)
{
    std::optional<QString> url;
    if (!attachment.storageUrl.isEmpty())
        url = attachment.storageUrl;
    return {attachment.fileName, attachment.mimeType, std::nullopt, url};
}

bool ChatAttachmentPreviewSource::isImage() const
{
    return ChatAttachmentMime::isImageMime(mimeType);
}
