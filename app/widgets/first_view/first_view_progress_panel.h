#pragma once
// The start view's progress: a status text, the percentage and a 5-px bar with
// round ends, indeterminate while nothing is done yet, else filled in the
// controller's progress colour.

#include <QWidget>

#include <memory>

class AppTimer;
class ControllerFirstView;
class QLabel;

class FirstViewProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 5;

    explicit FirstViewProgressBar(QWidget* parent = nullptr);
    ~FirstViewProgressBar() override;

    void setState(double value, const QColor& color);
    bool isIndeterminate() const { return m_value <= 0.0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncAnimation();

    double m_value = 0.0;
    QColor m_color;
    double m_phase = 0.0;
    std::unique_ptr<AppTimer> m_timer;
};

class FirstViewProgressPanel : public QWidget {
    Q_OBJECT
public:
    explicit FirstViewProgressPanel(ControllerFirstView& controller, QWidget* parent = nullptr);

    // The first matching rule: slow connection, nothing yet, then by the value.
    static QString statusText(double loadingValue, bool isSlowConnection);
    // The value as a whole percentage, clamped to 0..100.
    static QString percentText(double loadingValue);

    QString shownStatus() const;
    QString shownPercent() const;

private:
    void refresh();

    ControllerFirstView& m_controller;
    QLabel* m_status;
    QLabel* m_percent;
    FirstViewProgressBar* m_bar;
};
