#pragma once
// The stop pill of the running turn: the word "Stop" in the accent colour on
// a small rounded pill; under the mouse its fill turns to the accent at 12 %
// and its border to the accent at 45 %, over 150 ms.

#include <QWidget>

class QVariantAnimation;

class AiComposerStopButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int hoverMs = 150;

    explicit AiComposerStopButton(QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    bool m_hovered = false;
    QVariantAnimation* m_hover;
};
