#include "infra/window/refresh_rate_animation_driver.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

RefreshRateAnimationDriver::RefreshRateAnimationDriver(QObject* parent, std::function<qreal()> screenHertz)
    : QAnimationDriver(parent), m_screenHertz(std::move(screenHertz))
{
    if (!m_screenHertz)
        m_screenHertz = [] {
            const QScreen* screen = QGuiApplication::primaryScreen();
            return screen ? screen->refreshRate() : 0.0;
        };
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void RefreshRateAnimationDriver::installForApplication()
{
    static RefreshRateAnimationDriver* installed = nullptr;
    if (installed || !QCoreApplication::instance())
        return;
    installed = new RefreshRateAnimationDriver(QCoreApplication::instance());
    installed->install();
    // Gone while the application's event dispatcher still is: leaving with an
    // animation running hands it back to Qt's own driver, which starts a timer
    // and needs a dispatcher for it.
    qAddPostRoutine([] {
        delete installed;
        installed = nullptr;
    });
}

qint64 RefreshRateAnimationDriver::periodNs(qreal hertz)
{
    const qreal rate = hertz >= 1.0 ? hertz : 60.0;
    return qint64(std::ceil(1e9 / rate));
}

qint64 RefreshRateAnimationDriver::elapsed() const
{
    return m_clock.isValid() ? m_clock.elapsed() : 0;
}

void RefreshRateAnimationDriver::start()
{
    // The rate is read at each start: the screen may have changed meanwhile.
    m_periodNs = periodNs(m_screenHertz());
    m_clock.start();
    m_nextNs = m_periodNs;
    QAnimationDriver::start();
    scheduleNext();
}

void RefreshRateAnimationDriver::stop()
{
    m_timer.stop();
    QAnimationDriver::stop();
}

void RefreshRateAnimationDriver::tick()
{
    if (!isRunning())
        return;
    // The slot after now: ticks a busy thread missed are dropped.
    const qint64 now = m_clock.nsecsElapsed();
    while (m_nextNs <= now)
        m_nextNs += m_periodNs;
    advance();
    if (isRunning())
        scheduleNext();
}

void RefreshRateAnimationDriver::scheduleNext()
{
    const qint64 waitNs = m_nextNs - m_clock.nsecsElapsed();
    // Rounded up to whole milliseconds: a tick comes at its slot or after it.
    m_timer.start(int(std::max<qint64>(0, (waitNs + 999'999) / 1'000'000)));
}
