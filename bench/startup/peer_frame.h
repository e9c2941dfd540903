#pragma once
// What the start-up benchmark's peers share: their arguments, and the label
// whose first paint is their first frame, reported as the start probe reports
// the program's:
//     frame peer <milliseconds since main> <peak resident KB>
//                <anonymous KB> <file-backed KB> <shared KB>
// Header-only and Qt Widgets only.

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

namespace peer_frame {

inline QString argumentAfter(const QStringList& arguments, const char* flag)
{
    const qsizetype at = arguments.indexOf(QLatin1String(flag));
    return at >= 0 ? arguments.value(at + 1) : QString();
}

// The window's size from --size WIDTHxHEIGHT, 1280x800 without it.
inline QSize windowSize(const QStringList& arguments)
{
    const QStringList asked = argumentAfter(arguments, "--size").split(u'x');
    if (asked.size() == 2 && asked[0].toInt() > 0 && asked[1].toInt() > 0)
        return QSize(asked[0].toInt(), asked[1].toInt());
    return QSize(1280, 800);
}

inline long long statusKb(const QByteArray& status, const char* name)
{
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(name))
            return line.mid(qsizetype(std::strlen(name))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Prints the frame line, `sinceMain` as its time.
inline void report(const QElapsedTimer& sinceMain)
{
    QFile file(QStringLiteral("/proc/self/status"));
    const QByteArray status = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    std::printf("frame peer %.2f %lld %lld %lld %lld\n", double(sinceMain.nsecsElapsed()) / 1e6,
                statusKb(status, "VmHWM:"), statusKb(status, "RssAnon:"), statusKb(status, "RssFile:"),
                statusKb(status, "RssShmem:"));
    std::fflush(stdout);
}

// A label that calls `painted` once, after its first paint has been delivered.
class Label : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (painted)
            QTimer::singleShot(0, this, std::exchange(painted, {}));
    }
};

} // namespace peer_frame
