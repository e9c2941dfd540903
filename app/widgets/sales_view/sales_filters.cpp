/*
 * Builds the month and year pickers and the titled card from a selection and a user passed in. A
 * filter asks SalesMetricsHelper which months or years the user has, turns them into texts for a
 * SalesPeriodMenuButton, and keeps the same list in a callback, so that the index coming back
 * through pick() can be turned into a new selection for onChanged. The list of texts and the list
 * of dates therefore have to match index for index. The handlers change no text or chip
 * themselves: a new choice shows once the owner builds the filter again with it.
 */
#include "widgets/sales_view/sales_filters.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "services/sales/sales_metrics_helper.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/option_chip/orvane_option_chip_row.h"
#include "widgets/common/themed_label.h"
#include "widgets/sales_view/sales_ui.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int menuItemHeight = 48;
constexpr int menuOffset = 4;
constexpr int sideLabelWidth = 64;
const QString noOption = QStringLiteral("\u2014");

// The locale is fixed, so month names stay English whatever the system language: 1 March 2024
// gives "March 2024".
QString monthText(const QDateTime& month)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(month.date(), QStringLiteral("MMMM yyyy"));
}

QStringList monthTexts(const QList<QDateTime>& months)
{
    QStringList texts;
    for (const QDateTime& month : months)
        texts << monthText(month);
    return texts;
}

// The heading row of a filter that is not compact: "Period" and the label.
QWidget* heading(const QString& label, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(kitLabel(QStringLiteral("Period"), std::max(12.0, CustomTextSize::size13()), QFont::Bold,
                             ThemeHelper::text, row, SalesUi::labelLook));
    QLabel* shown = kitLabel(label, std::max(11.0, CustomTextSize::size11()), QFont::Normal, ThemeHelper::textMuted,
                             row, SalesUi::labelLook);
    // SalesPeriodFilterWidget looks this label up by its object name to set its width, so the two
    // strings have to change together.
    shown->setObjectName(QStringLiteral("salesFilterPeriodLabel"));
    line->addWidget(shown);
    line->addStretch(1);
    return row;
}

} // namespace

// `options` is moved into m_options before the body runs, so the body reads the member, not the
// parameter. Without options the button shows the dash whatever `display` says.
SalesPeriodMenuButton::SalesPeriodMenuButton(const QString& label, QStringList options, const QString& display,
                                             bool showLabel, std::function<void(int)> onSelected, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_onSelected(std::move(onSelected))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (showLabel) {
        QLabel* side = kitLabel(label, TypeScale::small, QFont::DemiBold, ThemeHelper::textMuted, this,
                                SalesUi::labelLook);
        QFont font = side->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
        side->setFont(font);
        side->setFixedWidth(sideLabelWidth);
        row->addWidget(side);
    }
    m_button = SalesUi::outlinedButton(m_options.isEmpty() ? noOption : display, QStringLiteral("calendar_month"), this);
    m_button->setEnabled(!m_options.isEmpty());
    connect(m_button, &QPushButton::clicked, this, [this] { openMenu(); });
    if (showLabel) {
        row->addWidget(m_button, 1);
    } else {
        row->addWidget(m_button);
        row->addStretch(1);
    }
}

QString SalesPeriodMenuButton::displayText() const
{
    return m_button->text();
}

// The menu ends up here too. An index outside the options is ignored, which is how the -1 of a
// dismissed menu ends without a call, and the callbacks can use the index on their own lists
// without checking it again.
void SalesPeriodMenuButton::pick(int index)
{
    if (index >= 0 && index < m_options.size() && m_onSelected)
        m_onSelected(index);
}

void SalesPeriodMenuButton::openMenu()
{
    if (m_options.isEmpty() || !m_button->isVisible() || m_button->width() <= 0)
        return;
    QMenu menu(this);
    menu.setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                      " QMenu::item { min-height: %3px; padding: 0 16px; }")
                           .arg(ThemeHelper::panel.css(), ThemeHelper::outline.css())
                           .arg(menuItemHeight - 16));
    // exec() blocks until the menu closes, so the actions can write to this local by reference.
    // The choice is handed on after that, not from inside the menu's own handling.
    int picked = -1;
    for (int i = 0; i < m_options.size(); ++i)
        menu.addAction(m_options.at(i), &menu, [&picked, i] { picked = i; });
    menu.exec(m_button->mapToGlobal(QPoint(0, m_button->height() + menuOffset)));
    // Dismissed without a pick: nothing is called.
    pick(picked);
}

