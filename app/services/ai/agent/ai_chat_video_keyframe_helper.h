#pragma once
// Still frames of the videos a user attached to a prompt, for the coding
// agent, which takes images but no video: each clip is written to a fresh
// temporary folder, its duration read with ffprobe and evenly spread JPEG
// frames cut with ffmpeg (one child per frame), then the folder is removed.
// Nothing fails towards the caller: missing tools set a flag, a clip that
// cannot be read, probed or cut gives no frames and the next one is tried,
// and every failure is only printed.

#include "model/message/message_attachment_model.h"
#include "services/ai/agent/cursor_agent_client.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

struct AiChatVideoKeyframeResult {
    QList<CursorSendImage> frames;
    // Frames taken, by attachment file name (a later file of the same name
    // replaces the count).
    QHash<QString, int> framesByFileName;
    // ffmpeg or ffprobe could not be found.
    bool toolsMissing = false;
};

class AiChatVideoKeyframeHelper {
public:
    using BytesReader = std::function<QCoro::Task<std::optional<QByteArray>>(MessageAttachmentModel)>;

    static constexpr int maxFramesPerPrompt = 8;
    static constexpr int framesPerVideo = 4;
    static constexpr int maxFrameWidth = 1280;
    static constexpr std::chrono::milliseconds probeTimeout{30000};
    static constexpr std::chrono::milliseconds frameTimeout{45000};
    static inline const QString tempFolderPrefix = QStringLiteral("orvane_video_probe_");
    static inline const QString fallbackFileName = QStringLiteral("clip.bin");

    static QCoro::Task<AiChatVideoKeyframeResult> extractForAttachments(QList<MessageAttachmentModel> attachments,
                                                                        BytesReader readBytes);
    static bool shouldExtract() { return true; }
    // `count` times from 0 to the duration less 0.05 s, evenly spread; all 0
    // for one frame or a duration that is not a finite number above 0.
    static QList<double> computeSampleTimestamps(int count, double durationSec);

    // Test support: other limits for the probe and for each frame (the fixed
    // ones above again with the defaults).
    static void setLimitsForTesting(std::chrono::milliseconds probe = probeTimeout,
                                    std::chrono::milliseconds frame = frameTimeout);

    AiChatVideoKeyframeHelper() = delete;
};
