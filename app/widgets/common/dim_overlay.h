#pragma once
// Dims a widget as if it were drawn at `opacity` over the solid colour behind
// it, without a graphics effect. The overlay lies over the whole of its parent,
// above the parent's other children, and paints the backdrop colour at
// 1 - opacity after them: over a solid backdrop that is the look of the parent
// drawn into a translucent layer, without rendering the parent into a layer on
// every paint. Every pointer event passes through to the widgets beneath, and
// whatever of the parent repaints (a spinner, a selection) is painted over
// again by the repaint of that area.
//
// The backdrop is the colour of the nearest of the parent and its ancestors
// that paints a solid ground (filledGroundOf), or that paints a solid fill of
// its own and says so with declareBackdrop().

#include <QWidget>

class DimOverlay final : public QWidget {
public:
    DimOverlay(double opacity, QWidget* parent);

    double opacity() const { return m_opacity; }

    // A widget that paints a solid `colour` of its own under its children.
    static void declareBackdrop(QWidget& widget, const QColor& colour);
    // The solid colour that `widget`'s content is painted over.
    static QColor backdropOf(const QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity;
};
