#pragma once
// A thin pill-shaped rule across the available width: `thickness` high, fully
// rounded ends, `inset` in from the left and right and 4 px above and below.

#include "infra/theme_helper/palette_color.h"

#include <QWidget>

class IdeRoundedDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr double verticalMargin = 4.0;

    explicit IdeRoundedDivider(PaletteColor color, double thickness = 2.0, double inset = 0.0, QWidget* parent = nullptr);

    QRectF barRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaletteColor m_color;
    double m_thickness;
    double m_inset;
};