// Puts each text on the button in turn and asks for its size hint, so more than the bare text
// width is counted, then puts the shown text back. Hints of 96, 150 and 120 px give a minimum of
// 150. A layout may still make the button wider; an empty list sets the minimum to 0.
void SalesPeriodMenuButton::reserveWidthFor(const QStringList& texts)
{
    const QString shown = m_button->text();
    int widest = 0;
    for (const QString& text : texts) {
        m_button->setText(text);
        widest = std::max(widest, m_button->sizeHint().width());
    }
    m_button->setText(shown);
    m_button->setMinimumWidth(widest);
}

SalesMonthFilterWidget::SalesMonthFilterWidget(const SalesMonthSelection& selection, const UserModel& user,
                                               OnChanged onChanged, bool compact, QWidget* parent)
    : QWidget(parent)
{
    const QList<QDateTime> months = SalesMetricsHelper::availableMonths(user);
    // The heading and the button both show this resolved month rather than the raw selection, so
    // the two agree.
    const QDateTime anchor = SalesMetricsHelper::resolveMonthAnchor(months, selection);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (!compact)
        column->addWidget(heading(
            SalesMetricsHelper::monthLabel(SalesMonthSelection(anchor.date().year(), anchor.date().month())), this));
    // The callback outlives the constructor, so it holds its own copies of the list and of
    // onChanged. Index 2 gives months.at(2), and a date in March 2024 there is reported as year
    // 2024, month 3.
    m_menu = new SalesPeriodMenuButton(QStringLiteral("Month"), monthTexts(months), monthText(anchor), !compact,
                                       [months, onChanged](int index) {
                                           const QDate day = months.at(index).date();
                                           if (onChanged)
                                               onChanged(SalesMonthSelection(day.year(), day.month()));
                                       },
                                       this);
    column->addWidget(m_menu);
}

