#pragma once
// The brand on the start view: the logo (or an architecture icon in the accent
// colour when the image cannot be loaded), the name in two weights with a
// "BETA" badge, and the tagline.

#include <QWidget>

class FirstViewBrandWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QString logoPath = QStringLiteral(":/assets/logo/splash_logo.png");

    explicit FirstViewBrandWidget(QWidget* parent = nullptr);

    bool showsLogoImage() const { return m_showsLogoImage; }

private:
    bool m_showsLogoImage = false;
};
