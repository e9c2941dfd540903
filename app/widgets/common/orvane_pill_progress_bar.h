#pragma once
// The kit's progress bar: a pill-shaped track in the panel colour with a fill
// from the left to the progress (0..1), clipped to the pill. An indeterminate
// bar (setIndeterminate) shows a moving segment while its progress is 0 and it
// is visible.

#include <QColor>
#include <QWidget>

#include <memory>

class AppTimer;

class OrvanePillProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit OrvanePillProgressBar(int height, QWidget* parent = nullptr);
    ~OrvanePillProgressBar() override;

    // The progress, clamped to 0..1.
    void setProgress(double progress);
    double progress() const { return m_progress; }
    void setFillColor(const QColor& color);
    QColor fillColor() const { return m_fillColor; }
    // Whether a progress of 0 means "under way, amount unknown".
    void setIndeterminate(bool indeterminate);
    bool isIndeterminate() const { return m_indeterminate && m_progress <= 0.0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncAnimation();

    double m_progress = 0.0;
    QColor m_fillColor;
    bool m_indeterminate = false;
    double m_phase = 0.0;
    std::unique_ptr<AppTimer> m_timer;
};
