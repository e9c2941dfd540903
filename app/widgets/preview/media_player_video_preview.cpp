// The video preview over Qt's media player, and the entry of the media
// player's library (media_player_library.h).

#include "widgets/preview/media_player_library.h"

#include "infra/theme_helper/preview_theme_roles.h"
#include "widgets/preview/media_preview_parts.h"
#include "widgets/preview/preview_message_view.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <cmath>

using namespace MediaPreviewParts;

namespace {

// A video of the project on black, with its badge and controls.
class VideoPreview final : public QWidget {
public:
    // The stack starts on the spinner, page 0. The video is page 1, and a failure adds a message
    // page behind them. Nothing here starts playback: the file is loaded and waits for the play
    // button.
    VideoPreview(const QString& absolutePath, const QString& relativePath, QWidget* parent)
        : QWidget(parent), m_relativePath(relativePath)
    {
        fill(this, OrvanePalette::black.toQColor());
        m_stack = new QStackedLayout(this);
        m_stack->addWidget(centredSpinner(this));
        m_player = new QMediaPlayer(this);
        m_player->setAudioOutput(new QAudioOutput(m_player));
        auto* host = new Overlaid(this);
        fill(host, OrvanePalette::black.toQColor());
        auto* video = new QVideoWidget(host);
        video->setAspectRatioMode(Qt::KeepAspectRatio);
        auto* videoLayout = new QVBoxLayout(host);
        videoLayout->setContentsMargins(0, 0, 0, 0);
        videoLayout->addWidget(video);
        m_player->setVideoOutput(video);
        host->badge = new FileBadge(relativePath, host);
        // Creates the button and the bar that syncControls writes to, so it must come before the
        // player's signals are connected below.
        host->controls = controls(host);
        m_stack->addWidget(host);
        const QPointer<VideoPreview> self(this);
        QMediaPlayer* player = m_player;
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [self, player](QMediaPlayer::MediaStatus status) {
            if (!self || self->m_player != player)
                return;
            // Only the spinner gives way to the video, so a later load status cannot cover the
            // failure message.
            if (status == QMediaPlayer::LoadedMedia && self->m_stack->currentIndex() == 0)
                self->m_stack->setCurrentIndex(1);
            // A bad file may be reported both by this status and by errorOccurred; fail acts on
            // the first report only.
            if (status == QMediaPlayer::InvalidMedia)
                self->fail();
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [self, player](QMediaPlayer::Error, const QString&) {
            if (self && self->m_player == player)
                self->fail();
        });
        connect(m_player, &QMediaPlayer::positionChanged, this, [this] { syncControls(); });
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] { syncControls(); });
        connect(m_player, &QMediaPlayer::bufferProgressChanged, this, [this] { syncControls(); });
        // Set after the connections, so that a status or an error raised during this call still
        // reaches the handlers.
        m_player->setSource(QUrl::fromLocalFile(absolutePath));
    }
    // The player and the video widget are children, deleted by the base class only after this body
    // has run.
    ~VideoPreview() override
    {
        // Stopped before the output goes, so no frame is delivered to it.
        m_player->stop();
    }
    bool failed() const { return m_failed; }

private:
    QWidget* controls(QWidget* parent)
    {
        auto* pill = new QWidget(parent);
        pill->setObjectName(QStringLiteral("mediaVideoControls"));
        // The selector by object name keeps the background and the round corners off the button
        // and the bar inside.
        pill->setStyleSheet(QStringLiteral("#mediaVideoControls { background: %1; border-radius: 24px; }")
                                .arg(PreviewThemeRole::mediaChip.css()));
        // A plain QWidget does not paint a style sheet background without this attribute.
        pill->setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(pill);
        row->setContentsMargins(8, 4, 14, 4);
        row->setSpacing(8);
        m_play = roundButton(20, OrvanePalette::white.toQColor(), Qt::transparent, pill);
        setPlayIcon(m_play, false);
        connect(m_play, &QToolButton::clicked, this, [this] {
            m_player->playbackState() == QMediaPlayer::PlayingState ? m_player->pause() : m_player->play();
        });
        row->addWidget(m_play);
        m_bar = new SeekBar(pill);
        // The bar reports a fraction of the whole video: 0.25 of 30000 ms seeks to 7500 ms. While
        // the duration is unknown it is 0, and the seek is ignored.
        m_bar->onSeek = [this](double fraction) {
            if (m_player->duration() > 0)
                m_player->setPosition(qint64(std::llround(fraction * double(m_player->duration()))));
        };
        row->addWidget(m_bar);
        return pill;
    }
    // Copies the player's state into the button and the bar, and runs for each change of position,
    // playback state or buffer. The controls keep no playing state of their own, so a click shows
    // its effect only once the player reports it.
    void syncControls()
    {
        setPlayIcon(m_play, m_player->playbackState() == QMediaPlayer::PlayingState);
        const qint64 duration = m_player->duration();
        // The bar stays empty until the duration is known, which also avoids a division by zero.
        // At 45000 of 180000 ms it is 0.25; the clamp covers a position slightly past the end.
        m_bar->played = duration > 0 ? std::clamp(double(m_player->position()) / double(duration), 0.0, 1.0) : 0;
        m_bar->buffered = m_player->bufferProgress();
        // The bar's fields are set directly, so the repaint has to be asked for.
        m_bar->update();
    }
    void fail()
    {
        // Keeps a second report from adding another message page.
        if (m_failed)
            return;
        m_failed = true;
        m_stack->addWidget(new PreviewMessageView(QStringLiteral("broken_image"), QStringLiteral("Could not load video"),
                                                  m_relativePath, OrvanePalette::black.toQColor(), this));
        // The message was added last, so it is found from the count and not from a fixed page
        // number.
        m_stack->setCurrentIndex(m_stack->count() - 1);
    }

    QString m_relativePath;
    QStackedLayout* m_stack = nullptr;
    QMediaPlayer* m_player = nullptr;
    QToolButton* m_play = nullptr;
    SeekBar* m_bar = nullptr;
    bool m_failed = false;
};

// The table has static storage, so the pointer handed out stays valid as long as the library is
// loaded. The order of the entries must match the struct's members. The lambda captures nothing,
// which lets it become a plain function pointer, and its stated return type makes it fit the
// member.
constexpr MediaPlayerLibraryCalls calls{
    &mediaPlayerAudioEngine,
    [](const QString& absolutePath, const QString& relativePath, QWidget* parent) -> QWidget* {
        return new VideoPreview(absolutePath, relativePath, parent);
    },
};

} // namespace

// C linkage keeps the exported name unmangled. It must stay equal to the text of
// mediaPlayerLibraryEntry, by which the library's user asks for it, so the two can only be renamed
// together.
extern "C" Q_DECL_EXPORT const MediaPlayerLibraryCalls* orvane_media_player_calls()
{
    return &calls;
}
