/*
 * Shows a bool as two chips, of which exactly one is selected. A tap only passes its side's value
 * to the callback; the stored value and the highlight stay as they are until setValue() is called,
 * so the owner decides whether a tap takes effect.
 */
#include "widgets/common/option_chip/orvane_boolean_chip_row.h"

#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/option_chip/orvane_option_chip_row.h"

#include <QVBoxLayout>

namespace {
constexpr int rowSpacing = 10;
} // namespace

OrvaneBooleanChipRow::OrvaneBooleanChipRow(bool value, std::function<void(bool)> onChanged, bool enabled,
                                           const QString& offLabel, const QString& onLabel, bool inTray,
                                           QWidget* parent)
    : QWidget(parent), m_value(value), m_onChanged(std::move(onChanged))
{
    m_off = new OrvaneOptionChip(offLabel);
    m_on = new OrvaneOptionChip(onLabel);
    for (OrvaneOptionChip* chip : {m_off, m_on}) {
        chip->setPadding(QMarginsF(8, 8, 8, 8));
        chip->setIconSize(14);
        chip->setEnabled(enabled);
    }
    m_off->setOnTap([this] { report(false); });
    m_on->setOnTap([this] { report(true); });
    // Needs both chips to exist, since it selects one and deselects the other.
    setValue(value);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OrvaneOptionChipRow({m_off, m_on}, rowSpacing, inTray, /*expand=*/true));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OrvaneBooleanChipRow::setValue(bool value)
{
    m_value = value;
    m_off->setSelected(!value);
    m_on->setSelected(value);
}

void OrvaneBooleanChipRow::report(bool value)
{
    if (m_onChanged) {
        // A copy runs, so the callback may call setOnChanged() without destroying the function
        // that is still executing.
        const std::function<void(bool)> onChanged = m_onChanged;
        onChanged(value);
    }
}
