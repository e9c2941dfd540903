#pragma once
// The entrance of a part of the account screens: from its first frame, after an
// optional delay, the child fades in while it slides from an offset to its
// place (drawn clipped to this widget on the way). Purely visual; screenshots
// may switch it off.

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QSequentialAnimationGroup;

class AccountEntrance : public QWidget {
    Q_OBJECT
public:
    // `from`: where the child starts, relative to its place (left: negative x,
    // below: positive y).
    AccountEntrance(QWidget* child, QPoint from, int delayMs, int durationMs, QWidget* parent = nullptr);

    // Process-wide; off shows every part at its place at once.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    QWidget* child() const { return m_child; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setProgress(double t);
    void place();

    QWidget* m_child;
    QPoint m_from;
    int m_delayMs;
    int m_durationMs;
    double m_progress = 1.0;
    bool m_played = false;
    QPointer<QGraphicsOpacityEffect> m_effect;
    // Built at the first show, started at the first paint.
    QPointer<QSequentialAnimationGroup> m_pending;
};
