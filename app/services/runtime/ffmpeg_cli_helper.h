#pragma once
// Finds ffmpeg and ffprobe on the user's PATH; the system installs neither.

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class FfmpegCliHelper {
public:
    static QCoro::Task<std::optional<QString>> resolveFfmpeg();
    static QCoro::Task<std::optional<QString>> resolveFfprobe();

    FfmpegCliHelper() = delete;
};
