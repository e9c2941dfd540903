/*
 * Pins down how chat attachments become inline images, files on disk and prompt text for the
 * agent. Each test builds attachments with a local factory, supplies their bytes from memory, and
 * where the helper is a coroutine runs it to its end with runTask. The project type picks the
 * target folder: a hidden staging folder for flutter_app, public/images or public/video for the
 * web types. The records that staging returns are of the type the overlay builder takes, so the
 * overlay tests write such records by hand instead of staging files first.
 */
#include "services/ai/agent/ai_cursor_send_images_helper.h"
#include "services/ai/agent/cursor_agent_client.h"
#include "support/coro_test.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using SendImagesHelper = AiCursorSendImagesHelper;

// Id and file name hold the same text, so a lookup by either one succeeds. The tests therefore do
// not show which of the two the helper uses as a key, for example in the frame counts of the
// overlay test.
MessageAttachmentModel attachment(const QString& name, const QString& mime)
{
    MessageAttachmentModel a;
    a.id = name;
    a.fileName = name;
    a.mimeType = mime;
    a.storagePath = "store/" + name;
    return a;
}

// Bytes by file name; a name without an entry cannot be read.
class FakeReader final : public AiAttachmentByteReader {
public:
    QHash<QString, QByteArray> bytes;
    // The attachment comes by value, so the coroutine frame owns its copy and does not depend on
    // the caller's object.
    QCoro::Task<std::optional<QByteArray>> readBytes(MessageAttachmentModel a) override
    {
        // QHash::value would return an empty array for an unknown name, which looks like a
        // successful read of an empty file. The contains test keeps "cannot be read" apart as
        // nullopt.
        if (!bytes.contains(a.fileName))
            co_return std::nullopt;
        co_return bytes.value(a.fileName);
    }
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened also gives an empty array, so a check through this function
    // only means something when it expects non-empty text, as "USER" and "NEW" below.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AiCursorSendImagesHelperTest, InlineImagesAreBase64OfReadableImagesOnly)
{
    FakeReader reader;
    reader.bytes = {{"a.png", "PNGDATA"}, {"v.mp4", "VID"}, {"s.svg", "<svg/>"}};
    // Each of the four drops out for its own reason: a type with a leading blank and capitals, no
    // bytes in the reader, a video, and an SVG. The reader does hold bytes for a.png, v.mp4 and
    // s.svg, so it is their type that excludes them.
    const QList<CursorSendImage> images = runTask(SendImagesHelper::resolveForAttachments(
        {attachment("a.png", " Image/PNG "), attachment("missing.png", "image/png"), attachment("v.mp4", "video/mp4"),
         attachment("s.svg", "image/svg+xml")},
        reader));
    // " Image/PNG " is not an image type as written (the test is case-sensitive).
    EXPECT_TRUE(images.isEmpty());

    // Here "image/" is in lower case and only the subtype has capitals, which is enough to pass.
    // The result carries the type in lower case, "image/png".
    const QList<CursorSendImage> one =
        runTask(SendImagesHelper::resolveForAttachments({attachment("a.png", "image/PNG")}, reader));
    // ASSERT rather than EXPECT, because indexing one[0] in an empty list is invalid.
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].data, QString::fromLatin1(QByteArray("PNGDATA").toBase64()));
    EXPECT_EQ(one[0].mimeType, "image/png");
}

