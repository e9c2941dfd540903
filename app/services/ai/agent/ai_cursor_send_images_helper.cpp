// The media a user attached to a chat message, on their way to the coding agent.
#include "services/ai/agent/ai_cursor_send_images_helper.h"

#include "infra/file_system/atomic_file_writer.h"
#include "infra/file_system/file_system_exception.h"
#include "infra/file_system/safe_join.h"
#include "infra/pickers/chat_attachment_mime.h"
#include "model/project/project_type.h"
#include "services/ai/conversations/chat_attachment_helper.h"
#include "services/ai/agent/cursor_agent_client.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// " Image/PNG " becomes "image/png", so that types can be compared and printed in one form.
QString lowerTrimmed(const QString& text)
{
    return text.trimmed().toLower();
}

bool isTakenOnDisk(const QString& projectRoot, const QString& relativePath)
{
    // Only paths below "public/" are looked up on disk. A file in the hidden staging folder counts
    // as free, so a later message with the same file name replaces the earlier copy there.
    if (projectRoot.isEmpty() || !relativePath.startsWith(QLatin1String("public/")))
        return false;
    // A path that safeJoin refuses counts as not taken; stageMediaAttachments joins it again
    // before writing and throws in that case.
    const std::optional<QString> path = safeJoin(projectRoot, relativePath);
    return path && QFileInfo::exists(*path);
}

} // namespace

bool AiCursorSendImagesHelper::isVideoMime(const QString& mimeType)
{
    return ChatAttachmentMime::isVideoMime(mimeType);
}

bool AiCursorSendImagesHelper::isStageableMime(const QString& mimeType)
{
    return ChatAttachmentMime::isStageableMediaMime(mimeType);
}

QString AiCursorSendImagesHelper::normalizeImageMime(const QString& mimeType)
{
    // A type that isImageMime does not accept after lowering is labelled image/png, so the result
    // is never empty.
    const QString lowered = lowerTrimmed(mimeType);
    return ChatAttachmentMime::isImageMime(lowered) ? lowered : QStringLiteral("image/png");
}

QString AiCursorSendImagesHelper::stagingRelativePath(const QString& fileName, const QString& mimeType,
                                                      const QString& projectTypeId)
{
    // The name is sanitized before it is joined to a folder, so the staged name can differ from
    // the one the user sees; StagedChatImageAttachment therefore keeps both.
    const QString name = ChatAttachmentHelper::sanitizeFileName(fileName);
    if (!ProjectType::isWebTypeId(projectTypeId))
        return hiddenStagingFolder + QLatin1Char('/') + name;
    // There are two web folders only: what is not a video goes to the image folder. Callers filter
    // by isStageableMime first, this method does not.
    const QString folder = isVideoMime(lowerTrimmed(mimeType)) ? webVideoFolder : webImageFolder;
    return folder + QLatin1Char('/') + name;
}

std::optional<QString> AiCursorSendImagesHelper::projectCopyNote(const QList<ChatPendingAttachmentModel>& attachments,
                                                                 const QString& projectTypeId)
{
    // Outside web projects the copies go to the hidden staging folder, not among the site's files,
    // so there is nothing to announce.
    if (!ProjectType::isWebTypeId(projectTypeId))
        return std::nullopt;
    QStringList copies;
    for (const ChatPendingAttachmentModel& attachment : attachments) {
        if (!isStageableMime(attachment.mimeType))
            continue;
        // The same folder choice as in stagingRelativePath; if one changes, the other must follow,
        // or the note names the wrong place. Only the folder is given, because the final name is
        // settled at staging and may gain a suffix.
        const QString folder = isVideoMime(lowerTrimmed(attachment.mimeType)) ? webVideoFolder : webImageFolder;
        copies << attachment.fileName + QString::fromUtf8(" \u2192 ") + folder + QLatin1Char('/');
    }
    if (copies.isEmpty())
        return std::nullopt;
    return QStringLiteral("Copied into the site when sent and saved with its next version: ") +
           copies.join(QStringLiteral(", "));
}

