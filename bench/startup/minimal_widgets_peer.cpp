// orvane_minimal_widgets_peer: the start-up benchmark's peer, a program of its
// own that links nothing but Qt Widgets. It shows one window with one label
// and, once the label's first paint has been delivered, prints
//     frame peer <milliseconds since main> <peak resident KB>
// (as the start probe reports the program's first frame) and quits.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {

long long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* target, const QElapsedTimer& sinceMain) : m_target(target), m_sinceMain(sinceMain) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_reported && watched == m_target && event->type() == QEvent::Paint) {
            m_reported = true;
            QTimer::singleShot(0, this, [this] {
                std::printf("frame peer %lld %lld\n", static_cast<long long>(m_sinceMain.elapsed()), peakResidentKb());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_target;
    const QElapsedTimer& m_sinceMain;
    bool m_reported = false;
};

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
    QMainWindow window;
    auto* label = new QLabel(QStringLiteral("Hello"), &window);
    window.setCentralWidget(label);
    window.resize(1280, 800);
    FirstPaintWatch watch(label, sinceMain);
    app.installEventFilter(&watch);
    window.show();
    return QApplication::exec();
}
