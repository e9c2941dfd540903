#pragma once
// The application's logo image, `size` square, scaled to cover and clipped to
// `borderRadius` (corners of size x 0.22 when absent). When the image cannot
// be loaded an architecture icon of size x 0.72 in `primary` stands in.

#include "widgets/common/orvane_logo_image.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

class OrvaneLogoPlaceholder : public QWidget {
    Q_OBJECT
public:
    static inline const QString defaultAsset = OrvaneLogoImage::resourcePath;

    explicit OrvaneLogoPlaceholder(double size, std::optional<double> borderRadius = std::nullopt,
                                   const QString& asset = defaultAsset, QWidget* parent = nullptr);
    // Begins drawing the image of a placeholder of `size` on a worker, for one
    // a screen is about to make (OrvaneLogoImage::prepare).
    static void prepare(double size, const QString& asset = defaultAsset);

    bool showsFallback() const { return m_image.isNull(); }
    double cornerRadius() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    std::optional<double> m_borderRadius;
    QPixmap m_image;
};
