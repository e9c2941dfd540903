// One editor frame (layout + paint of a 1600 x 1000 viewport, about 45 lines)
// of the editor's render box next to QPlainTextEdit holding the same text,
// at 100,000 and 1,000,000 lines, each scrolled to the same 20 random places
// and painted into an offscreen image. Loading the text is not timed; every
// place is a cold frame (nothing of it was laid out before); one frame at the
// middle of the file, not counted, first warms each side's font caches.
//
//   QT_QPA_PLATFORM=offscreen bench_scrivel_render

#include "scrivel/native/editor_core_bridge.h"
#include "scrivel/scrivel/code_area.h"
#include "scrivel/scrivel/controller.h"
#include "scrivel/scrivel/paragraph.h"
#include "scrivel/scrivel/scroll.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;
constexpr int kPlaces = 20;
constexpr int kLineCounts[] = {100'000, 1'000'000};

using Clock = std::chrono::steady_clock;

QString sourceText(int lines)
{
    static const char* const kShapes[] = {
        "  final value = compute(input, options: const Options(depth: 3));",
        "  if (value == null) return;",
        "",
        "class Widget%1 extends StatelessWidget {",
        "    return Padding(padding: const EdgeInsets.all(8), child: Text('row %1'));",
        "  }",
        "// A comment that explains the next block of code in some detail.",
    };
    QString text;
    text.reserve(lines * 48);
    for (int i = 0; i < lines; ++i) {
        const QString shape = QString::fromLatin1(kShapes[i % 7]);
        text += shape.contains(QLatin1String("%1")) ? shape.arg(i) : shape;
        if (i + 1 < lines)
            text += QLatin1Char('\n');
    }
    return text;
}

struct Figures {
    double meanMs = 0;
    double maxMs = 0;
};

// The first frame is the warm-up.
Figures summarise(std::vector<double> ms)
{
    ms.erase(ms.begin());
    return {std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size()), *std::max_element(ms.begin(), ms.end())};
}

Figures runRenderBox(const QString& text, const std::vector<double>& fractions)
{
    ScrivelController controller;
    controller.setText(text);
    ScrivelScrollController vertical;
    ScrivelScrollController horizontal;
    ScrivelScrollPosition verticalPosition;
    ScrivelScrollPosition horizontalPosition;
    vertical.attach(&verticalPosition);
    horizontal.attach(&horizontalPosition);
    CodeFieldRenderer box(&controller, &vertical, &horizontal);
    LayoutConstraints constraints;
    constraints.maxHeight = kHeight;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (double fraction : fractions) {
        const auto start = Clock::now();
        const QSizeF size = box.performLayout(constraints);
        verticalPosition.applyDimensions(kHeight, size.height() - kHeight);
        horizontalPosition.applyDimensions(kWidth, size.width() - kWidth);
        verticalPosition.jumpTo(fraction * verticalPosition.maxScrollExtent());
        QPainter painter(&image);
        box.paint(painter, QPointF());
        painter.end();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return summarise(ms);
}

Figures runPlainTextEdit(const QString& text, const std::vector<double>& fractions)
{
    QPlainTextEdit edit;
    edit.setAttribute(Qt::WA_DontShowOnScreen);
    edit.setFont(ScrivelParagraph::editorFont());
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(kWidth, kHeight);
    edit.setPlainText(text);
    edit.show();
    QCoreApplication::processEvents();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (double fraction : fractions) {
        const auto start = Clock::now();
        QScrollBar* bar = edit.verticalScrollBar();
        bar->setValue(int(fraction * bar->maximum()));
        edit.render(&image);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return summarise(ms);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    EditorCoreBridge::init().waitForFinished();

    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> place(0.0, 1.0);
    std::vector<double> fractions(kPlaces);
    for (double& fraction : fractions)
        fraction = place(random);
    fractions.insert(fractions.begin(), 0.5);

    std::printf("frame = layout + paint of %dx%d, mean (max) over %d random places\n", kWidth, kHeight, kPlaces);
    std::printf("%10s  %22s  %22s  %8s\n", "lines", "render box ms", "QPlainTextEdit ms", "ratio");
    for (int lines : kLineCounts) {
        const QString text = sourceText(lines);
        const Figures ours = runRenderBox(text, fractions);
        const Figures peer = runPlainTextEdit(text, fractions);
        std::printf("%10d  %12.3f (%7.3f)  %12.3f (%7.3f)  %8.2f\n", lines, ours.meanMs, ours.maxMs, peer.meanMs,
            peer.maxMs, ours.meanMs / peer.meanMs);
        std::fflush(stdout);
    }
    return 0;
}
