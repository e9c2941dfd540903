#include "widgets/preview/media_preview_widget.h"

#include "infra/clock/app_clock.h"
#include "infra/clock/app_timer.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/theme_helper/preview_theme_roles.h"
#include "infra/theme_helper/type_scale.h"
#include "services/project/project_workspace_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/preview/audio_helper.h"
#include "widgets/preview/preview_message_view.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr double minScale = 0.25;
constexpr double maxScale = 8;
constexpr int badgeInset = 12;
constexpr int spinnerSize = 24;
constexpr int audioMaxWidth = 420;
constexpr int videoProgressWidth = 180;
constexpr auto audioSyncInterval = 200ms;

QString lastSegment(const QString& relativePath)
{
    const QString path = QString(relativePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QLabel* textLabel(const QString& text, int pixelSize, int weight, QColor color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void fill(QWidget* widget, QColor background)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    widget->setPalette(palette);
}

QWidget* centredSpinner(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    auto* spinner = new OrvaneSpinner(spinnerSize, box);
    spinner->setStroke(2, 0);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    return box;
}

// The file's name on a dark rounded chip, 12 from the left and bottom edges.
class FileBadge final : public QLabel {
public:
    FileBadge(const QString& relativePath, QWidget* parent) : QLabel(lastSegment(relativePath), parent)
    {
        setObjectName(QStringLiteral("mediaFileBadge"));
        QFont font;
        font.setPixelSize(TypeScale::micro);
        setFont(font);
        setContentsMargins(8, 4, 8, 4);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, PreviewThemeRole::mediaChipText.toQColor());
        setPalette(palette);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        adjustSize();
    }
    void place()
    {
        if (QWidget* host = parentWidget())
            move(badgeInset, host->height() - height() - badgeInset);
        raise();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PreviewThemeRole::mediaChip.toQColor());
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        painter.end();
        QLabel::paintEvent(event);
    }
};

// The image fitted inside the area without cropping, in a pan-and-zoom view
// (wheel zooms around the pointer from 0.25 to 8 times the fitted size, a
// drag pans).
class ImageCanvas final : public QWidget {
public:
    ImageCanvas(QImage image, QColor background, QWidget* parent) : QWidget(parent), m_image(std::move(image))
    {
        setObjectName(QStringLiteral("mediaImage"));
        fill(this, background);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::OpenHandCursor);
    }
    double scale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(shownRect(), m_image);
    }
    void wheelEvent(QWheelEvent* event) override
    {
        const double factor = std::pow(1.0015, event->angleDelta().y());
        const double next = std::clamp(m_scale * factor, minScale, maxScale);
        const QPointF at = event->position();
        // Keep the point under the pointer where it is.
        const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + m_offset;
        m_offset += (at - centre) * (1 - next / m_scale);
        m_scale = next;
        update();
    }
    void mousePressEvent(QMouseEvent* event) override { m_drag = event->position(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        m_offset += event->position() - m_drag;
        m_drag = event->position();
        update();
    }

private:
    QRectF shownRect() const
    {
        if (m_image.isNull() || width() <= 0 || height() <= 0)
            return {};
        const double fit = std::min({1.0 * width() / m_image.width(), 1.0 * height() / m_image.height()});
        const QSizeF size = QSizeF(m_image.size()) * fit * m_scale;
        const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + m_offset;
        return {centre - QPointF(size.width() / 2, size.height() / 2), size};
    }

    QImage m_image;
    double m_scale = 1;
    QPointF m_offset;
    QPointF m_drag;
};

// A host whose badge (and controls) stay at their edges when it resizes.
class Overlaid final : public QWidget {
public:
    explicit Overlaid(QWidget* parent) : QWidget(parent) {}
    FileBadge* badge = nullptr;
    QWidget* controls = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (badge)
            badge->place();
        if (controls) {
            controls->adjustSize();
            controls->move((width() - controls->width()) / 2, height() - controls->height() - badgeInset);
            controls->raise();
        }
    }
};

