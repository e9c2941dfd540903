#pragma once
// Least form of the agent's media until image resolution, video key frames
// and media staging land: the images are the image attachments whose bytes
// can be read, sent as they are; no video gives key frames, nothing is
// staged into the project and the task message gets no media overlay.

#include "controller/ai_assistant_controller/ai_prompt_send_neighbours.h"

class AiAgentMediaStagingLeast final : public AiAgentMediaStaging {
public:
    QCoro::Task<QVariantList> imagesForAttachments(QList<MessageAttachmentModel> attachments,
                                                   AiAttachmentBytesReader reader) override;
    QCoro::Task<QStringList> stageMediaAttachments(QString, QString, QList<MessageAttachmentModel>,
                                                   AiAttachmentBytesReader, QStringList) override
    {
        co_return QStringList();
    }
    std::optional<QString> buildAgentOverlay(const QList<MessageAttachmentModel>&, int, const QStringList&) override
    {
        return std::nullopt;
    }
};
