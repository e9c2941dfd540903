// orvane_minimal_widgets_peer: the start-up benchmark's peer, a program of its
// own that links nothing but Qt Widgets. It shows one window with one label
// and, once the label's first paint has been delivered, prints
//     frame peer <milliseconds since main> <peak resident KB>
//                <anonymous KB> <file-backed KB> <shared KB>
// (as the start probe reports the program's first frame) and quits.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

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

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* target, const QElapsedTimer& sinceMain) : m_target(target), m_sinceMain(sinceMain) {}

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
