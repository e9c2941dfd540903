#pragma once
// The clock of every animation (QVariantAnimation and the rest): it ticks at
// most at the refresh rate of the primary screen, on a fixed schedule from
// the moment animations start, and stops when the last one ends. A tick that
// a busy thread misses is skipped, not made up with a burst. Qt's own driver
// ticks every 16 ms, above a 60 Hz display's rate, so each animation frame
// the window composes beyond the display's is never seen.

#include <QAnimationDriver>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

class RefreshRateAnimationDriver final : public QAnimationDriver {
public:
    // `screenHertz` tells the rate to keep to; by default the primary screen's.
    explicit RefreshRateAnimationDriver(QObject* parent = nullptr, std::function<qreal()> screenHertz = {});

    // Installs one driver for the application (kept until it quits).
    static void installForApplication();

    // Nanoseconds between two ticks for a screen of `hertz` (60 when unknown).
    static qint64 periodNs(qreal hertz);

    qint64 elapsed() const override;

protected:
    void start() override;
    void stop() override;

private:
    void tick();
    void scheduleNext();

    std::function<qreal()> m_screenHertz;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_periodNs = 0;
    qint64 m_nextNs = 0;
};
