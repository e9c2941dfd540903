#pragma once
// What the popup menu rows share: the row is inset 6 px left and right and 1 px
// top and bottom within the popup; its tap area (the "ink") takes the width the
// trailing part leaves; the pointer over the whole row sets `hovered`, a press
// in the tap area of an interactive row sets `pressed`, and leaving the row
// clears both, so a press that ends outside leaves no pressed look behind.

#include <QWidget>

#include <functional>

class OrvanePopupMenuRowFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int horizontalInset = 6;
    static constexpr int verticalInset = 1;
    static constexpr double cornerRadius = 6.0;

    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }

    // The tap area within the row.
    QRect inkRect() const;

protected:
    explicit OrvanePopupMenuRowFrame(QWidget* parent = nullptr);

    // Whether a click in the tap area runs the tap.
    virtual bool isInteractive() const = 0;
    virtual void tap() = 0;
    // Width the trailing part takes at the right end of the row (0 for none).
    virtual int trailingWidth() const { return 0; }
    void refreshCursor();

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setPressed(bool pressed);

    bool m_hovered = false;
    bool m_pressed = false;
};
