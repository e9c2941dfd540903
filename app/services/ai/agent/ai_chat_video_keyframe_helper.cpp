// Still frames of the videos a user attached to a prompt, for the coding agent, which takes images but no video.
#include "services/ai/agent/ai_chat_video_keyframe_helper.h"

#include "infra/error/error_text.h"
#include "infra/process/safe_process_helper.h"
#include "infra/pickers/chat_attachment_mime.h"
#include "services/ai/conversations/chat_attachment_helper.h"
#include "services/runtime/ffmpeg_cli_helper.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

using Helper = AiChatVideoKeyframeHelper;

// Turns attached videos into base64 JPEG images by running ffprobe and ffmpeg on temporary copies.
// extractForAttachments picks the videos, finds both tools and handles one video after another
// under a shared frame budget. For each, extractFromBytes writes the file, probes its duration,
// and cuts a frame at every time from computeSampleTimestamps. A failed frame or video is logged
// or skipped and the rest goes on. The two limits here are shared by all runs in the process.
std::chrono::milliseconds probeLimit = Helper::probeTimeout;
std::chrono::milliseconds frameLimit = Helper::frameTimeout;

// Rethrows to get the type back, so the pointer must not be null; both callers use it only after
// catching something. Handlers are tried in order, which is why the general one stands below the
// process exceptions.
QString failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ProcessException& e) {
        return e.message();
    } catch (const ProcessTimeoutException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return ErrorText::of(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Gives 0 when the tool fails or prints no number, which callers read as an unknown duration.
// Exceptions pass through to extractFromBytes and cost the video all its frames. Parameters are
// taken by value so that they live in the coroutine across its suspensions.
QCoro::Task<double> probeDurationSec(ProcessEnvironment environment, QString ffprobe, QString videoPath)
{
    ProcessOptions options;
    options.environment = std::move(environment);
    // These options make ffprobe print the bare number of seconds, without section or key names,
    // so the output can be parsed directly.
    auto running = SafeProcessHelper::runWithTimeout(
        std::move(ffprobe),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
         QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1:nokey=1"), std::move(videoPath)},
        probeLimit, std::move(options));
    const ProcessResult result = co_await running;
    if (result.exitCode != 0)
        co_return 0.0;
    bool ok = false;
    const double seconds = result.standardOutput.trimmed().toDouble(&ok);
    co_return ok ? seconds : 0.0;
}

// Returns an empty array on every failure, so one bad frame does not end the loop over the others.
QCoro::Task<QByteArray> extractJpegFrame(ProcessEnvironment environment, QString ffmpeg, QString videoPath, double at)
{
    std::exception_ptr failure;
    try {
        ProcessOptions options;
        options.environment = std::move(environment);
        // "-ss" before "-i" seeks in the input instead of decoding up to that point. The scale
        // never enlarges a narrow video, and -2 keeps the proportions with an even height. The
        // quotes keep the comma in min() from being read as a filter separator. The image goes to
        // standard output.
        auto starting = SafeProcessHelper::start(
            std::move(ffmpeg),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QString::number(at, 'f', 3),
             QStringLiteral("-i"), std::move(videoPath), QStringLiteral("-frames:v"), QStringLiteral("1"),
             QStringLiteral("-vf"), QStringLiteral("scale='min(%1,iw)':-2").arg(Helper::maxFrameWidth),
             QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-vcodec"), QStringLiteral("mjpeg"),
             QStringLiteral("-")},
            std::move(options));
        const std::shared_ptr<OrvaneProcess> process = co_await starting;
        // Shared with the listener, which may hold on to it independently of this coroutine.
        auto bytes = std::make_shared<QByteArray>();
        process->standardOutput().listen(nullptr, [bytes](const QByteArray& chunk) { bytes->append(chunk); });
        process->standardError().listen(nullptr, [](const QByteArray&) {});
        // The limit bounds the whole run: a child that keeps its output open
        // is stopped like one that never exits.
        auto collecting = process->standardOutput().waitClosed(frameLimit);
        const bool closed = co_await collecting;
        // If the output did not close in time, the child gets no further wait; if it did, it has
        // up to frameLimit to exit.
        auto exiting = SafeProcessHelper::exitWithinOrStop(process, closed ? frameLimit
                                                                           : std::chrono::milliseconds(0));
        const BoundedExit exit = co_await exiting;
        // Bytes from a stopped or failed run may be a partial image and are dropped. A clean exit
        // without output, as after a seek past the last frame, also means no frame.
        if (exit.timedOut || exit.exitCode != 0 || bytes->isEmpty())
            co_return QByteArray();
        co_return *bytes;
    } catch (...) {
        failure = std::current_exception();
    }
    qDebug().noquote() << "AiChatVideoKeyframeHelper._extractJpegFrame: " + failureText(failure);
    co_return QByteArray();
}

QCoro::Task<QList<QByteArray>> extractFromBytes(QByteArray bytes, ProcessEnvironment environment, QString ffmpeg,
                                                QString ffprobe, QString fileName, int frameCount)
{
    QList<QByteArray> frames;
    // Lives in the coroutine's frame, so the folder stays in place while the tools run and goes
    // when the coroutine ends.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(Helper::tempFolderPrefix + QStringLiteral("XXXXXX")));
    folder.setAutoRemove(true);
    std::exception_ptr failure;
    try {
        if (!folder.isValid())
            throw std::runtime_error("cannot create a temporary folder: " + folder.errorString().toStdString());
        QString safeName = ChatAttachmentHelper::sanitizeFileName(fileName);
        // With an empty name, the path would be the folder itself.
        if (safeName.isEmpty())
            safeName = Helper::fallbackFileName;
        const QString videoPath = folder.filePath(safeName);
        QFile file(videoPath);
        // The size check catches a short write, and the flush brings out errors that buffering
        // would hide. The file must be complete before ffprobe opens it.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            throw std::runtime_error("cannot write " + videoPath.toStdString() + ": " + file.errorString().toStdString());
        file.close();
        auto probing = probeDurationSec(environment, ffprobe, videoPath);
        const double duration = co_await probing;
        // Frames are cut one at a time in time order; empty ones are left out, so fewer than
        // frameCount may come back.
        for (const double at : Helper::computeSampleTimestamps(frameCount, duration)) {
            auto cutting = extractJpegFrame(environment, ffmpeg, videoPath, at);
            QByteArray frame = co_await cutting;
            if (!frame.isEmpty())
                frames.append(std::move(frame));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qDebug().noquote() << "AiChatVideoKeyframeHelper._extractFromBytes: " + failureText(failure);
        // After an exception the video yields nothing, even if some frames were already cut.
        frames.clear();
    }
    // QTemporaryDir removes the folder and its content here, ignoring failures.
    co_return frames;
}

} // namespace

// Changes the limits for the whole process, without locking; a run in progress uses the new values
// from its next tool start or wait.
void AiChatVideoKeyframeHelper::setLimitsForTesting(std::chrono::milliseconds probe, std::chrono::milliseconds frame)
{
    probeLimit = probe;
    frameLimit = frame;
}

QList<double> AiChatVideoKeyframeHelper::computeSampleTimestamps(int count, double durationSec)
{
    const int n = std::max(1, count);
    // Also keeps the division by n - 1 below from dividing by zero.
    if (n == 1)
        return {0.0};
    // An infinite, negative or not-a-number duration counts as unknown and gives n times 0.
    const double duration = std::isfinite(durationSec) && durationSec > 0 ? durationSec : 0.0;
    // Stops short of the end, where a seek would find no frame. For 4 frames of a 10 second video,
    // last is 9.95 and the times are 0, about 3.32, 6.63 and 9.95.
    const double last = std::max(0.0, duration - 0.05);
    QList<double> times;
    times.reserve(n);
    for (int i = 0; i < n; ++i)
        times.append(duration > 0 ? i * last / (n - 1) : 0.0);
    return times;
}

QCoro::Task<AiChatVideoKeyframeResult> AiChatVideoKeyframeHelper::extractForAttachments(
    QList<MessageAttachmentModel> attachments, BytesReader readBytes)
{
    QList<MessageAttachmentModel> videos;
    for (const MessageAttachmentModel& attachment : attachments)
        if (ChatAttachmentMime::isVideoMime(attachment.mimeType))
            videos.append(attachment);
    // Prompts without a video end here, before any search for the tools.
    if (videos.isEmpty())
        co_return {};

    auto findingProbe = FfmpegCliHelper::resolveFfprobe();
    const std::optional<QString> ffprobe = co_await findingProbe;
    auto findingFfmpeg = FfmpegCliHelper::resolveFfmpeg();
    const std::optional<QString> ffmpeg = co_await findingFfmpeg;
    if (!ffprobe || !ffmpeg) {
        AiChatVideoKeyframeResult missing;
        missing.toolsMissing = true;
        co_return missing;
    }
    const ProcessEnvironment environment = OrvaneShellEnvironmentHelper::augmentedShellEnvironment();

    AiChatVideoKeyframeResult result;
    // Shared by all videos in attachment order. With a budget of 10 and 4 per video, three videos
    // would get 4, 4 and 2, and a fourth would not even be read.
    int budget = maxFramesPerPrompt;
    const int perVideo = std::clamp(framesPerVideo, 1, 12);
    for (const MessageAttachmentModel& video : videos) {
        if (budget < 1)
            break;
        std::optional<QByteArray> bytes;
        // A read that throws leaves `bytes` empty, so only this video is skipped.
        try {
            auto reading = readBytes(video);
            bytes = co_await reading;
        } catch (const std::exception& error) {
            qDebug().noquote() << "AiChatVideoKeyframeHelper._extractFromBytes: " + ErrorText::of(error);
        }
        if (!bytes || bytes->isEmpty())
            continue;
        auto extracting = extractFromBytes(*bytes, environment, *ffmpeg, *ffprobe, video.fileName,
                                           std::min(budget, perVideo));
        const QList<QByteArray> frames = co_await extracting;
        // A video without frames uses no budget and gets no entry in framesByFileName.
        if (frames.isEmpty())
            continue;
        result.framesByFileName.insert(video.fileName, int(frames.size()));
        for (const QByteArray& frame : frames)
            result.frames.append(CursorSendImage{QString::fromLatin1(frame.toBase64()), QStringLiteral("image/jpeg")});
        // Charges the frames obtained, not those asked for, so what a failed cut leaves over goes
        // to later videos.
        budget -= int(frames.size());
    }
    co_return result;
}
