// The type of an attached file, from the picker's description on: which
// attachments go to the agent as inline images, which are copied into the
// project for it, and which are cut into key frames. Only the table's endings
// name a type; anything else is "application/octet-stream", whatever the
// system would guess.

#include "infra/pickers/chat_attachment_mime.h"
#include "services/ai/agent/ai_chat_video_keyframe_helper.h"
#include "services/ai/agent/ai_cursor_send_images_helper.h"
#include "services/ai/agent/cursor_agent_client.h"
#include "services/ai/conversations/chat_attachment_helper.h"

#include "support/coro_test.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The bytes of an attachment as the send path reads a picked file.
class PickedFolderReader final : public AiAttachmentByteReader {
public:
    explicit PickedFolderReader(QString folder) : m_folder(std::move(folder)) {}
    QCoro::Task<std::optional<QByteArray>> readBytes(MessageAttachmentModel attachment) override
    {
        co_return ChatAttachmentHelper::readLocalBytes(m_folder + QLatin1Char('/') + attachment.fileName);
    }

private:
    QString m_folder;
};

struct AttachmentTypeCase {
    const char* name;
    const char* mimeType;
    bool inlineImage; // sent to the agent as an image
    bool staged;      // copied into the project for the agent
    bool video;       // asked for key frames
};

} // namespace

TEST(ChatAttachmentTypes, TheTableDecidesWhatIsSentStagedAndCutIntoFrames)
{
    const AttachmentTypeCase cases[] = {
        {"Photo.JPEG", "image/jpeg", true, true, false},
        {"shot.png", "image/png", true, true, false},
        {"anim.gif", "image/gif", true, true, false},
        {"pic.webp", "image/webp", true, true, false},
        {"IMG_1.heic", "image/heic", true, true, false},
        {"IMG_2.HEIF", "image/heic", true, true, false},
        {"diagram.svg", "image/svg+xml", false, false, false},
        {"clip.MOV", "video/quicktime", false, true, true},
        {"clip.mp4", "video/mp4", false, true, true},
        {"clip.webm", "video/webm", false, true, true},
        {"clip.m4v", "video/x-m4v", false, true, true},
        {"spec.pdf", "application/pdf", false, false, false},
        {"data.json", "application/json", false, false, false},
        {"notes.md", "text/markdown", false, false, false},
        {"notes.txt", "text/plain", false, false, false},
        {"main.dart", "text/plain", false, false, false},
        {"pubspec.yaml", "text/yaml", false, false, false},
        {"ci.YML", "text/yaml", false, false, false},
        // Formats the system knows but the assistant does not handle.
        {"scan.bmp", "application/octet-stream", false, false, false},
        {"movie.mkv", "application/octet-stream", false, false, false},
        {"page.html", "application/octet-stream", false, false, false},
        {"notes", "application/octet-stream", false, false, false},
        {"png", "application/octet-stream", false, false, false},
    };
    QTemporaryDir picked;
    QTemporaryDir project;
    QTemporaryDir emptyPath;
    PickedFolderReader reader(picked.path());
    // No ffmpeg on the path: a video attachment reports the tools missing,
    // anything else never looks for them.
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", emptyPath.path().toUtf8());
    for (const AttachmentTypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = picked.filePath(QString::fromUtf8(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
        file.close();
        const QList<ChatPickedFile> files = ChatAttachmentHelper::pickedFilesFromPaths({path});
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files[0].mimeType, QString::fromUtf8(c.mimeType));
        EXPECT_EQ(ChatAttachmentMime::mimeTypeFromFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.mimeType));

        MessageAttachmentModel attachment;
        attachment.id = files[0].name;
        attachment.fileName = files[0].name;
        attachment.mimeType = files[0].mimeType;
        attachment.sizeBytes = files[0].sizeBytes;
        const QList<CursorSendImage> images =
            runTask(AiCursorSendImagesHelper::resolveForAttachments({attachment}, reader));
        EXPECT_EQ(images.size(), c.inlineImage ? 1 : 0);
        const QList<StagedChatImageAttachment> staged = runTask(AiCursorSendImagesHelper::stageMediaAttachments(
            {attachment}, project.path(), QStringLiteral("flutter_app"), reader, {}));
        EXPECT_EQ(staged.size(), c.staged ? 1 : 0);
        const AiChatVideoKeyframeResult frames = runTask(AiChatVideoKeyframeHelper::extractForAttachments(
            {attachment}, [&reader](MessageAttachmentModel a) { return reader.readBytes(std::move(a)); }));
        EXPECT_EQ(frames.toolsMissing, c.video);
        EXPECT_TRUE(frames.frames.isEmpty());
    }
    qputenv("PATH", savedPath);
}
