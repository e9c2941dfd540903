#pragma once
// Sound previews (the application keeps one set for all its previews): one loaded sound and one voice per
// owner (an open audio preview), played through the host's audio engine.
// Keyed by owner so that closing one preview, or loading another file in it,
// stops and frees only that preview's sound, never another's.
//
// A voice the engine no longer knows (it played to its end) reads as position
// zero and not playing; the next toggle plays the sound from its start. A
// seek without a voice leaves a paused voice at that position.

#include <QCoro/QCoroTask>

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The host's audio engine, in the terms the previews use: sources are loaded
// files, voices are playing or paused instances of a source.
class AudioEngine {
public:
    virtual ~AudioEngine() = default;
    virtual QCoro::Task<void> initialize() = 0;
    virtual bool isInitialized() const = 0;
    // Throws std::runtime_error when the file cannot be loaded as a sound.
    virtual QCoro::Task<int> loadFile(QString path) = 0;
    virtual int play(int source, bool paused) = 0;
    virtual bool isValidVoice(int voice) const = 0;
    virtual bool paused(int voice) const = 0;
    virtual void setPause(int voice, bool paused) = 0;
    virtual void seek(int voice, std::chrono::milliseconds position) = 0;
    virtual std::chrono::milliseconds position(int voice) const = 0;
    virtual std::chrono::milliseconds length(int source) const = 0;
    virtual QCoro::Task<void> stop(int voice) = 0;
    virtual QCoro::Task<void> free(int source) = 0;
};

class AudioHelper {
public:
    using Owner = const void*;

    // Tests and the screenshot views hand in their own engine; the program's
    // is made on first use.
    explicit AudioHelper(std::unique_ptr<AudioEngine> engine = nullptr);
    ~AudioHelper();

    QCoro::Task<void> ensureInitialized();
    QCoro::Task<void> loadPreview(Owner owner, QString path);
    QCoro::Task<void> togglePreviewPlayback(Owner owner);
    QCoro::Task<void> seekPreview(Owner owner, std::chrono::milliseconds position);
    QCoro::Task<void> stopPreview(Owner owner);
    std::chrono::milliseconds previewPosition(Owner owner) const;
    std::chrono::milliseconds previewDuration(Owner owner) const;
    bool isPreviewPlaying(Owner owner) const;
    std::optional<QString> loadedPath(Owner owner) const;

    // Throws std::runtime_error when there is none (the media player cannot
    // be loaded).
    AudioEngine& engine();

private:
    struct Voice {
        std::optional<int> source;
        std::optional<int> voiceHandle;
        std::optional<QString> loadedPath;
    };
    bool hasValidVoice(const Voice& voice) const;

    std::unique_ptr<AudioEngine> m_engine;
    QHash<Owner, Voice> m_voices;
    // The newest load of each owner: a load overtaken by another load or by a
    // stop of its owner frees what it loaded.
    QHash<Owner, quint64> m_loads;
    quint64 m_lastLoad = 0;
};

// The program's engine over the platform's media player (loaded on demand,
// media_player_library.h); none when the media player cannot be loaded.
std::unique_ptr<AudioEngine> makeMediaPlayerAudioEngine();
