#pragma once
// The media player's library: what plays video and sound through Qt
// Multimedia (and the sound system under it), loaded when a video or sound
// preview first needs it, so a start never loads the media stack.

#include <QString>

#include <memory>

class AudioEngine;
class QWidget;

struct MediaPlayerLibraryCalls {
    // The sound previews' engine over the platform's media player.
    std::unique_ptr<AudioEngine> (*audioEngine)();
    // A new widget of `parent` playing the video at `absolutePath` on black,
    // with the badge of `relativePath` and its controls; one the player cannot
    // read shows "Could not load video".
    QWidget* (*videoPreview)(const QString& absolutePath, const QString& relativePath, QWidget* parent);
};
inline constexpr const char* mediaPlayerLibraryName = "orvane_media_player";
inline constexpr const char* mediaPlayerLibraryEntry = "orvane_media_player_calls";

namespace MediaPlayerLibrary {
// The library's calls, loading it on the first call; none when it cannot be
// loaded (logged once).
const MediaPlayerLibraryCalls* calls();
} // namespace MediaPlayerLibrary

// Inside the library: the engine behind `audioEngine`.
std::unique_ptr<AudioEngine> mediaPlayerAudioEngine();
