#pragma once
// The Flutter logo mark for the managed Flutter SDK, tinted one colour, and
// optionally a download badge: a `surface` circle at the bottom-right corner
// holding a download arrow. The badge reaches outside the logo's box by
// badge x 0.18 to the right and downwards; the widget includes that overhang
// in its size (a Qt widget cannot paint outside itself), with the box at its
// top-left.

#include "infra/theme_helper/palette_color.h"

#include <QPainterPath>
#include <QRectF>
#include <QWidget>

class FlutterSdkBadgeIcon : public QWidget {
    Q_OBJECT
public:
    struct Metrics {
        double box;       // side of the square the logo is centred in
        double logo;      // side of the logo
        double badge;     // the download arrow's size (0 without the badge)
        double overhang;  // how far the badge reaches past the box
        QRectF badgeCircle; // in widget coordinates (empty without the badge)
    };
    static Metrics metrics(double size, bool showBadge);

    // The logo mark filling a `side` square at `origin`.
    static QPainterPath logoPath(const QPointF& origin, double side);

    FlutterSdkBadgeIcon(double size, bool showBadge, PaletteColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    bool m_showBadge;
    PaletteColor m_color;
};