QString AiCursorSendImagesHelper::uniqueRelativePath(const QString& fileName, const QString& mimeType,
                                                     const QString& projectTypeId, const QSet<QString>& used,
                                                     const QString& projectRoot)
{
    const QString path = stagingRelativePath(fileName, mimeType, projectTypeId);
    // Two checks, since neither is enough alone: the set knows the names handed out in this call,
    // which is the sole guard in the hidden folder, and the disk check protects the user's own
    // files below "public/". With an empty projectRoot only the set counts.
    const auto isFree = [&](const QString& candidate) {
        return !used.contains(candidate) && !isTakenOnDisk(projectRoot, candidate);
    };
    if (isFree(path))
        return path;
    // The path is a folder, a slash and a name, so a slash is always found, and splitting at the
    // last one keeps the whole folder.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash);
    const QString name = path.mid(slash + 1);
    // Only the last dot splits, and not one at the very start: "a.tar.gz" gives "a.tar_2.gz",
    // while ".env" has no extension here and gives ".env_2".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    // Numbering starts at 2 because the plain name counts as the first: with "photo.png" and
    // "photo_2.png" taken, the result is "photo_3.png".
    for (int n = 2;; ++n) {
        const QString candidate = folder + QLatin1Char('/') + base + QLatin1Char('_') + QString::number(n) + extension;
        if (isFree(candidate))
            return candidate;
    }
}

QCoro::Task<QList<CursorSendImage>>
AiCursorSendImagesHelper::resolveForAttachments(QList<MessageAttachmentModel> attachments,
                                                AiAttachmentByteReader& reader)
{
    QList<CursorSendImage> images;
    for (const MessageAttachmentModel& attachment : attachments) {
        // Videos are left out here; what the agent sees of them are sampled frames, which
        // buildAgentOverlay is told about separately.
        if (!ChatAttachmentMime::isImageMime(attachment.mimeType))
            continue;
        auto reading = reader.readBytes(attachment);
        const std::optional<QByteArray> bytes = co_await reading;
        // A skipped attachment leaves no placeholder, so the result can be shorter than the input
        // and must not be matched to it by index.
        if (!bytes || bytes->isEmpty())
            continue;
        // Base64 is plain ASCII, so the Latin-1 conversion loses nothing. The text is about a
        // third larger than the bytes: 3 bytes become 4 characters.
        images.append({QString::fromLatin1(bytes->toBase64()), normalizeImageMime(attachment.mimeType)});
    }
    co_return images;
}

QCoro::Task<QList<StagedChatImageAttachment>>
AiCursorSendImagesHelper::stageMediaAttachments(QList<MessageAttachmentModel> attachments, QString projectRoot,
                                                QString projectTypeId, AiAttachmentByteReader& reader,
                                                QSet<QString> inlineFileNames)
{
    QList<StagedChatImageAttachment> staged;
    QSet<QString> used;
    for (const MessageAttachmentModel& attachment : attachments) {
        if (!isStageableMime(attachment.mimeType))
            continue;
        auto reading = reader.readBytes(attachment);
        const std::optional<QByteArray> bytes = co_await reading;
        // Checked before a name is chosen, so an unreadable attachment uses up no name and writes
        // no empty file.
        if (!bytes || bytes->isEmpty())
            continue;
        // Chosen after the read has finished, with no suspension between the disk check and the
        // write below, so nothing else on this thread can take the name in between.
        const QString relative =
            uniqueRelativePath(attachment.fileName, attachment.mimeType, projectTypeId, used, projectRoot);
        // Without this, two attachments called "a.png" in one message would share a path in the
        // hidden folder and the second would replace the first. With it the second becomes
        // "a_2.png".
        used.insert(relative);
        const std::optional<QString> target = safeJoin(projectRoot, relative);
        // Throwing ends the whole batch, whereas an attachment that cannot be read is merely
        // skipped.
        if (!target)
            throw FileSystemException(QStringLiteral("The staging path leaves the project"), relative);
        const QString parent = QFileInfo(*target).absolutePath();
        // Creates all missing parents and also succeeds when the folder is already there, so no
        // separate check is needed.
        if (!QDir().mkpath(parent))
            throw FileSystemException(QStringLiteral("Could not create the folder"), parent);
        // The file is written before its entry is appended, so the returned list names only copies
        // that reached the disk.
        AtomicFileWriter::replaceKeepingAttributes(*target, *bytes);

        // Stored in lower case because buildAgentOverlay tests this value for the "image/" prefix.
        QString mime = lowerTrimmed(attachment.mimeType);
        if (mime.startsWith(QLatin1String("image/")))
            mime = normalizeImageMime(mime);
        else if (!isVideoMime(mime) && mime.isEmpty())
            mime = QStringLiteral("application/octet-stream");
        // The vision flag is looked up by the attachment's original name, not by the staged one,
        // so inlineFileNames must hold names as the user attached them.
        staged.append({attachment.fileName, relative, mime, inlineFileNames.contains(attachment.fileName)});
    }
    co_return staged;
}

