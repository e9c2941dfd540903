/*
 * Serves an agent turn's media in three steps: inline images, files staged into the project, and
 * the text overlay describing both. The first two steps leave records in m_keyframes and m_staged,
 * and buildAgentOverlay reads them back, so it has to run after them with the same attachments and
 * the returned paths. Attachment bytes come through a caller's function, wrapped to fit the
 * helper's reader interface.
 */
#include "controller/ai_assistant_controller/queue/ai_agent_media_staging_app.h"

#include "services/ai/agent/ai_chat_video_keyframe_helper.h"
#include "services/ai/agent/cursor_agent_client.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

#include <exception>

namespace {

// Adapts a plain reader function to the interface the send-images helper expects. It owns its copy
// of the function and must outlive the helper tasks it is passed to.
class ReaderOfFunction final : public AiAttachmentByteReader {
public:
    explicit ReaderOfFunction(AiAttachmentBytesReader read) : m_read(std::move(read)) {}
    QCoro::Task<std::optional<QByteArray>> readBytes(MessageAttachmentModel attachment) override
    {
        auto reading = m_read(std::move(attachment));
        co_return co_await reading;
    }

private:
    AiAttachmentBytesReader m_read;
};

} // namespace

QCoro::Task<QVariantList> AiAgentMediaStagingOfHelper::imagesForAttachments(QList<MessageAttachmentModel> attachments,
                                                                           AiAttachmentBytesReader reader)
{
    // The reader is copied here, not moved, because the key frame extraction below uses it again.
    ReaderOfFunction bytes(reader);
    auto resolving = AiCursorSendImagesHelper::resolveForAttachments(attachments, bytes);
    const QList<CursorSendImage> images = co_await resolving;
    QVariantList out;
    for (const CursorSendImage& image : images)
        out.append(image.toJson());
    if (AiChatVideoKeyframeHelper::shouldExtract()) {
        auto extracting = AiChatVideoKeyframeHelper::extractForAttachments(attachments, reader);
        const AiChatVideoKeyframeResult keyframes = co_await extracting;
        for (const CursorSendImage& frame : keyframes.frames)
            out.append(frame.toJson());
        // Recorded even with zero frames, so that the overlay can still learn that the tools were
        // missing.
        m_keyframes.insert(attachmentsKey(attachments),
                           {int(keyframes.frames.size()), keyframes.toolsMissing, keyframes.framesByFileName});
    }
    co_return out;
}

QCoro::Task<QStringList> AiAgentMediaStagingOfHelper::stageMediaAttachments(QString projectRoot, QString projectTypeId,
                                                                           QList<MessageAttachmentModel> attachments,
                                                                           AiAttachmentBytesReader reader,
                                                                           QStringList imageNames)
{
    ReaderOfFunction bytes(std::move(reader));
    QList<StagedChatImageAttachment> staged;
    try {
        auto staging = AiCursorSendImagesHelper::stageMediaAttachments(
            std::move(attachments), std::move(projectRoot), std::move(projectTypeId), bytes,
            QSet<QString>(imageNames.cbegin(), imageNames.cend()));
        staged = co_await staging;
    } catch (const std::exception& error) {
        qWarning().noquote() << "ControllerAiAssistant.stageMediaAttachments: " << error.what();
        co_return QStringList();
    }
    QStringList paths;
    for (const StagedChatImageAttachment& item : staged) {
        // The path is the key by which the overlay finds the item again; staging the same path
        // twice keeps the later item.
        m_staged.insert(item.relativePath, item);
        paths.append(item.relativePath);
    }
    co_return paths;
}

std::optional<QString> AiAgentMediaStagingOfHelper::buildAgentOverlay(const QList<MessageAttachmentModel>& attachments,
                                                                      int imageCount, const QStringList& stagedPaths)
{
    QList<StagedChatImageAttachment> staged;
    // Paths without a staging record are left out of the overlay.
    for (const QString& path : stagedPaths)
        if (const auto it = m_staged.constFind(path); it != m_staged.constEnd())
            staged.append(*it);
    // Taking removes the record, so it serves one overlay. With no record the defaults apply: no
    // frames, no tools missing.
    const Keyframes keyframes = m_keyframes.take(attachmentsKey(attachments));
    // The image count includes the key frames, which the overlay reports separately: 5 images with
    // 3 frames give 2 attached images. The lower bound keeps a smaller count from going negative.
    const QString overlay =
        AiCursorSendImagesHelper::buildAgentOverlay(attachments, std::max(0, imageCount - keyframes.frameCount), staged,
                                                    keyframes.toolsMissing, keyframes.framesByFileName);
    if (overlay.trimmed().isEmpty())
        return std::nullopt;
    return overlay;
}

// Order matters: the same attachments in another order give another key, and the overlay would not
// find their frames.
QString AiAgentMediaStagingOfHelper::attachmentsKey(const QList<MessageAttachmentModel>& attachments)
{
    QStringList ids;
    for (const MessageAttachmentModel& attachment : attachments)
        ids.append(attachment.id + QLatin1Char('/') + attachment.fileName);
    return ids.join(QLatin1Char('\n'));
}