SalesPeriodFilterWidget::SalesPeriodFilterWidget(const SalesPeriodSelection& selection, const UserModel& user,
                                                 OnChanged onChanged, bool allowYearScope, bool compact, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Without the year choice the month filter does the whole job and the constructor ends early:
    // m_menu stays null and the m_onScope slots stay empty, so chooseScope() does nothing. A
    // picked month is wrapped in a month-scope selection, so the owner gets the same type in both
    // cases.
    if (!allowYearScope) {
        m_monthOnly = new SalesMonthFilterWidget(selection.monthSelection(), user,
                                                 [onChanged](const SalesMonthSelection& month) {
                                                     if (onChanged)
                                                         onChanged(SalesPeriodSelection(SalesPeriodScope::month,
                                                                                        month.year(), month.month()));
                                                 },
                                                 compact, this);
        column->addWidget(m_monthOnly);
        return;
    }
    column->setSpacing(compact ? 8 : 10);
    if (!compact) {
        QWidget* row = heading(SalesMetricsHelper::periodLabel(selection), this);
        // The label of either scope fits, so the toggle below keeps its place.
        auto* shown = row->findChild<QLabel*>(QStringLiteral("salesFilterPeriodLabel"));
        const QFontMetrics metrics(shown->font());
        shown->setMinimumWidth(std::max(
            metrics.horizontalAdvance(SalesMetricsHelper::periodLabel(selection.withScope(SalesPeriodScope::month))),
            metrics.horizontalAdvance(SalesMetricsHelper::periodLabel(selection.withScope(SalesPeriodScope::year)))));
        column->addWidget(row);
    }

    QList<QWidget*> chips;
    for (const auto& [text, scope] : {std::pair{QStringLiteral("Month"), SalesPeriodScope::month},
                                      std::pair{QStringLiteral("Year"), SalesPeriodScope::year}}) {
        auto* chip = new OrvaneOptionChip(text, this);
        chip->setSelected(selection.scope() == scope);
        // A plain copy for the lambdas below, as C++17 does not let them capture a structured
        // binding.
        const SalesPeriodScope chosen = scope;
        // Stored apart from the chip so that chooseScope() can run the same step without a tap.
        // The scope value is the index, so month and year have to convert to 0 and 1, the two
        // slots of m_onScope. The current scope is not compared: choosing it again reports again.
        m_onScope[int(chosen)] = [selection, onChanged, chosen] {
            if (onChanged)
                onChanged(selection.withScope(chosen));
        };
        chip->setOnTap([this, chosen] { chooseScope(chosen); });
        m_chips.append(chip);
        chips.append(chip);
    }
    column->addWidget(new OrvaneOptionChipRow(chips, 10, false, false, this));

    if (selection.scope() == SalesPeriodScope::month) {
        const QList<QDateTime> months = SalesMetricsHelper::availableMonths(user);
        const QDateTime anchor = SalesMetricsHelper::resolveMonthAnchor(months, selection.monthSelection());
        m_menu = new SalesPeriodMenuButton(QStringLiteral("Month"), monthTexts(months), monthText(anchor), !compact,
                                           [months, selection, onChanged](int index) {
                                               // The list can span years, so both parts are set:
                                               // going from March 2024 to December 2023, changing
                                               // the month alone would land in December 2024.
                                               const QDate day = months.at(index).date();
                                               if (onChanged)
                                                   onChanged(selection.withYear(day.year()).withMonth(day.month()));
                                           },
                                           this);
    } else {
        const QList<int> years = SalesMetricsHelper::availableYears(user);
        QStringList texts;
        for (const int year : years)
            texts << QString::number(year);
        // A selected year that is not on offer shows the first one that is: with 2024 and 2023
        // offered and 2021 selected, the button says "2024". Just the text falls back; the
        // selection handed to the callbacks still holds 2021. With no years the text is the dash.
        const QString display = years.contains(selection.year()) ? QString::number(selection.year())
                                                                  : texts.value(0, noOption);
        m_menu = new SalesPeriodMenuButton(QStringLiteral("Year"), texts, display, !compact,
                                           [years, selection, onChanged](int index) {
                                               if (onChanged)
                                                   onChanged(selection.withYear(years.at(index)));
                                           },
                                           this);
    }
    // Months, years and the dash all count, whichever scope is on, so the button for "2024" is at
    // least as wide as one for "September 2024" when that month is on offer.
    QStringList either = monthTexts(SalesMetricsHelper::availableMonths(user)) << noOption;
    for (const int year : SalesMetricsHelper::availableYears(user))
        either << QString::number(year);
    m_menu->reserveWidthFor(either);
    column->addWidget(m_menu);
}

void SalesPeriodFilterWidget::chooseScope(SalesPeriodScope scope)
{
    if (m_onScope[int(scope)])
        m_onScope[int(scope)]();
}

SalesPeriodMenuButton* SalesPeriodFilterWidget::menu() const
{
    return m_monthOnly ? m_monthOnly->menu() : m_menu;
}

SalesSectionPanel::SalesSectionPanel(const QString& title, const QString& subtitle, QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new SalesCard(this, 10);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(0);
    column->addWidget(kitLabel(title, std::max(12.0, CustomTextSize::size13()), QFont::Bold, ThemeHelper::text, card,
                               SalesUi::labelLook));
    column->addSpacing(4);
    m_subtitle = kitLabel(subtitle, std::max(11.0, CustomTextSize::size11()), QFont::Normal, ThemeHelper::textMuted,
                          card, SalesUi::labelLook);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);
    column->addSpacing(16);
    // The card becomes the child's parent and deletes it along with itself. A null child leaves
    // the title, the subtitle and the space under them.
    if (child) {
        child->setParent(card);
        column->addWidget(child);
    }
}

void SalesSectionPanel::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
}

QString SalesSectionPanel::subtitle() const
{
    return m_subtitle->text();
}
