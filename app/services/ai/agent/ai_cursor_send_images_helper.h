#pragma once
// The media a user attached to a chat message, on their way to the coding
// agent: images as inline payloads of the agent request, every image and
// video as a copy inside the project (so the agent can use the asset in the
// code), and the "attachments" section of the task message that says what
// the agent received and where the copies are.
//
// Stageable media are images (not SVG) and videos; other types are neither
// sent nor staged. Attachments whose bytes cannot be read are skipped. In a
// web project the copies go below "public/", next to the user's own files:
// a name already taken on disk there is never overwritten, the copy takes
// the next free name instead. Stateless.

#include "model/message/message_attachment_model.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

struct CursorSendImage;

// Where an attachment's bytes come from (its local bytes or the cloud file store).
class AiAttachmentByteReader {
public:
    virtual ~AiAttachmentByteReader() = default;
    // None when the bytes cannot be had.
    virtual QCoro::Task<std::optional<QByteArray>> readBytes(MessageAttachmentModel attachment) = 0;
};

struct StagedChatImageAttachment {
    QString fileName;
    QString relativePath;
    QString mimeType;
    bool inVision = false;

    bool operator==(const StagedChatImageAttachment&) const = default;
};

class AiCursorSendImagesHelper {
public:
    static inline const QString hiddenStagingFolder = QStringLiteral(".orvane/staged-attachments");
    static inline const QString webImageFolder = QStringLiteral("public/images");
    static inline const QString webVideoFolder = QStringLiteral("public/video");

    // The inline images (base64) of the image attachments whose bytes could be read.
    static QCoro::Task<QList<CursorSendImage>> resolveForAttachments(QList<MessageAttachmentModel> attachments,
                                                                     AiAttachmentByteReader& reader);
    // Copies the media into the project; fails with the first folder or file
    // that cannot be written (FileSystemException).
    static QCoro::Task<QList<StagedChatImageAttachment>>
    stageMediaAttachments(QList<MessageAttachmentModel> attachments, QString projectRoot, QString projectTypeId,
                          AiAttachmentByteReader& reader, QSet<QString> inlineFileNames);
    // The task message's attachments section; empty when there is nothing to say.
    static QString buildAgentOverlay(const QList<MessageAttachmentModel>& attachments, int inlineImageCount,
                                     const QList<StagedChatImageAttachment>& staged, bool videoToolsMissing,
                                     const QHash<QString, int>& sampledFramesByVideo);

    // What the composer says of its pending media before they are sent: in a
    // web project the copies land below "public/", among the site's own files,
    // and are saved with its next version. None where nothing is copied there.
    static std::optional<QString> projectCopyNote(const QList<ChatPendingAttachmentModel>& attachments,
                                                  const QString& projectTypeId);

    static QString stagingRelativePath(const QString& fileName, const QString& mimeType, const QString& projectTypeId);
    // The staging path, or its first free variant "name_2.ext", "name_3.ext", …:
    // free means not used in this call and, below "public/", not on disk in `projectRoot`.
    static QString uniqueRelativePath(const QString& fileName, const QString& mimeType, const QString& projectTypeId,
                                      const QSet<QString>& used, const QString& projectRoot = {});
    static QString normalizeImageMime(const QString& mimeType);
    static bool isVideoMime(const QString& mimeType);
    static bool isStageableMime(const QString& mimeType);
};
