#pragma once
// The entrance of a part of the account screens: when first shown, after an
// optional delay, the child fades in while it slides from an offset to its
// place. Purely visual; screenshots and tests may switch it off.

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QHBoxLayout;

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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setProgress(double t);

    QWidget* m_child;
    QHBoxLayout* m_layout;
    QPoint m_from;
    int m_delayMs;
    int m_durationMs;
    bool m_played = false;
    QPointer<QGraphicsOpacityEffect> m_effect;
};
