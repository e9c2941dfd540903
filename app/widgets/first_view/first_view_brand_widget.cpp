/*
 * Stacks the logo, the name row and the tagline in one centred column, built once in the
 * constructor. The logo is the one part with two forms, and showsLogoImage() tells which was used.
 * Colours come from ThemeHelper and text sizes from TypeScale, read while building, so a later
 * change to either would not reach these style sheets.
 */
#include "widgets/first_view/first_view_brand_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

FirstViewBrandWidget::FirstViewBrandWidget(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("brandLogo"));
    logo->setAlignment(Qt::AlignCenter);
    // The screen's pixel ratio at construction goes into the request along with the size of 88, so
    // the image can suit a high-density display.
    const QPixmap image = OrvaneLogoImage::pixmap(88, devicePixelRatioF(), logoPath);
    m_showsLogoImage = !image.isNull();
    if (m_showsLogoImage) {
        logo->setPixmap(image);
    } else {
        // The Material Icons font draws this word as a single glyph through a ligature; without
        // that font the label would show the plain word.
        logo->setText(QStringLiteral("architecture"));
        logo->setStyleSheet(QStringLiteral("color: %1; font-family: 'Material Icons'; font-size: %2px;")
                                .arg(ThemeHelper::primary.css()).arg(TypeScale::logo));
    }
    column->addWidget(logo, 0, Qt::AlignHCenter);

    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(8);
    // This stretch and the equal one after the badge share the spare width, which keeps the name
    // and badge centred together.
    nameRow->addStretch(1);
    auto* first = new QLabel(QStringLiteral("Orvane"), this);
    first->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px; font-weight: 700;")
                             .arg(ThemeHelper::text.css()).arg(TypeScale::display));
    auto* second = new QLabel(QStringLiteral("Rezidez"), this);
    second->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px; font-weight: 300;")
                              .arg(ThemeHelper::text.css()).arg(TypeScale::display));
    auto* badge = new QLabel(QStringLiteral("BETA"), this);
    badge->setObjectName(QStringLiteral("betaBadge"));
    // The three-string arg() fills %1 to %3 in one pass; the following arg() then fills the lowest
    // marker left, %4, with the size.
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                                        " padding: 2px 6px; font-family: Inter; font-size: %4px; font-weight: 700;")
                             .arg(ThemeHelper::primary.css(), ThemeHelper::primary.at(0.12).css(),
                                  ThemeHelper::primary.at(0.35).css()).arg(TypeScale::caption));
    nameRow->addWidget(first, 0, Qt::AlignVCenter);
    nameRow->addWidget(second, 0, Qt::AlignVCenter);
    nameRow->addWidget(badge, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    column->addLayout(nameRow);

    auto* tagline = new QLabel(QStringLiteral("Build complete products with AI"), this);
    tagline->setAlignment(Qt::AlignCenter);
    tagline->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px;")
                               .arg(ThemeHelper::textSecondary.css()).arg(TypeScale::lead));
    column->addWidget(tagline);
}
