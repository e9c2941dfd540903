// Finds ffmpeg and ffprobe on the user's PATH; the system installs neither.
#include "services/runtime/ffmpeg_cli_helper.h"

#include "services/runtime/orvane_shell_environment_helper.h"

QCoro::Task<std::optional<QString>> FfmpegCliHelper::resolveFfmpeg()
{
    auto lookup = OrvaneShellEnvironmentHelper::lookupOnPath(QStringLiteral("ffmpeg"));
    co_return co_await lookup;
}

QCoro::Task<std::optional<QString>> FfmpegCliHelper::resolveFfprobe()
{
    auto lookup = OrvaneShellEnvironmentHelper::lookupOnPath(QStringLiteral("ffprobe"));
    co_return co_await lookup;
}
