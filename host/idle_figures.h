#pragma once
// What a started program does once its first frame is up, for the start-up
// benchmark: the frames its window composes while it idles (each update
// request that reaches the window is one pass of painting and one upload)
// and what its allocator holds. Header-only and Qt Widgets only, so
// that the program and its minimal peer print the same figures:
//     idle frames=<n> first1200=<n> last=<ms> window=<KB> arena=<KB>
//          inuse=<KB> free=<KB> mmapped=<KB>
// `last` is the time of the last frame after the first (-1: none), `window`
// the size of the window's backing store (width x height x 4 bytes at its
// pixel ratio), and the rest glibc's own account of the heap: `arena` what it
// took from the system, `inuse` and `free` how that splits, `mmapped` the
// large blocks it mapped on their own.

#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QWidget>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

namespace idle_figures {

class FrameCount : public QObject {
public:
    // Counts the update requests that reach `window`. Installed before any
    // other filter of the window, it sees only those that others let through
    // (a frame pacer holds some back): each one is a frame composed.
    void watch(QWidget* window) { window->installEventFilter(this); }

    void begin()
    {
        m_counting = true;
        m_clock.start();
    }

    void print(const QWidget* window) const
    {
        const struct mallinfo2 heap = mallinfo2();
        const qreal ratio = window ? window->devicePixelRatioF() : 1.0;
        const long long windowKb =
            window ? static_cast<long long>(window->width() * ratio) * static_cast<long long>(window->height() * ratio) * 4 / 1024
                   : 0;
        const auto within = std::count_if(m_at.begin(), m_at.end(), [](qint64 at) { return at < 1200; });
        std::printf("idle frames=%lld first1200=%lld last=%lld window=%lld arena=%zu inuse=%zu free=%zu mmapped=%zu\n",
                    static_cast<long long>(m_at.size()), static_cast<long long>(within),
                    static_cast<long long>(m_at.isEmpty() ? -1 : m_at.last()), windowKb, heap.arena / 1024,
                    heap.uordblks / 1024, heap.fordblks / 1024, heap.hblkhd / 1024);
        std::fflush(stdout);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_counting && event->type() == QEvent::UpdateRequest)
            m_at << m_clock.elapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_counting = false;
    QList<qint64> m_at;
    QElapsedTimer m_clock;
};

// `--idle MS` among the arguments: how long to idle after the first frame
// before printing; 0 without it.
inline int idleMs(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--idle"));
    return at >= 0 ? std::max(0, arguments.value(at + 1).toInt()) : 0;
}

} // namespace idle_figures
