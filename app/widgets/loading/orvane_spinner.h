#pragma once
// A turning arc in the accent colour, for waits of unknown length. It turns
// only while shown, on the application clock.

#include <QColor>
#include <QWidget>

#include <memory>
#include <optional>

class AppTimer;

class OrvaneSpinner : public QWidget {
    Q_OBJECT
public:
    explicit OrvaneSpinner(int size, QWidget* parent = nullptr);
    ~OrvaneSpinner() override;

    void setColor(const QColor& color);
    void setDiameter(int size);
    // A fixed stroke and inset; by default both follow the size.
    void setStroke(double stroke, double inset);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    int m_angle = 0;
    std::optional<double> m_stroke;
    double m_inset = 0;
    std::unique_ptr<AppTimer> m_timer;
};