TEST(AiCursorSendImagesHelperTest, StagingPathsPerStack)
{
    // Rows start with the project type, while stagingRelativePath takes it last. In the name
    // cases, "my photo (1).png" keeps its blank and gets an underscore for each parenthesis. A
    // name of accented letters only, or "..", falls back to "attachment", so the path stays inside
    // its folder.
    const struct {
        const char* type;
        const char* name;
        const char* mime;
        const char* path;
    } rows[] = {
        {"flutter_app", "photo.png", "image/png", ".orvane/staged-attachments/photo.png"},
        {"flutter_app", "clip.mp4", "video/mp4", ".orvane/staged-attachments/clip.mp4"},
        {"web_basic", "photo.png", "image/png", "public/images/photo.png"},
        {"web_basic", "clip.mp4", "video/mp4", "public/video/clip.mp4"},
        {"web_premium", "my photo (1).png", "image/png", "public/images/my photo _1_.png"},
        {"flutter_app", "\u00e9\u00e9\u00e9", "image/png", ".orvane/staged-attachments/attachment"},
        {"web_basic", "..", "image/png", "public/images/attachment"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SendImagesHelper::stagingRelativePath(QString::fromUtf8(row.name), row.mime, row.type), row.path) << row.name;
}

TEST(AiCursorSendImagesHelperTest, TheComposerSaysWhereAWebProjectsCopiesGo)
{
    // The composer holds pending attachments, a different type from the stored messages'
    // attachments, so the factory at the top does not serve here.
    const auto pending = [](const QString& name, const QString& mime) {
        ChatPendingAttachmentModel attachment;
        attachment.id = name;
        attachment.fileName = name;
        attachment.mimeType = mime;
        return attachment;
    };
    const QList<ChatPendingAttachmentModel> media{pending("hero.png", "image/png"), pending("notes.pdf", "application/pdf"),
                                                  pending("intro.mp4", "video/mp4")};
    // The note lists images and videos in their given order and leaves out the PDF. It names only
    // the folder, since staging may still choose another file name, such as photo_2.png for
    // photo.png.
    EXPECT_EQ(SendImagesHelper::projectCopyNote(media, "web_basic"),
              QString::fromUtf8("Copied into the site when sent and saved with its next version: hero.png → "
                                "public/images/, intro.mp4 → public/video/"));
    EXPECT_EQ(SendImagesHelper::projectCopyNote(media, "flutter_app"), std::nullopt) << "a hidden staging copy";
    EXPECT_EQ(SendImagesHelper::projectCopyNote({pending("notes.pdf", "application/pdf")}, "web_premium"), std::nullopt)
        << "nothing is copied";
    EXPECT_EQ(SendImagesHelper::projectCopyNote({}, "web_basic"), std::nullopt);
}

TEST(AiCursorSendImagesHelperTest, StagingTakesFreeNamesAndNeverOverwritesWebFiles)
{
    // All steps below share this one directory, so each sees the files of the earlier ones and
    // their order matters.
    QTemporaryDir project;
    FakeReader reader;
    reader.bytes = {{"photo.png", "NEW"}, {"clip.mp4", "VID"}};
    const QList<MessageAttachmentModel> twice = {attachment("photo.png", "image/png"),
                                                 attachment("photo.png", "image/png")};

    // Flutter: two in one message get two names; a later message replaces the staged copy.
    auto staged = runTask(SendImagesHelper::stageMediaAttachments(twice, project.path(), "flutter_app", reader, {"photo.png"}));
    ASSERT_EQ(staged.size(), 2);
    EXPECT_EQ(staged[0].relativePath, ".orvane/staged-attachments/photo.png");
    EXPECT_EQ(staged[1].relativePath, ".orvane/staged-attachments/photo_2.png");
    EXPECT_TRUE(staged[0].inVision);
    // photo.png is already on disk from the call before, yet the name is not numbered. For
    // flutter_app only the names within one call count as taken.
    staged = runTask(SendImagesHelper::stageMediaAttachments({attachment("photo.png", "image/png")}, project.path(),
                                                   "flutter_app", reader, {}));
    EXPECT_EQ(staged[0].relativePath, ".orvane/staged-attachments/photo.png");

    // Web: the user's own public/images/photo.png stays as it was.
    writeTreeFile(project.path() + "/public/images/photo.png", "USER");
    // For a web project the files on disk count too: photo.png belongs to the user, so the first
    // copy becomes photo_2.png, and the second finds that taken as well and becomes photo_3.png.
    staged = runTask(SendImagesHelper::stageMediaAttachments(twice, project.path(), "web_basic", reader, {}));
    ASSERT_EQ(staged.size(), 2);
    EXPECT_EQ(staged[0].relativePath, "public/images/photo_2.png");
    EXPECT_EQ(staged[1].relativePath, "public/images/photo_3.png");
    EXPECT_EQ(readFile(project.path() + "/public/images/photo.png"), "USER");
    EXPECT_EQ(readFile(project.path() + "/public/images/photo_2.png"), "NEW");

    staged = runTask(SendImagesHelper::stageMediaAttachments(
        {attachment("clip.mp4", "Video/MP4"), attachment("doc.pdf", "application/pdf")}, project.path(), "web_basic",
        reader, {}));
    EXPECT_TRUE(staged.isEmpty()) << "\"Video/MP4\" is no video type as written; a PDF is never staged";
    // The name clip.mp4 is free only because the call before staged nothing; a stray file from it
    // would change the path expected here.
    staged = runTask(
        SendImagesHelper::stageMediaAttachments({attachment("clip.mp4", "video/mp4")}, project.path(), "web_basic", reader, {}));
    ASSERT_EQ(staged.size(), 1);
    // Compares the whole record. The last field, inVision, is false because the call's final list
    // is empty; the first Flutter call named photo.png there and got true.
    EXPECT_EQ(staged[0], (StagedChatImageAttachment{"clip.mp4", "public/video/clip.mp4", "video/mp4", false}));
}

TEST(AiCursorSendImagesHelperTest, AFolderThatCannotBeMadeFailsTheCall)
{
    QTemporaryDir project;
    // A plain file at .orvane makes it impossible to create .orvane/staged-attachments. The reader
    // can supply the bytes, so an unreadable attachment is ruled out as the cause.
    writeTreeFile(project.path() + "/.orvane", "a file where the folder goes");
    FakeReader reader;
    reader.bytes = {{"photo.png", "X"}};
    EXPECT_ANY_THROW(runTask(SendImagesHelper::stageMediaAttachments({attachment("photo.png", "image/png")}, project.path(),
                                                           "flutter_app", reader, {})));
}

TEST(AiCursorSendImagesHelperTest, OverlayTexts)
{
    const QString heading = "## Orvane chat attachments (binding)";
    // After the attachments come the number of inline images, the staged records, a flag that
    // ffmpeg was missing, and the sampled frames per video. An SVG and a PDF alone give no text at
    // all, not even the heading.
    EXPECT_EQ(SendImagesHelper::buildAgentOverlay({attachment("a.svg", "image/svg+xml"), attachment("d.pdf", "application/pdf")},
                                        0, {}, false, {}),
              "");

    // The only image could not be read: nothing inline, nothing staged.
    EXPECT_EQ(SendImagesHelper::buildAgentOverlay({attachment("a.png", "image/png")}, 0, {}, false, {}),
              heading +
                  "\nThe user attached image(s) with this message, but vision payloads could not be resolved. Use the "
                  "staged on-disk paths below."
                  "\nMedia staging failed — ask the user to re-attach the file if you need the asset on disk."
                  "\n- a.png (image/png)");

    // One inline image, one SVG (not counted), two videos with 3 and 0 frames.
    const QList<StagedChatImageAttachment> staged = {
        {"a.png", "public/images/a.png", "image/png", true},
        {"v1.mp4", "public/video/v1.mp4", "video/mp4", false},
        {"v2.mp4", "public/video/v2.mp4", "video/mp4", false},
    };
    // The 3 sampled frames are the sum of 3 and 0. Both videos have inVision false, so it is the
    // frame count that separates "sampled frames in vision + disk" for v1.mp4 from "disk only" for
    // v2.mp4.
    EXPECT_EQ(SendImagesHelper::buildAgentOverlay({attachment("a.png", "image/png"), attachment("s.svg", "image/svg+xml"),
                                         attachment("v1.mp4", "video/mp4"), attachment("v2.mp4", "video/mp4")},
                                        1, staged, false, {{"v1.mp4", 3}, {"v2.mp4", 0}}),
              heading +
                  "\nThe user attached an image with this message. Image bytes are included in this SDK user message "
                  "`images` field — you can see them directly."
                  "\nThe user attached 2 videos. Full clips are staged on disk (SDK does not accept inline video "
                  "bytes). 3 sampled JPEG frame(s) from the clip(s) are also in the SDK `images` field for visual "
                  "context — not full motion or timing."
                  "\nFiles are staged on disk at these project-relative paths — use them in the codebase. Do NOT "
                  "search the workspace for `@filename` tokens from the chat UI."
                  "\n- a.png → public/images/a.png (image/png, vision + disk)"
                  "\n- v1.mp4 → public/video/v1.mp4 (video/mp4, sampled frames in vision + disk)"
                  "\n- v2.mp4 → public/video/v2.mp4 (video/mp4, disk only)");

    const QList<StagedChatImageAttachment> video = {{"v.mp4", "public/video/v.mp4", "video/mp4", false}};
    // Same video, no frames, and only the flag differs between the two calls: true explains the
    // missing tool, false gives the plain "staged on disk only" text. Just the deciding sentence
    // is compared, not the whole overlay.
    EXPECT_TRUE(SendImagesHelper::buildAgentOverlay({attachment("v.mp4", "video/mp4")}, 0, video, true, {})
                    .contains("The user attached a video. ffmpeg/ffprobe was not available on PATH"));
    EXPECT_TRUE(SendImagesHelper::buildAgentOverlay({attachment("v.mp4", "video/mp4")}, 0, video, false, {})
                    .contains("The user attached a video with this message. Videos are staged on disk only — wire "
                              "them with `<video src=\"…\">` or equivalent using the paths below."));
}

} // namespace
