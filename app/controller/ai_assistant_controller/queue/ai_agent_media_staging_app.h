#pragma once
// The agent's media over the send-images helper: inline images of the image
// attachments, media staged into the project, and the task message's
// attachments section built from what was staged. Video key frames are not
// extracted yet, so a video is staged but gives no frames.

#include "controller/ai_assistant_controller/queue/ai_prompt_send_neighbours.h"
#include "services/ai/agent/ai_cursor_send_images_helper.h"

#include <QHash>

class AiAgentMediaStagingOfHelper final : public AiAgentMediaStaging {
public:
    QCoro::Task<QVariantList> imagesForAttachments(QList<MessageAttachmentModel> attachments,
                                                   AiAttachmentBytesReader reader) override;
    // A staging failure is printed and stages nothing: the turn goes on with
    // the inline images.
    QCoro::Task<QStringList> stageMediaAttachments(QString projectRoot, QString projectTypeId,
                                                   QList<MessageAttachmentModel> attachments,
                                                   AiAttachmentBytesReader reader, QStringList imageNames) override;
    std::optional<QString> buildAgentOverlay(const QList<MessageAttachmentModel>& attachments, int imageCount,
                                             const QStringList& stagedPaths) override;

private:
    // What each staged project path holds, for the overlay that follows.
    QHash<QString, StagedChatImageAttachment> m_staged;
};
