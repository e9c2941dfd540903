// orvane_minimal_widgets_peer [--size WIDTHxHEIGHT]
//                             [--families A,B --styles PIXELS:WEIGHT,...]:
// the start-up benchmark's peer, a program of its own that links nothing but
// Qt Widgets. It shows one window with one label (1280×800, or the size given:
// the benchmark gives the size of the program's own window) and, once the
// label's first paint has been delivered, prints
//     frame peer <milliseconds since main> <peak resident KB>
//                <anonymous KB> <file-backed KB> <shared KB>
// (as the start probe reports the program's first frame) and quits; with
// --idle MS it stays, prints what it drew and holds after MS ms
// (idle_figures.h), as the start probe does, and runs until it is ended.
// With --styles the window holds one label per text style instead, each in the
// families given at that pixel size and weight, one under the other, and the
// frame is reported once the last of them has been painted: what a window
// showing those text styles costs with nothing else in the program.

#include "idle_figures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace {

long long statusKb(const QByteArray& status, const char* name)
{
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(name))
            return line.mid(qsizetype(std::strlen(name))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QString argumentAfter(const QStringList& arguments, const char* flag)
{
    const qsizetype at = arguments.indexOf(QLatin1String(flag));
    return at >= 0 ? arguments.value(at + 1) : QString();
}

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* target, const QElapsedTimer& sinceMain, int idleMs, idle_figures::FrameCount& frames)
        : m_target(target), m_sinceMain(sinceMain), m_idleMs(idleMs), m_frames(frames)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_reported && watched == m_target && event->type() == QEvent::Paint) {
            m_reported = true;
            QTimer::singleShot(0, this, [this] {
                QFile file(QStringLiteral("/proc/self/status"));
                const QByteArray status = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                std::printf("frame peer %lld %lld %lld %lld %lld\n", static_cast<long long>(m_sinceMain.elapsed()),
                            statusKb(status, "VmHWM:"), statusKb(status, "RssAnon:"), statusKb(status, "RssFile:"),
                            statusKb(status, "RssShmem:"));
                std::fflush(stdout);
                if (m_idleMs <= 0) {
                    QCoreApplication::quit();
                    return;
                }
                m_frames.begin();
                QTimer::singleShot(m_idleMs, this, [this] { m_frames.print(m_target->window()); });
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_target;
    const QElapsedTimer& m_sinceMain;
    int m_idleMs;
    idle_figures::FrameCount& m_frames;
    bool m_reported = false;
};

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
    QMainWindow window;
    const QStringList arguments = QCoreApplication::arguments();
    const QStringList styles = argumentAfter(arguments, "--styles").split(u',', Qt::SkipEmptyParts);
    QLabel* label = nullptr;
    if (styles.isEmpty()) {
        label = new QLabel(QStringLiteral("Hello"), &window);
        window.setCentralWidget(label);
    } else {
        auto* page = new QWidget(&window);
        auto* column = new QVBoxLayout(page);
        const QStringList families = argumentAfter(arguments, "--families").split(u',', Qt::SkipEmptyParts);
        for (const QString& style : styles) {
            const QStringList pixelsAndWeight = style.split(u':');
            QFont font;
            if (!families.isEmpty())
                font.setFamilies(families);
            font.setPixelSize(qMax(1, pixelsAndWeight.value(0).toInt()));
            font.setWeight(QFont::Weight(qBound(1, pixelsAndWeight.value(1).toInt(), 1000)));
            label = new QLabel(QStringLiteral("Create, edit and preview your projects"), page);
            label->setFont(font);
            column->addWidget(label);
        }
        column->addStretch();
        window.setCentralWidget(page);
    }
    QSize size(1280, 800);
    if (const QStringList asked = argumentAfter(arguments, "--size").split(u'x');
        asked.size() == 2 && asked[0].toInt() > 0 && asked[1].toInt() > 0)
        size = QSize(asked[0].toInt(), asked[1].toInt());
    window.resize(size);
    idle_figures::FrameCount frames;
    FirstPaintWatch watch(label, sinceMain, idle_figures::idleMs(QCoreApplication::arguments()), frames);
    app.installEventFilter(&watch);
    frames.watch(&window);
    window.show();
    return QApplication::exec();
}
