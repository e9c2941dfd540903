#pragma once
// The agent's media over the send-images helper: inline images of the image
// attachments, media staged into the project, and the task message's
// attachments section built from what was staged. Videos add their key frames
// to the images, and the section says how many frames each gave (or that the
// tools to cut them were missing).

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
    struct Keyframes {
        int frameCount = 0;
        bool toolsMissing = false;
        QHash<QString, int> framesByFileName;
    };
    static QString attachmentsKey(const QList<MessageAttachmentModel>& attachments);

    // What each staged project path holds, for the overlay that follows.
    QHash<QString, StagedChatImageAttachment> m_staged;
    // The key frames each prompt's attachments gave (keyed by their ids, so
    // turns of two chats at once keep theirs apart), for its overlay.
    QHash<QString, Keyframes> m_keyframes;
};