QString AiCursorSendImagesHelper::buildAgentOverlay(const QList<MessageAttachmentModel>& attachments,
                                                    int inlineImageCount,
                                                    const QList<StagedChatImageAttachment>& staged,
                                                    bool videoToolsMissing,
                                                    const QHash<QString, int>& sampledFramesByVideo)
{
    QList<MessageAttachmentModel> media;
    for (const MessageAttachmentModel& attachment : attachments)
        if (isStageableMime(attachment.mimeType))
            media.append(attachment);
    // An empty string means the task message gets no attachments section, even if there were
    // attachments of other types.
    if (media.isEmpty())
        return {};
    qsizetype imageCount = 0;
    for (const MessageAttachmentModel& attachment : media)
        if (ChatAttachmentMime::isImageMime(attachment.mimeType))
            ++imageCount;
    // Stageable media are either images or videos, so the remainder is the video count: 3 media
    // with 1 image leave 2 videos.
    const qsizetype videoCount = media.size() - imageCount;

    QStringList lines{QStringLiteral("## Orvane chat attachments (binding)")};
    if (imageCount > 0) {
        // The wording follows the payloads that were resolved, not the images attached: with 3
        // attached and 2 readable it says "2 images". At zero the agent is sent to the staged
        // copies instead of being told it can see something.
        if (inlineImageCount < 1) {
            lines.append(QStringLiteral("The user attached image(s) with this message, but vision payloads could not "
                                        "be resolved. Use the staged on-disk paths below."));
        } else {
            const QString phrase = inlineImageCount == 1 ? QStringLiteral("an image")
                                                         : QString::number(inlineImageCount) + QStringLiteral(" images");
            lines.append(QStringLiteral("The user attached ") + phrase +
                         QString::fromUtf8(" with this message. Image bytes are included in this SDK user message "
                                           "`images` field — you can see them directly."));
        }
    }
    if (videoCount > 0) {
        const QString phrase = QStringLiteral("The user attached ") +
                               (videoCount == 1 ? QStringLiteral("a video")
                                                : QString::number(videoCount) + QStringLiteral(" videos"));
        // A sum over all clips, in which zero or negative counts add nothing: counts of 4 and 0
        // give 4.
        int sampledFrames = 0;
        for (const int frames : sampledFramesByVideo)
            if (frames > 0)
                sampledFrames += frames;
        // The order of the cases matters: frames that were obtained win over the missing-tools
        // flag, and the last case covers clips that gave no frames although the tools were found.
        if (sampledFrames > 0) {
            lines.append(phrase + QStringLiteral(". Full clips are staged on disk (SDK does not accept inline video "
                                                 "bytes). ") +
                         QString::number(sampledFrames) +
                         QString::fromUtf8(" sampled JPEG frame(s) from the clip(s) are also in the SDK `images` "
                                           "field for visual context — not full motion or timing."));
        } else if (videoToolsMissing) {
            lines.append(phrase + QString::fromUtf8(". ffmpeg/ffprobe was not available on PATH, so no preview frames "
                                                    "were sent to vision — use the staged paths below (install "
                                                    "ffmpeg for sampled frames)."));
        } else {
            lines.append(phrase + QString::fromUtf8(" with this message. Videos are staged on disk only — wire them "
                                                    "with `<video src=\"…\">` or equivalent using the paths below."));
        }
    }
    if (!staged.isEmpty()) {
        lines.append(QString::fromUtf8("Files are staged on disk at these project-relative paths — use them in the "
                                       "codebase. Do NOT search the workspace for `@filename` tokens from the chat UI."));
        for (const StagedChatImageAttachment& file : staged) {
            // "disk only" stands unless one of the two cases below applies. The frame lookup uses
            // the original file name and gives 0 for an unknown one, so a clip without frames
            // keeps this label.
            QString channel = QStringLiteral("disk only");
            if (file.inVision && file.mimeType.startsWith(QLatin1String("image/")))
                channel = QStringLiteral("vision + disk");
            else if (sampledFramesByVideo.value(file.fileName) >= 1)
                channel = QStringLiteral("sampled frames in vision + disk");
            lines.append(QStringLiteral("- ") + file.fileName + QString::fromUtf8(" → ") + file.relativePath +
                         QStringLiteral(" (") + file.mimeType + QStringLiteral(", ") + channel + QLatin1Char(')'));
        }
    } else {
        // Reached when there were media but not one copy was made. The list then comes from the
        // attachments themselves, with their types as received and no paths, so the agent can
        // still name the files to the user.
        lines.append(QString::fromUtf8("Media staging failed — ask the user to re-attach the file if you need the "
                                       "asset on disk."));
        for (const MessageAttachmentModel& attachment : media)
            lines.append(QStringLiteral("- ") + attachment.fileName + QStringLiteral(" (") + attachment.mimeType +
                         QLatin1Char(')'));
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}
