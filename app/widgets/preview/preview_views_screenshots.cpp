/*
 * Builds three sample pages and hands them out as named factories, each making a fresh page when
 * it is called. The data is scripted: process readings come from a counter, chart values from
 * short formulas or lists, and media files are written to a temporary folder. The performance page
 * runs a controller on the scripted readings and shows it in the view, while the other two fill a
 * grid with widgets. The pages are made without a parent, so whoever calls a factory takes them
 * over.
 */
#include "widgets/preview/preview_views_screenshots.h"

#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/preview_theme_roles.h"
#include "widgets/preview/ide_build_performance_view_widget.h"
#include "widgets/preview/media_preview_widget.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Readings of a build whose memory grows and whose CPU settles.
class ScreenshotBuildStats final : public PreviewBuildStatsSource {
public:
    // The script advances per read, not per second, so the same number of reads gives the same
    // curve.
    int reading = 0;
    QCoro::Task<std::optional<PreviewBuildProcessStats>> readTree(std::optional<QString>, qint64) override
    {
        // Reading 0 gives 380 and 90, reading 1 gives 391.5 and 84, reading 2 gives 403 and 78,
        // reading 3 gives 402.5 and 72. The remainder term makes the small dip at each third step,
        // so the growth is not a straight line.
        const int i = reading++;
        co_return PreviewBuildProcessStats{380 + i * 7.5 + (i % 3) * 4, 90.0 - i * 6};
    }
};

QWidget* performancePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("previewScreenshotPage"));
    page->setStyleSheet(QStringLiteral("#previewScreenshotPage { background: %1; }").arg(OrvanePalette::surface.css()));
    auto* session = new ControllerPreviewPerformance(std::make_shared<ScreenshotBuildStats>());
    // The page owns the controller; the view below only gets a reference to it.
    session->setParent(page);
    session->beginSession(PreviewTargetPlatform::chrome, QStringLiteral("/home/user/projects/shop"));
    const QStringList lines{QStringLiteral("Compiled lib/main.dart in 2,412ms"),
                            QStringLiteral("Reloaded 3 of 512 libraries in 418ms."),
                            QStringLiteral("Reloaded 1 of 512 libraries in 236ms."),
                            QStringLiteral("Reloaded 4 of 512 libraries in 371ms."),
                            QStringLiteral("GET / 200 in 42ms"),
                            QStringLiteral("Debug ready at http://127.0.0.1:3847/")};
    // Eight rounds but six log lines: processes 4100 to 4107 are attached, and the size test keeps
    // the last two rounds from reading past the list.
    for (int i = 0; i < 8; ++i) {
        session->attachBuildProcess(4100 + i);
        if (i < lines.size())
            session->appendLog(lines[i]);
    }
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new IdeBuildPerformanceViewWidget(*session, page));
    return page;
}

// Fills a card's config with one time per value, so both lists keep the same length. Only the
// dashboard look gets a grid.
SparklineConfig cardOf(SparklineCardVariant variant, const QString& title, const QList<double>& values,
                       PaletteColor color)
{
    SparklineConfig config;
    config.variant = variant;
    config.title = title;
    config.unit = QStringLiteral("MB");
    config.values = values;
    config.color = color;
    config.showGrid = variant == SparklineCardVariant::dashboard;
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
    // Months are counted from the fixed start, so six values run from 1 January to 1 June 2025.
    for (qsizetype i = 0; i < values.size(); ++i)
        config.times.append(start.addMonths(int(i)));
    // The emptiness test must come first, since last() needs an element. {12, 18, 15, 22, 30, 27}
    // is labelled "27.0"; an empty list gets a dash.
    config.valueLabel = values.isEmpty() ? QStringLiteral("—") : QString::number(values.last(), 'f', 1);
    config.subtitle = values.isEmpty() ? QStringLiteral("No samples yet") : QStringLiteral("monthly, oldest first");
    return config;
}

QWidget* sparklinePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("previewScreenshotPage"));
    page->setStyleSheet(QStringLiteral("#previewScreenshotPage { background: %1; }").arg(OrvanePalette::surface.css()));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(6);
    // A sine on a rising line: 24 points from 200 to about 308.3, which becomes the label of the
    // card.
    QList<double> wave;
    for (int i = 0; i < 24; ++i)
        wave.append(200 + 40 * std::sin(i / 3.0) + i * 3);
    auto* hovered = new IdePerformanceSparklineWidget(
        cardOf(SparklineCardVariant::dashboard, QStringLiteral("BUILD RAM"), wave, PreviewThemeRole::chartBuildRam), page);
    grid->addWidget(hovered, 0, 0);
    // Three equal values, so the chart has no spread between lowest and highest.
    grid->addWidget(new IdePerformanceSparklineWidget(cardOf(SparklineCardVariant::dashboard, QStringLiteral("FLAT"),
                                                             {2, 2, 2}, PreviewThemeRole::chartRamDelta),
                                                      page),
                    0, 1);
    grid->addWidget(new IdePerformanceSparklineWidget(
                        cardOf(SparklineCardVariant::inset, QStringLiteral("REVENUE"), {12, 18, 15, 22, 30, 27},
                               PreviewThemeRole::chartFps),
                        page),
                    1, 0);
    grid->addWidget(new IdePerformanceSparklineWidget(
                        cardOf(SparklineCardVariant::inset, QStringLiteral("EMPTY"), {}, PreviewThemeRole::chartCpu), page),
                    1, 1);
    // Row 2 holds no card; it takes the spare height and keeps the two card rows together at the
    // top.
    grid->setRowStretch(2, 1);
    // The hover position is a share of the chart's width, so the page is sized, polished and laid
    // out before that width is read. A chart 300 wide is hovered at 180.
    page->resize(720, 400);
    page->ensurePolished();
    grid->activate();
    hovered->updateHover(hovered->chartArea()->width() * 0.6, hovered->chartArea()->width());
    return page;
}

