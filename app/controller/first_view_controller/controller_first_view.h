#pragma once
// The start view's state: how far the start-up work got, whether the
// connection looks slow (a minute after the view began) and whether the
// view's intro is over so routing may proceed.

#include "infra/theme_helper/orvane_palette.h"

#include <QColor>
#include <QObject>

#include <chrono>
#include <memory>

class AppTimer;

class ControllerFirstView : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds slowTick{1};
    static constexpr int slowConnectionTicks = 60;
    static constexpr QRgb progressStartColor = OrvanePalette::primary.argb();
    static constexpr QRgb progressEndColor = OrvanePalette::secondary.argb();

    ControllerFirstView();
    ~ControllerFirstView() override;

    double loadingValue() const { return m_loadingValue; }
    bool isSlowConnection() const { return m_isSlowConnection; }
    bool isVideoFinished() const { return m_isVideoFinished; }
    bool isSlowTimerActive() const;

    // Clamped to 0..1.
    void setLoadingValue(double value);
    // clean(), then counts 60 one-second ticks towards the slow notice.
    void initFirstView();
    void clean();
    void onVideoFinished();
    // From the accent (at 0) to the light accent (at 1) by the loading value.
    QColor calculateProgressBarColor() const;

Q_SIGNALS:
    void changed();

private:
    double m_loadingValue = 0.0;
    bool m_isSlowConnection = false;
    bool m_isVideoFinished = false;
    int m_ticks = 0;
    std::unique_ptr<AppTimer> m_timer;
};
