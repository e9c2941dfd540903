// Sound previews for the whole program.
#include "widgets/preview/audio_helper.h"

#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "widgets/preview/media_player_library.h"

#include <stdexcept>

AudioHelper::AudioHelper(std::unique_ptr<AudioEngine> engine) : m_engine(std::move(engine)) {}

AudioHelper::~AudioHelper() = default;

// Makes the engine on first use. A failed attempt leaves m_engine null, so the next call tries
// again.
AudioEngine& AudioHelper::engine()
{
    if (!m_engine)
        m_engine = makeMediaPlayerAudioEngine();
    if (!m_engine)
        throw std::runtime_error("the media player is not available");
    return *m_engine;
}

std::unique_ptr<AudioEngine> makeMediaPlayerAudioEngine()
{
    const MediaPlayerLibraryCalls* player = MediaPlayerLibrary::calls();
    // A null engine here becomes the exception that engine() throws.
    return player ? player->audioEngine() : nullptr;
}

bool AudioHelper::hasValidVoice(const Voice& voice) const
{
    // The order matters: the engine is asked about a voice only once it exists and is initialized.
    // Asking never creates an engine.
    return m_engine && voice.voiceHandle && m_engine->isInitialized() && m_engine->isValidVoice(*voice.voiceHandle);
}

QCoro::Task<void> AudioHelper::ensureInitialized()
{
    AudioEngine& audio = engine();
    if (!audio.isInitialized()) {
        auto starting = audio.initialize();
        co_await starting;
    }
}

QCoro::Task<void> AudioHelper::loadPreview(Owner owner, QString path)
{
    auto initializing = ensureInitialized();
    co_await initializing;
    const Voice current = m_voices.value(owner);
    // The same file keeps its sound and its voice, so loading it again does not interrupt
    // playback.
    if (current.source && current.loadedPath == path)
        co_return;
    // Must come before the new mark is set, because stopPreview removes the owner's mark.
    auto stopping = stopPreview(owner);
    co_await stopping;
    // Numbers start at 1 and are shared by all owners, so the 0 that value() gives for a missing
    // mark matches no load.
    const quint64 load = ++m_lastLoad;
    m_loads.insert(owner, load);
    auto loading = engine().loadFile(path);
    int source = 0;
    try {
        source = co_await loading;
    } catch (...) {
        // A failed load clears only its own mark, not that of a newer load.
        if (m_loads.value(owner) == load)
            m_loads.remove(owner);
        throw;
    }
    // If this load is 5 and a newer one set 6, or a stop removed the mark, the sound just loaded
    // is freed and never stored.
    if (m_loads.value(owner) != load) {
        auto freeing = engine().free(source);
        co_await freeing;
        co_return;
    }
    m_loads.remove(owner);
    m_voices.insert(owner, Voice{source, std::nullopt, path});
}

QCoro::Task<void> AudioHelper::togglePreviewPlayback(Owner owner)
{
    auto it = m_voices.find(owner);
    if (it == m_voices.end() || !it->source)
        co_return;
    if (hasValidVoice(*it)) {
        m_engine->setPause(*it->voiceHandle, !m_engine->paused(*it->voiceHandle));
        co_return;
    }
    // No voice yet, or one that has ended: a new voice replaces the old handle. m_engine is set
    // here, since a source is stored only after a load through engine().
    it->voiceHandle = m_engine->play(*it->source, false);
}

QCoro::Task<void> AudioHelper::seekPreview(Owner owner, std::chrono::milliseconds position)
{
    auto it = m_voices.find(owner);
    if (it == m_voices.end() || !it->source)
        co_return;
    if (!hasValidVoice(*it))
        it->voiceHandle = m_engine->play(*it->source, true);
    m_engine->seek(*it->voiceHandle, position);
}

QCoro::Task<void> AudioHelper::stopPreview(Owner owner)
{
    m_loads.remove(owner);
    const auto it = m_voices.find(owner);
    if (it == m_voices.end())
        co_return;
    // The entry is copied and erased before the first wait, so other calls no longer find it and
    // no iterator is used after a suspension.
    const Voice voice = *it;
    m_voices.erase(it);
    if (!m_engine || !m_engine->isInitialized())
        co_return;
    if (voice.voiceHandle && m_engine->isValidVoice(*voice.voiceHandle)) {
        auto stopping = m_engine->stop(*voice.voiceHandle);
        co_await stopping;
    }
    if (voice.source) {
        try {
            auto freeing = m_engine->free(*voice.source);
            co_await freeing;
        } catch (const std::exception& error) {
            // A failed free is only logged, so a load that begins with this stop still goes on.
            qCWarning(lcPreview).noquote() << QStringLiteral("AudioHelper.stopPreview: ") + ErrorText::of(error);
        }
    }
}

std::chrono::milliseconds AudioHelper::previewPosition(Owner owner) const
{
    const auto it = m_voices.constFind(owner);
    if (it == m_voices.cend() || !hasValidVoice(*it))
        return {};
    return m_engine->position(*it->voiceHandle);
}

std::chrono::milliseconds AudioHelper::previewDuration(Owner owner) const
{
    const auto it = m_voices.constFind(owner);
    if (it == m_voices.cend() || !it->source || !m_engine || !m_engine->isInitialized())
        return {};
    // Needs only the source, so the length is known before the first play and after the voice has
    // ended.
    return m_engine->length(*it->source);
}

bool AudioHelper::isPreviewPlaying(Owner owner) const
{
    const auto it = m_voices.constFind(owner);
    if (it == m_voices.cend() || !hasValidVoice(*it))
        return false;
    return !m_engine->paused(*it->voiceHandle);
}

std::optional<QString> AudioHelper::loadedPath(Owner owner) const
{
    return m_voices.value(owner).loadedPath;
}
