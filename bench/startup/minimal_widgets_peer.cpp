// orvane_minimal_widgets_peer [--size WIDTHxHEIGHT] [--shared-drawing-context]
//                             [--families A,B --styles PIXELS:WEIGHT,...]:
// the start-up benchmark's peer, a program of its own that links nothing but
// Qt Widgets and does nothing a minimal Qt program would not: an application,
// one label as the window (1280×800, or the size given: the benchmark gives
// the size of the program's own window), show, run. No main window, no event
// filters: the label itself notes its first paint, and once that paint has
// been delivered the program prints
//     frame peer <milliseconds since main> <peak resident KB>
//                <anonymous KB> <file-backed KB> <shared KB>
// (as the start probe reports the program's first frame) and quits; with
// --idle MS it stays, prints what it drew and holds after MS ms
// (idle_figures.h), as the start probe does, and runs until it is ended.
// With --styles the window holds one label per text style instead, each in the
// families given at that pixel size and weight, one under the other, and the
// frame is reported once the last of them has been painted: what a window
// showing those text styles costs with nothing else in the program. With
// --text PIXELS:WEIGHT:TEXT (repeated; PIXELS may be fractional) and --image
// FILE:SIZE (repeated) the labels hold those texts, each in its own style,
// and the images follow them, each read at SIZE device-independent pixels.
// With --shared-drawing-context it sets Qt::AA_ShareOpenGLContexts before its
// application exists, so that the application makes the application-wide
// shared drawing context at its construction: what that costs a start.
// Built a second time as orvane_platform_floor_peer, which links every shared
// library the program links: the same window after the program's libraries
// have been loaded and initialised.

#include "idle_figures.h"
#include "peer_frame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <functional>

using peer_frame::argumentAfter;
using peer_frame::Label;

namespace {

// The argument after each `flag`.
QStringList argumentsAfter(const QStringList& arguments, const char* flag)
{
    QStringList values;
    for (qsizetype at = 0; at + 1 < arguments.size(); ++at)
        if (arguments.at(at) == QLatin1String(flag))
            values << arguments.at(++at);
    return values;
}

// A pixel size that need not be whole: whole ones as pixels, others as the
// points of the screen's resolution.
void setPixels(QFont& font, double pixels)
{
    pixels = qMax(1.0, pixels);
    if (qFuzzyCompare(pixels, double(qRound(pixels)))) {
        font.setPixelSize(qRound(pixels));
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(pixels * 72.0 / dpi);
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    for (int at = 1; at < argc; ++at)
        if (std::strcmp(argv[at], "--shared-drawing-context") == 0)
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QStringList styles = argumentAfter(arguments, "--styles").split(u',', Qt::SkipEmptyParts);
    const QStringList texts = argumentsAfter(arguments, "--text");
    const QStringList images = argumentsAfter(arguments, "--image");
    QWidget* window = nullptr;
    Label* last = nullptr;
    if (styles.isEmpty() && texts.isEmpty() && images.isEmpty()) {
        last = new Label(QStringLiteral("Hello"));
        window = last;
    } else {
        window = new QWidget;
        auto* column = new QVBoxLayout(window);
        const QStringList families = argumentAfter(arguments, "--families").split(u',', Qt::SkipEmptyParts);
        const auto add = [&](const QString& style, const QString& text) {
            const QStringList pixelsAndWeight = style.split(u':');
            QFont font;
            if (!families.isEmpty())
                font.setFamilies(families);
            setPixels(font, pixelsAndWeight.value(0).toDouble());
            font.setWeight(QFont::Weight(qBound(1, pixelsAndWeight.value(1).toInt(), 1000)));
            last = new Label(text, window);
            last->setFont(font);
            column->addWidget(last);
        };
        for (const QString& style : styles)
            add(style, QStringLiteral("Create, edit and preview your projects"));
        for (const QString& text : texts)
            add(text.section(u':', 0, 1), text.section(u':', 2));
        for (const QString& image : images) {
            const int size = qMax(1, image.section(u':', -1).toInt());
            const qreal ratio = window->devicePixelRatioF();
            QImageReader reader(image.section(u':', 0, -2));
            reader.setScaledSize(QSize(size, size) * ratio);
            QPixmap pixmap = QPixmap::fromImage(reader.read());
            pixmap.setDevicePixelRatio(ratio);
            last = new Label(window);
            last->setPixmap(pixmap);
            column->addWidget(last);
        }
        column->addStretch();
    }
    window->resize(peer_frame::windowSize(arguments));
    const int idleMs = idle_figures::idleMs(arguments);
    idle_figures::FrameCount frames;
    if (idleMs > 0)
        frames.watch(window); // what it counts comes after the first frame
    last->painted = [&] {
        peer_frame::report(sinceMain);
        if (idleMs <= 0) {
            QCoreApplication::quit();
            return;
        }
        frames.begin();
        QTimer::singleShot(idleMs, &frames, [&] { frames.print(window); });
    };
    window->show();
    const int code = QApplication::exec();
    delete window;
    return code;
}
