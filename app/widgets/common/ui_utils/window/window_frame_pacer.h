#pragma once
// Holds a window to at most one frame per refresh of its screen. Qt's widgets
// compose a frame for every update request, and a request follows any update
// once the last frame is out: an animation tick, then an effect removed or a
// layout settled a moment later, is two frames within one refresh, and the
// display shows one of them. A request that comes sooner than one refresh
// after the last frame waits for the next slot; the updates meanwhile join
// it. The window's own clock: nothing else waits. The first frame of a page
// just shown is not held (composeNextAtOnce): one more frame a navigation.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

class WindowFramePacer final : public QObject {
    Q_OBJECT

public:
    // `screenHertz` tells the rate; by default that of the window's screen.
    explicit WindowFramePacer(QWidget* window, std::function<qreal()> screenHertz = {});

    // Paces `window` for as long as it lives.
    static void install(QWidget* window);
    // The next frame of the window of `widget`, if that window is paced, is
    // composed when asked for, however soon after the last; later ones keep
    // the pace. For the first frame of a page that was just shown.
    static void composeNextAtOnce(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release();

    QWidget* m_window;
    std::function<qreal()> m_screenHertz;
    QElapsedTimer m_clock;
    qint64 m_lastFrameNs = -1;
    bool m_nextAtOnce = false;
    QTimer m_held;
};
