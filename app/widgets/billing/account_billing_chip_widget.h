#pragma once
// The wallet chip of the top bar. Stand-in until the billing issue lands: a
// chip with the word "Tokens" that opens nothing.

#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/type_scale.h"

#include <QLabel>

class AccountBillingChipWidget : public QLabel {
    Q_OBJECT
public:
    explicit AccountBillingChipWidget(QWidget* parent = nullptr) : QLabel(QStringLiteral("Tokens"), parent)
    {
        setObjectName(QStringLiteral("AccountBillingChip"));
        setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %2; border-radius: 10px;"
                                     " padding: 6px 12px; font-size: %3px; font-weight: 600; }")
                          .arg(OrvanePalette::textSecondary.css(), OrvanePalette::outline.css()).arg(TypeScale::small));
    }
};