// A bar of played, buffered and remaining parts; a press or drag seeks.
class SeekBar final : public QWidget {
public:
    std::function<void(double)> onSeek;
    double played = 0;
    double buffered = 0;
    bool thumb = false; // the sound's slider has one; the video's bar has none
    explicit SeekBar(QWidget* parent) : QWidget(parent) { setFixedSize(videoProgressWidth, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(0, height() / 2.0 - 2, width(), 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PreviewThemeRole::mediaTrack.at(0.2).toQColor());
        painter.drawRoundedRect(track, 2, 2);
        painter.setBrush(PreviewThemeRole::mediaTrack.at(0.35).toQColor());
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * buffered, track.height())), 2, 2);
        painter.setBrush(PreviewThemeRole::mediaAccent.toQColor());
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * played, track.height())), 2, 2);
        if (thumb)
            painter.drawEllipse(QPointF(std::clamp(track.width() * played, 6.0, track.width() - 6.0), track.center().y()), 6, 6);
    }
    void mousePressEvent(QMouseEvent* event) override { seekTo(event->position().x()); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            seekTo(event->position().x());
    }

private:
    void seekTo(double x)
    {
        if (onSeek && width() > 0)
            onSeek(std::clamp(x / width(), 0.0, 1.0));
    }
};

QToolButton* roundButton(int iconSize, QColor iconColor, QColor fillColor, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(iconSize + 16, iconSize + 16);
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
                              .arg(PaletteColor(fillColor.rgba()).css())
                              .arg((iconSize + 16) / 2));
    button->setProperty("iconColor", iconColor);
    return button;
}

void setPlayIcon(QToolButton* button, bool playing)
{
    button->setIcon(MaterialIcons::icon(playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
                                        button->iconSize().width(), button->property("iconColor").value<QColor>()));
    button->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    button->setObjectName(playing ? QStringLiteral("mediaPause") : QStringLiteral("mediaPlay"));
}

// A video of the project on black, with its badge and controls.
class VideoPreview final : public QWidget {
public:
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
        host->controls = controls(host);
        m_stack->addWidget(host);
        const QPointer<VideoPreview> self(this);
        QMediaPlayer* player = m_player;
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [self, player](QMediaPlayer::MediaStatus status) {
            if (!self || self->m_player != player)
                return;
            if (status == QMediaPlayer::LoadedMedia && self->m_stack->currentIndex() == 0)
                self->m_stack->setCurrentIndex(1);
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
        m_player->setSource(QUrl::fromLocalFile(absolutePath));
    }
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
        pill->setStyleSheet(QStringLiteral("#mediaVideoControls { background: %1; border-radius: 24px; }")
                                .arg(PreviewThemeRole::mediaChip.css()));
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
        m_bar->onSeek = [this](double fraction) {
            if (m_player->duration() > 0)
                m_player->setPosition(qint64(std::llround(fraction * double(m_player->duration()))));
        };
        row->addWidget(m_bar);
        return pill;
    }
    void syncControls()
    {
        setPlayIcon(m_play, m_player->playbackState() == QMediaPlayer::PlayingState);
        const qint64 duration = m_player->duration();
        m_bar->played = duration > 0 ? std::clamp(double(m_player->position()) / double(duration), 0.0, 1.0) : 0;
        m_bar->buffered = m_player->bufferProgress();
        m_bar->update();
    }
    void fail()
    {
        if (m_failed)
            return;
        m_failed = true;
        m_stack->addWidget(new PreviewMessageView(QStringLiteral("broken_image"), QStringLiteral("Could not load video"),
                                                  m_relativePath, OrvanePalette::black.toQColor(), this));
        m_stack->setCurrentIndex(m_stack->count() - 1);
    }

    QString m_relativePath;
    QStackedLayout* m_stack = nullptr;
    QMediaPlayer* m_player = nullptr;
    QToolButton* m_play = nullptr;
    SeekBar* m_bar = nullptr;
    bool m_failed = false;
};

