#pragma once
// The brand on the start view: the logo (or an architecture icon in the accent
// colour when the image cannot be loaded), the name in two weights with a
// "BETA" badge, and the tagline.

#include "widgets/common/orvane_logo_image.h"

#include <QWidget>

class FirstViewBrandWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QString& logoPath = OrvaneLogoImage::resourcePath;

    explicit FirstViewBrandWidget(QWidget* parent = nullptr);

    bool showsLogoImage() const { return m_showsLogoImage; }

private:
    bool m_showsLogoImage = false;
};
