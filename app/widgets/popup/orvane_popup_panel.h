#pragma once
// The surface of an anchored popup: the child (fixed to `width` when given)
// on `color` with the popup shape (corners of `borderRadius`, the 2-px
// outline) and a shadow in `popupShadow` as deep as `elevation`. Callers use
// radius 8 with elevation 8, or radius 12 with elevation 10, on `panel`.

#include "infra/theme_helper/orvane_palette.h"

#include <QWidget>

#include <optional>

class OrvanePopupPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr PaletteColor shadowColor = OrvanePalette::popupShadow;

    OrvanePopupPanel(QWidget* child, std::optional<double> width = std::nullopt, double borderRadius = 8.0,
                     double elevation = 8.0, PaletteColor color = OrvanePalette::panel, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    double borderRadius() const { return m_borderRadius; }
    double elevation() const { return m_elevation; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child;
    double m_borderRadius;
    double m_elevation;
    PaletteColor m_color;
};
