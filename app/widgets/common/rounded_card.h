#pragma once
// A rounded rectangle of a fill inside a one-pixel border, painted rather than
// styled (no style sheet is parsed for it); the caller lays out its children.

#include "infra/theme_helper/palette_color.h"

#include <QWidget>

class RoundedCard : public QWidget {
    Q_OBJECT
public:
    RoundedCard(PaletteColor fill, PaletteColor border, double radius, QWidget* parent = nullptr);
    void setColors(PaletteColor fill, PaletteColor border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaletteColor m_fill;
    PaletteColor m_border;
    double m_radius;
};
