#pragma once
// The backdrop of the profile wizard: the surface colour, with a soft glow of
// the primary colour in the top right corner (the lower left part of a circle
// 360 px across that lies 120 px above the top edge and 80 px beyond the right
// edge). It never takes the pointer.

#include <QWidget>

class AmbientBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr double glowDiameter = 360.0;
    static constexpr double glowAbove = 120.0;
    static constexpr double glowBeyondRight = 80.0;
    static constexpr double glowOpacity = 0.12;

    explicit AmbientBackground(QWidget* parent = nullptr);

    // Where the glow's circle lies for a backdrop of `size`.
    static QRectF glowCircle(const QSize& size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
