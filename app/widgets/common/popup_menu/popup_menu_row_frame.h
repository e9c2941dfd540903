#pragma once
// What the popup menu rows share: the row is inset 6 px left and right and 1 px
// top and bottom within the popup; its tap area, an OrvaneInkWell with 6-px ink
// corners, takes the width the trailing part leaves. The pointer over the whole
// row sets `hovered`; the ink well's highlight (a press of an interactive row)
// sets `pressed`; leaving the row clears both, so a press that ends outside
// leaves no pressed look behind. The row paints its background under the tap
// area, the ink well its splash over it, and the content lies on top.

#include "infra/theme_helper/orvane_palette.h"

#include <QWidget>

class OrvaneInkWell;
class QPainter;

class OrvanePopupMenuRowFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int horizontalInset = 6;
    static constexpr int verticalInset = 1;
    static constexpr double cornerRadius = 6.0;
    static constexpr PaletteColor splashColor = OrvanePalette::hoverOverlay;

    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }

    // The tap area within the row.
    QRect inkRect() const;
    OrvaneInkWell* inkWell() const { return m_ink; }

protected:
    explicit OrvanePopupMenuRowFrame(QWidget* parent = nullptr);

    // Whether a click in the tap area runs the tap.
    virtual bool isInteractive() const = 0;
    virtual void tap() = 0;
    virtual PaletteColor backgroundColor() const = 0;
    // Paints the content in the tap area's own coordinates (`ink` is its rect).
    virtual void paintContent(QPainter& painter, const QRectF& ink) const = 0;
    // Width the trailing part takes at the right end of the row (0 for none).
    virtual int trailingWidth() const { return 0; }

    // After a change of what the row is interactive for, or of its trailing part.
    void refreshTap();
    void relayout();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setPressed(bool pressed);

    OrvaneInkWell* m_ink;
    bool m_hovered = false;
    bool m_pressed = false;
};
