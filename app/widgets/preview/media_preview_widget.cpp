/*
 * Chooses a view for a project file by its kind and builds it once, during construction. build()
 * resolves the path below the project root first and ends with a message when that gives nothing,
 * so decoders and players get resolved paths only. The sound view identifies itself to the shared
 * AudioHelper by its own pointer; coroutines load, toggle and seek, while a timer copies position
 * and play state into the slider and labels. The view may be destroyed while a coroutine waits, so
 * each of them checks a QPointer before it touches members again.
 */
#include "widgets/preview/media_preview_widget.h"

#include "infra/clock/app_clock.h"
#include "infra/clock/app_timer.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/theme_helper/preview_theme_roles.h"
#include "infra/theme_helper/type_scale.h"
#include "services/project/project_workspace_helper.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/preview/audio_helper.h"
#include "widgets/preview/media_player_library.h"
#include "widgets/preview/media_preview_parts.h"
#include "widgets/preview/preview_message_view.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;
using namespace MediaPreviewParts;

namespace {

constexpr double minScale = 0.25;
constexpr double maxScale = 8;
constexpr int audioMaxWidth = 420;
constexpr auto audioSyncInterval = 200ms;

constexpr LabelLook mediaPreviewLabelLook{.font = LabelLook::Font::application};

// The image fitted inside the area without cropping, in a pan-and-zoom view
// (wheel zooms around the pointer from 0.25 to 8 times the fitted size, a
// drag pans).
class ImageCanvas final : public QWidget {
public:
    ImageCanvas(QImage image, QColor background, QWidget* parent) : QWidget(parent), m_image(std::move(image))
    {
        setObjectName(QStringLiteral("mediaImage"));
        fill(this, background);
        // Qt no longer clears the widget before painting, so paintEvent() has to fill the whole
        // rectangle itself; otherwise old pixels would stay behind a moved or shrunken image.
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
        // A common wheel notch of 120 gives a factor of about 1.2, and -120 gives its inverse, so
        // one notch up and one down cancel out.
        const double factor = std::pow(1.0015, event->angleDelta().y());
        const double next = std::clamp(m_scale * factor, minScale, maxScale);
        const QPointF at = event->position();
        // Keep the point under the pointer where it is.
        const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + m_offset;
        // A point at distance d from the image's centre moves to d * next / m_scale, and the
        // centre shifts by the difference. With the pointer 100 right of the centre and a zoom
        // from 1 to 1.2, the offset changes by -20 while the point moves out to 120, so it stays
        // at 100. m_scale must still hold the old value here. At a zoom limit the two scales are
        // equal and nothing shifts.
        m_offset += (at - centre) * (1 - next / m_scale);
        m_scale = next;
        update();
    }
    void mousePressEvent(QMouseEvent* event) override { m_drag = event->position(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // Adds just the step since the last event, which is why m_drag is moved along afterwards.
        m_offset += event->position() - m_drag;
        m_drag = event->position();
        update();
    }

private:
    // Gives the target rectangle for the image in widget coordinates. It is empty for a null image
    // or a widget without area, which also keeps the divisions below away from zero.
    QRectF shownRect() const
    {
        if (m_image.isNull() || width() <= 0 || height() <= 0)
            return {};
        // The smaller ratio makes both sides fit: 2000x1000 in an area of 800x600 gives min(0.4,
        // 0.6) = 0.4, so 800x400 at scale 1. Small images are enlarged in the same way.
        const double fit = std::min({1.0 * width() / m_image.width(), 1.0 * height() / m_image.height()});
        const QSizeF size = QSizeF(m_image.size()) * fit * m_scale;
        const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + m_offset;
        return {centre - QPointF(size.width() / 2, size.height() / 2), size};
    }

    QImage m_image;
    // Relative to the fitted size, so a resize of the widget keeps the zoom step but changes the
    // size in pixels.
    double m_scale = 1;
    // How far the image's centre lies from the widget's centre, in widget pixels.
    QPointF m_offset;
    // The pointer's position at the last press or drag step.
    QPointF m_drag;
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
        // The order of the pages matters: initPlayer() selects the spinner as index 0 and the
        // player as index 1, and appends a message page when loading fails.
        m_stack->addWidget(centredSpinner(this));
        m_stack->addWidget(player());
        const QPointer<AudioPreview> self(this);
        m_timer->start(audioSyncInterval, true, [self] {
            if (self)
                self->sync();
        });
        // Comes last, because loading switches the pages of m_stack and fills the player's
        // widgets.
        GuardedScope::start(initPlayer());
    }
    ~AudioPreview() override
    {
        m_timer->stop();
        // Stops this preview's sound only: another open preview keeps playing.
        GuardedScope::start(m_audio.stopPreview(this));
    }

private:
    // Builds the player page and sets the slider, label and button members. show() uses them
    // without a null check, so this has to run before the timer and the loading start.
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
        QLabel* note = kitLabel(MaterialIcons::glyph(QStringLiteral("music_note")), 0, 0,
                                PreviewThemeRole::mediaAccent.at(0.85).toQColor(), box, mediaPreviewLabelLook);
        // The note is a character of the icon font, so that font has to be set on the label after
        // kitLabel() has made it.
        note->setFont(MaterialIcons::font(TypeScale::logo));
        note->setAlignment(Qt::AlignCenter);
        column->addWidget(note);
        QLabel* name = kitLabel(lastSegment(m_relativePath), TypeScale::emphasis, QFont::DemiBold,
                                OrvanePalette::text.toQColor(), box, mediaPreviewLabelLook);
        name->setAlignment(Qt::AlignCenter);
        // The name's own width is ignored by the layout, so a long file name can't widen the box.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(name);
        m_slider = new SeekBar(box);
        // Replaces the fixed width that SeekBar gives itself: 420 - 40 = 380.
        m_slider->setFixedWidth(audioMaxWidth - 40);
        m_slider->setObjectName(QStringLiteral("mediaAudioSlider"));
        m_slider->thumb = true;
        m_slider->onSeek = [this](double fraction) { GuardedScope::start(seek(fraction)); };
        column->addWidget(m_slider, 0, Qt::AlignHCenter);
        auto* times = new QHBoxLayout;
        QFont mono(QStringLiteral("JetBrains Mono"));
        // If the named family isn't installed, Qt looks for another monospaced one. Digits of
        // equal width keep the times from jittering as they count.
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(TypeScale::micro);
        m_position = kitLabel(QStringLiteral("00:00"), TypeScale::micro, QFont::Normal, OrvanePalette::textMuted, box,
                              mediaPreviewLabelLook);
        m_duration = kitLabel(QStringLiteral("00:00"), TypeScale::micro, QFont::Normal, OrvanePalette::textMuted, box,
                              mediaPreviewLabelLook);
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
            // The preview may have been closed while the load was pending; then no member may be
            // touched.
            if (!self)
                co_return;
            m_loading = false;
            // Stays set for the rest of the view's life, so timer ticks return early in sync() and
            // don't update the player page behind the message.
            m_failed = true;
            m_stack->addWidget(new PreviewMessageView(QStringLiteral("broken_image"), QStringLiteral("Could not load audio"),
                                                      m_relativePath, m_background, this));
            m_stack->setCurrentIndex(m_stack->count() - 1);
            co_return;
        }
        if (!self)
            co_return;
        m_loading = false;
        // Stored before show(), which divides the position by it.
        m_durationMs = m_audio.previewDuration(this);
        m_stack->setCurrentIndex(1);
        // The button starts out as "play"; later calls of sync() take the real state from the
        // helper.
        show(m_audio.previewPosition(this), false);
    }
    QCoro::Task<void> toggle()
    {
        const QPointer<AudioPreview> self(this);
        auto toggling = m_audio.togglePreviewPlayback(this);
        co_await toggling;
        // Updates the button at once instead of at the next tick, up to 200 ms later.
        if (self)
            sync();
    }
    QCoro::Task<void> seek(double fraction)
    {
        const QPointer<AudioPreview> self(this);
        // A fraction of 0.25 in a sound of 180000 ms seeks to 45000 ms. While the duration is
        // still 0, the target is 0 as well.
        auto seeking = m_audio.seekPreview(this, std::chrono::milliseconds(std::llround(fraction * double(m_durationMs.count()))));
        co_await seeking;
        if (self)
            sync();
    }
    void sync()
    {
        // Until loading has succeeded there is no position worth showing, so the labels and the
        // slider are left alone.
        if (m_loading || m_failed)
            return;
        const auto duration = m_audio.previewDuration(this);
        // A duration of zero doesn't replace one that is already known, so the slider keeps its
        // scale.
        if (duration > 0ms)
            m_durationMs = duration;
        show(m_audio.previewPosition(this), m_audio.isPreviewPlaying(this));
    }
    // Writes one state into all the player's widgets. Inside this class the name hides
    // QWidget::show().
    void show(std::chrono::milliseconds position, bool playing)
    {
        setPlayIcon(m_play, playing);
        const double total = double(m_durationMs.count());
        // 45 s of 180 s gives 0.25. The clamp catches a position past the end, and an unknown
        // duration leaves the bar empty instead of dividing by zero.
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
    // True from the start, so a tick that arrives before the load has finished does nothing.
    bool m_loading = true;
    bool m_failed = false;
    // Zero means that the duration isn't known yet.
    std::chrono::milliseconds m_durationMs{0};
};

