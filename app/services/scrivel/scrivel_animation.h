#pragma once
// An animation value between 0 and 1 on the application clock, so tests move
// it by advancing their manual clock. While it runs it ticks about sixty
// times a second; the value itself is computed from the clock when read.

#include <QEasingCurve>
#include <QObject>

#include <functional>
#include <memory>

class AppTimer;

class ScrivelAnimation : public QObject {
    Q_OBJECT
public:
    static constexpr int tickMs = 16;

    explicit ScrivelAnimation(int durationMs, QObject* parent = nullptr);
    ~ScrivelAnimation() override;

    // The cubic curves the editor uses.
    static QEasingCurve ease();
    static QEasingCurve easeIn();
    static QEasingCurve easeOut();
    static QEasingCurve easeInOut();

    int duration() const { return m_durationMs; }
    // The raw (linear) value at the clock's present time.
    double value() const;
    bool isAnimating() const { return m_running; }
    // Runs from the value to 1 (forward) or 0 (reverse).
    void forward(double from = 0);
    // Runs forth and back without end, starting from the current value.
    void repeatReverse();
    void stop();
    void setValue(double value);

    // Called once when a forward run reaches its end.
    std::function<void()> onCompleted;

Q_SIGNALS:
    void ticked();

private:
    void tick();
    void startTicking();

    int m_durationMs;
    bool m_running = false;
    bool m_repeat = false;
    double m_startValue = 0;
    qint64 m_startMs = 0;
    double m_stoppedValue = 0;
    std::unique_ptr<AppTimer> m_timer;
};