// A sound of the project: its name, a slider, times and a play/pause button.
class AudioPreview final : public QWidget {
public:
    AudioPreview(const QString& absolutePath, const QString& relativePath, QColor background, AudioHelper& audio,
                 QWidget* parent)
        : QWidget(parent), m_audio(audio), m_absolutePath(absolutePath), m_relativePath(relativePath),
          m_background(background), m_timer(AppClock::instance().createTimer())
    {
        setObjectName(QStringLiteral("mediaAudio"));
        fill(this, background);
        m_stack = new QStackedLayout(this);
        m_stack->addWidget(centredSpinner(this));
        m_stack->addWidget(player());
        const QPointer<AudioPreview> self(this);
        m_timer->start(audioSyncInterval, true, [self] {
            if (self)
                self->sync();
        });
        GuardedScope::start(initPlayer());
    }
    ~AudioPreview() override
    {
        m_timer->stop();
        // Stops this preview's sound only: another open preview keeps playing.
        GuardedScope::start(m_audio.stopPreview(this));
    }

private:
    QWidget* player()
    {
        auto* page = new QWidget(this);
        auto* outer = new QHBoxLayout(page);
        auto* column = new QVBoxLayout;
        column->setSpacing(10);
        auto* box = new QWidget(page);
        box->setMaximumWidth(audioMaxWidth);
        box->setLayout(column);
        outer->addWidget(box, 0, Qt::AlignCenter);
        QLabel* note = textLabel(MaterialIcons::glyph(QStringLiteral("music_note")), 0, 0,
                                 PreviewThemeRole::mediaAccent.at(0.85).toQColor(), box);
        note->setFont(MaterialIcons::font(TypeScale::logo));
        note->setAlignment(Qt::AlignCenter);
        column->addWidget(note);
        QLabel* name = textLabel(lastSegment(m_relativePath), TypeScale::emphasis, QFont::DemiBold,
                                 OrvanePalette::text.toQColor(), box);
        name->setAlignment(Qt::AlignCenter);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(name);
        m_slider = new SeekBar(box);
        m_slider->setFixedWidth(audioMaxWidth - 40);
        m_slider->setObjectName(QStringLiteral("mediaAudioSlider"));
        m_slider->thumb = true;
        m_slider->onSeek = [this](double fraction) { GuardedScope::start(seek(fraction)); };
        column->addWidget(m_slider, 0, Qt::AlignHCenter);
        auto* times = new QHBoxLayout;
        QFont mono(QStringLiteral("JetBrains Mono"));
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(TypeScale::micro);
        m_position = textLabel(QStringLiteral("00:00"), TypeScale::micro, QFont::Normal, OrvanePalette::textMuted, box);
        m_duration = textLabel(QStringLiteral("00:00"), TypeScale::micro, QFont::Normal, OrvanePalette::textMuted, box);
        m_position->setFont(mono);
        m_duration->setFont(mono);
        times->addWidget(m_position);
        times->addStretch(1);
        times->addWidget(m_duration);
        column->addLayout(times);
        m_play = roundButton(32, PreviewThemeRole::mediaAccent.toQColor(), PreviewThemeRole::mediaAccent.at(0.18).toQColor(),
                             box);
        setPlayIcon(m_play, false);
        connect(m_play, &QToolButton::clicked, this, [this] { GuardedScope::start(toggle()); });
        column->addWidget(m_play, 0, Qt::AlignHCenter);
        return page;
    }

    QCoro::Task<void> initPlayer()
    {
        const QPointer<AudioPreview> self(this);
        m_loading = true;
        m_stack->setCurrentIndex(0);
        try {
            auto loading = m_audio.loadPreview(this, m_absolutePath);
            co_await loading;
        } catch (const std::exception& error) {
            if (!self)
                co_return;
            m_loading = false;
            m_failed = true;
            m_stack->addWidget(new PreviewMessageView(QStringLiteral("broken_image"), QStringLiteral("Could not load audio"),
                                                      m_relativePath, m_background, this));
            m_stack->setCurrentIndex(m_stack->count() - 1);
            co_return;
        }
        if (!self)
            co_return;
        m_loading = false;
        m_durationMs = m_audio.previewDuration(this);
        m_stack->setCurrentIndex(1);
        show(m_audio.previewPosition(this), false);
    }
    QCoro::Task<void> toggle()
    {
        const QPointer<AudioPreview> self(this);
        auto toggling = m_audio.togglePreviewPlayback(this);
        co_await toggling;
        if (self)
            sync();
    }
    QCoro::Task<void> seek(double fraction)
    {
        const QPointer<AudioPreview> self(this);
        auto seeking = m_audio.seekPreview(this, std::chrono::milliseconds(std::llround(fraction * double(m_durationMs.count()))));
        co_await seeking;
        if (self)
            sync();
    }
    void sync()
    {
        if (m_loading || m_failed)
            return;
        const auto duration = m_audio.previewDuration(this);
        if (duration > 0ms)
            m_durationMs = duration;
        show(m_audio.previewPosition(this), m_audio.isPreviewPlaying(this));
    }
    void show(std::chrono::milliseconds position, bool playing)
    {
        setPlayIcon(m_play, playing);
        const double total = double(m_durationMs.count());
        m_slider->played = total > 0 ? std::clamp(double(position.count()) / total, 0.0, 1.0) : 0;
        m_slider->update();
        m_position->setText(MediaPreviewWidget::formatDuration(position));
        m_duration->setText(MediaPreviewWidget::formatDuration(m_durationMs));
    }

