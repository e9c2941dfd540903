#pragma once
// Holds a window to at most one frame per refresh of its screen. Qt's widgets
// compose a frame for every update request, and a request follows any update
// once the last frame is out: an animation tick, then an effect removed or a
// layout settled a moment later, is two frames within one refresh, and the
// display shows one of them. A request that comes sooner than one refresh
// after the last frame waits for the next slot; the updates meanwhile join
// it. The window's own clock: nothing else waits.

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release();

    QWidget* m_window;
    std::function<qreal()> m_screenHertz;
    QElapsedTimer m_clock;
    qint64 m_lastFrameNs = -1;
    QTimer m_held;
};
