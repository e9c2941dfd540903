/*
 * Shows a token balance as button text and hides itself when there is none. setBalance drives both
 * visibility and text, using the static label formatter with the width mode fixed at construction.
 * Clicks are only forwarded as a signal.
 */
#include "widgets/billing/ide_token_balance_chip_widget.h"

#include "infra/theme_helper/billing_theme_roles.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QLocale>

IdeTokenBalanceChipWidget::IdeTokenBalanceChipWidget(bool compact, QWidget* parent)
    : QPushButton(parent), m_compact(compact)
{
    setObjectName(QStringLiteral("IdeTokenBalanceChip"));
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setIcon(MaterialIcons::icon(QStringLiteral("toll"), 16, BillingThemeRole::tokenAccent.toQColor()));
    setIconSize(QSize(16, 16));
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                 " border-radius: 10px; padding: 5px %4px; font-size: %5px; font-weight: 600; }"
                                 "QPushButton:hover { background: %3; }")
                      .arg(OrvanePalette::textSecondary.css(), OrvanePalette::outline.css(),
                           OrvanePalette::hoverOverlay.css())
                      .arg(compact ? 8 : 12)
                      .arg(TypeScale::small));
    connect(this, &QPushButton::clicked, this, &IdeTokenBalanceChipWidget::openRequested);
    // Starts hidden and without text until a balance is set.
    setBalance(std::nullopt);
}

void IdeTokenBalanceChipWidget::setBalance(std::optional<qint64> balance)
{
    setVisible(balance.has_value());
    setText(balance ? label(*balance, m_compact) : QString());
}

QString IdeTokenBalanceChipWidget::label(qint64 balance, bool compact)
{
    const QLocale english(QLocale::English);
    if (!compact)
        return english.toString(balance) + QStringLiteral(" tokens");
    // The thresholds work on the magnitude, and the sign is put back in front as U+2212, the true
    // minus sign: -1,530 becomes "−1.5K".
    const qint64 size = balance < 0 ? -balance : balance;
    const QString sign = balance < 0 ? QString(QChar(0x2212)) : QString();
    // One decimal below ten units, none from there on, and a trailing ".0" is dropped: 1,530,000
    // gives "1.5M", 2,000,000 gives "2M", 12,400,000 gives "12M".
    if (size >= 1'000'000)
        return sign + english.toString(size / 1'000'000.0, 'f', size >= 10'000'000 ? 0 : 1).remove(QStringLiteral(".0"))
               + QStringLiteral("M");
    if (size >= 1'000)
        return sign + english.toString(size / 1'000.0, 'f', size >= 10'000 ? 0 : 1).remove(QStringLiteral(".0"))
               + QStringLiteral("K");
    return sign + QString::number(size);
}