    AudioHelper& m_audio;
    QString m_absolutePath;
    QString m_relativePath;
    QColor m_background;
    std::unique_ptr<AppTimer> m_timer;
    QStackedLayout* m_stack = nullptr;
    SeekBar* m_slider = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_duration = nullptr;
    QToolButton* m_play = nullptr;
    bool m_loading = true;
    bool m_failed = false;
    std::chrono::milliseconds m_durationMs{0};
};

// Decodes the image, scaled down when a side passes the bound.
QImage decodeBounded(const QString& absolutePath)
{
    QImageReader reader(absolutePath);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > MediaPreviewWidget::maxImageSide)
        reader.setScaledSize(size.scaled(MediaPreviewWidget::maxImageSide, MediaPreviewWidget::maxImageSide,
                                         Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

MediaPreviewWidget::MediaPreviewWidget(const QString& relativePath, const QString& projectRoot, const QColor& background,
                                       QWidget* parent)
    : QWidget(parent)
{
    build(relativePath, projectRoot, background, AudioHelper::instance());
}

MediaPreviewWidget::MediaPreviewWidget(const QString& relativePath, const QString& projectRoot, const QColor& background,
                                       AudioHelper& audio, QWidget* parent)
    : QWidget(parent)
{
    build(relativePath, projectRoot, background, audio);
}

MediaPreviewKind MediaPreviewWidget::kindForPath(const QString& relativePath)
{
    if (ProjectWorkspaceHelper::isImageAssetPath(relativePath))
        return MediaPreviewKind::image;
    if (ProjectWorkspaceHelper::isVideoAssetPath(relativePath))
        return MediaPreviewKind::video;
    if (ProjectWorkspaceHelper::isAudioAssetPath(relativePath))
        return MediaPreviewKind::audio;
    return MediaPreviewKind::binary;
}

QString MediaPreviewWidget::formatDuration(std::chrono::milliseconds duration)
{
    const qint64 seconds = std::max<qint64>(0, duration.count() / 1000);
    return QStringLiteral("%1:%2").arg((seconds / 60) % 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString MediaPreviewWidget::messageTitle() const
{
    const QList<PreviewMessageView*> messages = findChildren<PreviewMessageView*>();
    for (const PreviewMessageView* message : messages)
        if (message->isVisibleTo(this))
            return message->title();
    return messages.isEmpty() ? QString() : messages.last()->title();
}

void MediaPreviewWidget::build(const QString& relativePath, const QString& projectRoot, const QColor& background,
                               AudioHelper& audio)
{
    setObjectName(QStringLiteral("mediaPreview"));
    // Labels draw on the preview behind them, whatever the host's style sheet.
    setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto message = [&](const QString& glyph, const QString& title) {
        m_part = QStringLiteral("message");
        layout->addWidget(new PreviewMessageView(glyph, title, relativePath, background, this));
    };
    const std::optional<QString> absolute =
        projectRoot.isEmpty() ? std::nullopt : ProjectWorkspaceHelper::absoluteFilePath(projectRoot, relativePath);
    if (!absolute) {
        message(QStringLiteral("image_not_supported"), QStringLiteral("File not found"));
        return;
    }
    switch (kindForPath(relativePath)) {
    case MediaPreviewKind::image: {
        QImage image = decodeBounded(*absolute);
        if (image.isNull()) {
            message(QStringLiteral("broken_image"), QStringLiteral("Could not load image"));
            return;
        }
        m_part = QStringLiteral("image");
        auto* host = new Overlaid(this);
        auto* hostLayout = new QVBoxLayout(host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        hostLayout->addWidget(new ImageCanvas(std::move(image), background, host));
        host->badge = new FileBadge(relativePath, host);
        layout->addWidget(host);
        return;
    }
    case MediaPreviewKind::video:
        m_part = QStringLiteral("video");
        layout->addWidget(new VideoPreview(*absolute, relativePath, this));
        return;
    case MediaPreviewKind::audio:
        m_part = QStringLiteral("audio");
        layout->addWidget(new AudioPreview(*absolute, relativePath, background, audio, this));
        return;
    case MediaPreviewKind::binary:
        message(QStringLiteral("insert_drive_file"), QStringLiteral("Binary file"));
        return;
    }
}
