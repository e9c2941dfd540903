/*
 * A flat, outlined push button whose click is passed to the callback given at construction; an
 * empty callback makes the click do nothing.
 */
#include "widgets/billing/account_billing_chip_widget.h"

#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

AccountBillingChipWidget::AccountBillingChipWidget(std::function<void()> onOpen, QWidget* parent)
    : QPushButton(QStringLiteral("Billings"), parent)
{
    setObjectName(QStringLiteral("AccountBillingChip"));
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setIcon(MaterialIcons::icon(QStringLiteral("account_balance_wallet"), 16, OrvanePalette::textSecondary.toQColor()));
    setIconSize(QSize(16, 16));
    // The three-string arg() fills %1 to %3 in one pass; the following arg() takes the lowest
    // marker left, %4, which is the font size although it stands before %3 in the text.
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                 " border-radius: 10px; padding: 6px 12px; font-size: %4px; font-weight: 600; }"
                                 "QPushButton:hover { background: %3; }")
                      .arg(OrvanePalette::textSecondary.css(), OrvanePalette::outline.css(),
                           OrvanePalette::hoverOverlay.css())
                      .arg(TypeScale::small));
    connect(this, &QPushButton::clicked, this, [onOpen = std::move(onOpen)] {
        if (onOpen)
            onOpen();
    });
}