// A short sine tone as a 16-bit mono PCM file.
QByteArray toneWav()
{
    const int rate = 8000;
    // 8000 * 83 gives 664,000 samples, hence 1,328,000 bytes of sound at two bytes each.
    const int samples = rate * 83; // 1 min 23 s
    QByteArray data;
    data.resize(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const qint16 value = qint16(3000 * std::sin(2 * 3.14159265 * 440 * i / rate));
        // Low byte first, as WAV wants it: 3000 is 0x0BB8 and is stored as B8 0B. The masks keep
        // negative values right too.
        data[2 * i] = char(value & 0xFF);
        data[2 * i + 1] = char((value >> 8) & 0xFF);
    }
    QByteArray wav;
    // Shifting out the bytes makes the header little-endian whatever the byte order of the
    // machine.
    const auto u32 = [&](quint32 v) { for (int k = 0; k < 4; ++k) wav.append(char((v >> (8 * k)) & 0xFF)); };
    const auto u16 = [&](quint16 v) { wav.append(char(v & 0xFF)); wav.append(char(v >> 8)); };
    wav.append("RIFF");
    // The size leaves out the first 8 bytes of the file: 36 more header bytes plus the sound, here
    // 1,328,036.
    u32(36 + quint32(data.size()));
    wav.append("WAVEfmt ");
    // These fields must agree with the samples above: one channel of 16 bits makes 2 bytes a frame
    // and rate * 2 = 16,000 bytes a second.
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    wav.append("data");
    u32(quint32(data.size()));
    wav.append(data);
    return wav;
}

QWidget* mediaPage(AudioHelper& sounds)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("previewScreenshotPage"));
    page->setStyleSheet(QStringLiteral("#previewScreenshotPage { background: %1; }").arg(OrvanePalette::surface.css()));
    // On the heap because the widgets are given its path and outlive this call. Deleting it when
    // the page is destroyed also removes the files.
    auto* folder = new QTemporaryDir;
    QObject::connect(page, &QObject::destroyed, [folder] { delete folder; });
    QDir(folder->path()).mkpath(QStringLiteral("assets"));
    QImage image(480, 300, QImage::Format_RGB32);
    // The factor runs from 60 in the top left corner to 157 in the bottom right; below 100
    // lighter() darkens, so the picture goes from dark to bright.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, OrvanePalette::primary.toQColor().lighter(60 + (x + y) / 8));
    image.save(folder->filePath(QStringLiteral("assets/hero.png")));
    QFile sound(folder->filePath(QStringLiteral("assets/theme.wav")));
    if (sound.open(QIODevice::WriteOnly))
        sound.write(toneWav());
    // Closed before the widgets are made, so no bytes are still waiting in the buffer when the
    // file is read.
    sound.close();
    QFile font(folder->filePath(QStringLiteral("assets/brand.ttf")));
    if (font.open(QIODevice::WriteOnly))
        font.write("glyphs");
    font.close();
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    const QColor background = OrvanePalette::surface.toQColor();
    grid->addWidget(new MediaPreviewWidget(QStringLiteral("assets/hero.png"), folder->path(), background, sounds, page), 0, 0);
    grid->addWidget(new MediaPreviewWidget(QStringLiteral("assets/theme.wav"), folder->path(), background, sounds, page), 0, 1);
    grid->addWidget(new MediaPreviewWidget(QStringLiteral("assets/brand.ttf"), folder->path(), background, sounds, page), 1, 0);
    // No file of this name is written above, which gives the missing-file case.
    grid->addWidget(new MediaPreviewWidget(QStringLiteral("assets/gone.mp4"), folder->path(), background, sounds, page), 1, 1);
    for (int i = 0; i < 2; ++i) {
        grid->setColumnStretch(i, 1);
        grid->setRowStretch(i, 1);
    }
    return page;
}

} // namespace

// The lambda keeps its own copy of `sounds`, because the parameter is gone by the time a page is
// made. It must hold a callable: calling an empty std::function throws.
ScreenshotViews previewViewsScreenshotViews(std::function<AudioHelper&()> sounds)
{
    return {{QStringLiteral("preview-build-performance"), [](QMainWindow*) { return performancePage(); }},
            {QStringLiteral("preview-sparkline-cards"), [](QMainWindow*) { return sparklinePage(); }},
            {QStringLiteral("preview-media"), [sounds](QMainWindow*) { return mediaPage(sounds()); }}};
}
