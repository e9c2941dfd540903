/*
 * Turns image attachments into maps of base64 data and MIME type, reading one at a time and
 * keeping their order.
 */
#include "controller/ai_assistant_controller/ai_agent_media_staging_least.h"

#include <QVariantMap>

QCoro::Task<QVariantList> AiAgentMediaStagingLeast::imagesForAttachments(QList<MessageAttachmentModel> attachments,
                                                                        AiAttachmentBytesReader reader)
{
    QVariantList images;
    for (const MessageAttachmentModel& attachment : attachments) {
        // SVG is left out although its type also starts with "image/".
        if (!attachment.mimeType.startsWith(QStringLiteral("image/"))
            || attachment.mimeType == QStringLiteral("image/svg+xml"))
            continue;
        auto reading = reader(attachment);
        const std::optional<QByteArray> bytes = co_await reading;
        // An unreadable or empty attachment is dropped without an error, so the result can be
        // shorter than the input, or empty.
        if (!bytes || bytes->isEmpty())
            continue;
        images.append(QVariantMap{{QStringLiteral("data"), QString::fromLatin1(bytes->toBase64())},
                                  {QStringLiteral("mimeType"), attachment.mimeType}});
    }
    co_return images;
}