// Decodes the image, scaled down when a side passes the bound.
QImage decodeBounded(const QString& absolutePath)
{
    QImageReader reader(absolutePath);
    reader.setAutoTransform(true);
    // Asks for the dimensions before the pixels are decoded, so the limit can be set in time. If
    // the size can't be told in advance, the image is read unscaled.
    const QSize size = reader.size();
    // 8192x4096 becomes 4096x2048. The bound is a square, so it also holds when the automatic
    // transform swaps the sides afterwards.
    if (size.isValid() && std::max(size.width(), size.height()) > MediaPreviewWidget::maxImageSide)
        reader.setScaledSize(size.scaled(MediaPreviewWidget::maxImageSide, MediaPreviewWidget::maxImageSide,
                                         Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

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
    // 187000 ms gives "03:07". Whole hours drop out: 3725 s is 62 minutes and 5 seconds and gives
    // "02:05".
    return QStringLiteral("%1:%2").arg((seconds / 60) % 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Searches all descendants, so it also finds the message page inside the sound view. isVisibleTo()
// asks whether a message would show if this widget did, so the answer doesn't depend on the
// preview being on screen. When none qualifies, the last message found is used.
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
    // Captures by reference, so it can be used only while build() runs.
    const auto message = [&](const QString& glyph, const QString& title) {
        m_part = QStringLiteral("message");
        layout->addWidget(new PreviewMessageView(glyph, title, relativePath, background, this));
    };
    // An empty project root counts as not found without asking the helper.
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
        // The badge is in no layout and lies over the canvas. The host must be its parent, because
        // place() measures against the parent's height.
        host->badge = new FileBadge(relativePath, host);
        layout->addWidget(host);
        return;
    }
    case MediaPreviewKind::video:
        m_part = QStringLiteral("video");
        // Without the library's call table there is no player to create, so a message on black
        // takes its place.
        if (const MediaPlayerLibraryCalls* player = MediaPlayerLibrary::calls())
            layout->addWidget(player->videoPreview(*absolute, relativePath, this));
        else
            layout->addWidget(new PreviewMessageView(QStringLiteral("broken_image"), QStringLiteral("Could not load video"),
                                                     relativePath, OrvanePalette::black.toQColor(), this));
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
