// The audio engine of the sound previews over Qt's media player: a source is
// one player with its file set and loaded; its voice is that player while it
// plays or is paused. A player that stopped (it reached the end) has no voice.
// The file is streamed by the player, never read whole. Part of the media
// player's library (media_player_library.h).

#include "widgets/preview/audio_helper.h"
#include "widgets/preview/media_player_library.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <map>
#include <stdexcept>

namespace {

// Limits each wait for a status change, not the whole load; a further change starts the count
// again.
constexpr std::chrono::seconds loadTimeout{10};

// A source and its voice share one number, so a source has at most one voice. Numbers start at 1
// and are not used again, which leaves 0 free to mean no voice. An unknown number is no error:
// calls on it do nothing or return a neutral value.
class MediaPlayerAudioEngine final : public AudioEngine {
public:
    QCoro::Task<void> initialize() override
    {
        m_initialized = true;
        co_return;
    }
    bool isInitialized() const override { return m_initialized; }

    // The path is taken by value, so the coroutine keeps its own copy while it is suspended.
    QCoro::Task<int> loadFile(QString path) override
    {
        // Held by this local until the load has succeeded, so each throw below also deletes the
        // player and its output.
        auto player = std::make_unique<QMediaPlayer>();
        auto* output = new QAudioOutput(player.get());
        player->setAudioOutput(output);
        QString failure;
        QObject::connect(player.get(), &QMediaPlayer::errorOccurred, player.get(),
                         [&failure](QMediaPlayer::Error, const QString& text) { failure = text; });
        player->setSource(QUrl::fromLocalFile(path));
        const QPointer<QMediaPlayer> guard(player.get());
        // Tested before the first wait, because the status or an error may already have been set
        // by setSource.
        while (guard && failure.isEmpty() && player->mediaStatus() != QMediaPlayer::LoadedMedia
               && player->mediaStatus() != QMediaPlayer::InvalidMedia) {
            auto changed = qCoro(player.get(), &QMediaPlayer::mediaStatusChanged, loadTimeout);
            const auto status = co_await changed;
            // An empty result means that the wait ran out.
            if (!status)
                throw std::runtime_error("The sound did not load in time");
        }
        // The handler writes to a local variable of this coroutine, and the player lives on after
        // it. Left connected, a later playback error would write to a variable that is gone.
        QObject::disconnect(player.get(), &QMediaPlayer::errorOccurred, nullptr, nullptr);
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        if (player->mediaStatus() == QMediaPlayer::InvalidMedia)
            throw std::runtime_error("The file is not a sound the player can decode");
        // Taken only after a successful load, so a failed one uses up no number.
        const int id = ++m_next;
        m_players.emplace(id, std::move(player));
        co_return id;
    }

    int play(int source, bool paused) override
    {
        QMediaPlayer* player = at(source);
        if (!player)
            return 0;
        // Playing again starts from the beginning, even when the source is already playing.
        player->setPosition(0);
        // Pausing a stopped player makes it paused, so the voice is valid at once and setPause can
        // start it later.
        if (paused)
            player->pause();
        else
            player->play();
        return source;
    }
    bool isValidVoice(int voice) const override
    {
        const QMediaPlayer* player = at(voice);
        return player && player->playbackState() != QMediaPlayer::StoppedState;
    }
    bool paused(int voice) const override
    {
        const QMediaPlayer* player = at(voice);
        // A stopped player and an unknown voice count as paused too; isValidVoice tells them apart
        // from a real pause.
        return !player || player->playbackState() != QMediaPlayer::PlayingState;
    }
    void setPause(int voice, bool pause) override
    {
        if (QMediaPlayer* player = at(voice))
            pause ? player->pause() : player->play();
    }
    void seek(int voice, std::chrono::milliseconds position) override
    {
        if (QMediaPlayer* player = at(voice))
            player->setPosition(position.count());
    }
    std::chrono::milliseconds position(int voice) const override
    {
        const QMediaPlayer* player = at(voice);
        return std::chrono::milliseconds(player ? player->position() : 0);
    }
    std::chrono::milliseconds length(int source) const override
    {
        const QMediaPlayer* player = at(source);
        // A negative duration is reported as zero.
        return std::chrono::milliseconds(player ? std::max<qint64>(0, player->duration()) : 0);
    }
    // The player stays loaded under its number, and play can start it again.
    QCoro::Task<void> stop(int voice) override
    {
        if (QMediaPlayer* player = at(voice))
            player->stop();
        co_return;
    }
    QCoro::Task<void> free(int source) override
    {
        // Deletes the player together with its audio output, which is its child.
        m_players.erase(source);
        co_return;
    }

private:
    QMediaPlayer* at(int id) const
    {
        const auto it = m_players.find(id);
        return it == m_players.end() ? nullptr : it->second.get();
    }

    bool m_initialized = false;
    int m_next = 0;
    std::map<int, std::unique_ptr<QMediaPlayer>> m_players;
};

} // namespace

std::unique_ptr<AudioEngine> mediaPlayerAudioEngine()
{
    return std::make_unique<MediaPlayerAudioEngine>();
}
