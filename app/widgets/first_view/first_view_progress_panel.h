#pragma once
// The start view's progress: a status text, the percentage and a 5-px bar with
// round ends, indeterminate while nothing is done yet, else filled in the
// controller's progress colour.

#include "widgets/common/orvane_pill_progress_bar.h"

#include <QWidget>

class ControllerFirstView;
class QLabel;

// The kit's pill bar, 5 px high, indeterminate while the value is 0.
class FirstViewProgressBar : public OrvanePillProgressBar {
    Q_OBJECT
public:
    static constexpr int barHeight = 5;

    explicit FirstViewProgressBar(QWidget* parent = nullptr);

    void setState(double value, const QColor& color);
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
