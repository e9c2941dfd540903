/*
 * Builds the accounting panels: a period picker, a sales overview, a chart per activity type, a
 * revenue table and a monthly history. Each constructor takes figures that are already computed
 * and creates the child widgets from them. Afterwards the overview's chip and the chart grid still
 * adapt to the panel's width. The period picker keeps the selection it was given and sends a
 * changed copy to its callback, so its owner decides what to show next. Helpers such as
 * headlineFor, captionFor and rowsFor turn figures into text apart from the widgets that display
 * it.
 */
#include "widgets/accounting_view/accounting_panels.h"

#include "infra/theme_helper/billing_theme_roles.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "services/ai/context/conversation_context_helper.h"
#include "widgets/billing/billing_type_styles.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/option_chip/orvane_option_chip_row.h"
#include "widgets/common/rounded_card.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/preview/ide_performance_sparkline_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Revenue = AccountingRevenueHelper;

constexpr int cardRadius = 12;
constexpr int cardPadding = 16;
constexpr int gridGap = 12;
constexpr int menuItemHeight = 48;
constexpr int menuOffset = 4;

// Money stays in UsdMicros until it is shown; the panels all format it here, so one amount reads
// the same in the overview, charts, table and history.
QString usd(UsdMicros micros)
{
    return BillingConstantsHelper::formatUsd(usdDollars(micros));
}

// Passed to each kitLabel call below so that the panels' labels share one font choice. The
// payments chip is a plain QLabel and sets its own font.
constexpr LabelLook accountingPanelLabelLook{.font = LabelLook::Font::application};

// A rounded tile holding a Material icon in its accent colour.
class IconTile final : public QWidget {
public:
    IconTile(QString icon, PaletteColor accent, int side, QWidget* parent)
        : QWidget(parent), m_icon(std::move(icon)), m_accent(accent)
    {
        // The fixed square matters to paintEvent, which derives the icon's size from the width
        // alone.
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_accent.at(0.16).toQColor());
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        // The icon takes 55 percent of the side: 22 px in a tile of 40.
        MaterialIcons::paint(&painter, QRectF(rect()), m_icon, width() * 0.55, m_accent.toQColor());
    }

private:
    QString m_icon;
    PaletteColor m_accent;
};

// Stacks a title over a muted subtitle. The box belongs to `parent`, but the caller still has to
// add it to a layout.
QWidget* sectionHeader(const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(kitLabel(title, TypeScale::title, QFont::DemiBold, ThemeHelper::text, box,
                               accountingPanelLabelLook));
    column->addWidget(kitLabel(subtitle, TypeScale::small, QFont::Normal, ThemeHelper::textMuted, box,
                               accountingPanelLabelLook));
    return box;
}

} // namespace

// Only exactly one is singular: 0 gives "0 payments", 1 gives "1 payment". The overview, the chart
// captions and the history share this wording.
QString accountingPaymentCountText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" payment") : QStringLiteral(" payments"));
}

// --- Period filter -----------------------------------------------------------

AccountingPeriodFilterWidget::AccountingPeriodFilterWidget(const AccountingPeriodSelection& period,
                                                           const QList<QDate>& months, const QList<int>& years,
                                                           OnChange onChange, QWidget* parent)
    : QWidget(parent), m_period(period), m_months(months), m_years(years), m_onChange(std::move(onChange))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(kitLabel(QStringLiteral("Period"), TypeScale::body, QFont::DemiBold, ThemeHelper::textSecondary,
                             this, accountingPanelLabelLook));
    line->addWidget(kitLabel(Revenue::periodLabel(period), TypeScale::body, QFont::Normal, ThemeHelper::text, this,
                             accountingPanelLabelLook));
    line->addStretch(1);
    column->addLayout(line);

    const QList<std::pair<QString, AccountingPeriodScope>> scopes{{QStringLiteral("Month"), AccountingPeriodScope::month},
                                                                  {QStringLiteral("Year"), AccountingPeriodScope::year},
                                                                  {QStringLiteral("All time"),
                                                                   AccountingPeriodScope::allTime}};
    QList<QWidget*> chips;
    // One chip per scope, with the chip of the current scope marked as selected.
    for (const auto& [label, scope] : scopes) {
        auto* chip = new OrvaneOptionChip(label, this);
        chip->setSelected(scope == period.scope);
        const AccountingPeriodScope chosen = scope;
        // The lambda holds its scope by value, because the local list is gone by the time a chip
        // is tapped. A tap passes just the new scope to copyWith and leaves m_period itself
        // unchanged.
        chip->setOnTap([this, chosen] {
            if (m_onChange)
                m_onChange(m_period.copyWith(chosen));
        });
        m_chips.append(chip);
        chips.append(chip);
    }
    column->addWidget(new OrvaneOptionChipRow(chips, 10, true, true, this));

    // All time has nothing to pick, so no menu button is made. This return also protects the code
    // below: menuButtonText gives nullopt for this scope, and the button's text dereferences its
    // result. openMenu, which uses m_menuButton, is reached here only through that button's click.
    if (period.scope == AccountingPeriodScope::allTime)
        return;
    auto* menuRow = new QHBoxLayout;
    menuRow->setSpacing(10);
    const bool byMonth = period.scope == AccountingPeriodScope::month;
    menuRow->addWidget(kitLabel(byMonth ? QStringLiteral("Month") : QStringLiteral("Year"), TypeScale::body,
                                QFont::Normal, ThemeHelper::textSecondary, this, accountingPanelLabelLook));
    m_menuButton = new QPushButton(*menuButtonText(), this);
    m_menuButton->setIcon(MaterialIcons::icon(QStringLiteral("calendar_month"), 16,
                                              ThemeHelper::textSecondary.toQColor()));
    OrvaneApplicationTheme::setButtonStyle(m_menuButton, ThemeHelper::orvaneOutlinedButtonStyle());
    // An empty list disables the button, in the same case where its text is a dash, so an empty
    // menu can't be opened by a click.
    m_menuButton->setEnabled(byMonth ? !months.isEmpty() : !years.isEmpty());
    connect(m_menuButton, &QPushButton::clicked, this, [this] { openMenu(); });
    menuRow->addWidget(m_menuButton);
    menuRow->addStretch(1);
    column->addLayout(menuRow);
}

// Gives the menu button's text: the selected month or year if it is on offer, otherwise the first
// entry of the list, or a dash when the list is empty. The fallback affects the text alone;
// m_period keeps its value.
std::optional<QString> AccountingPeriodFilterWidget::menuButtonText() const
{
    // A fixed locale keeps month names in English, like the other texts here, whatever the system
    // language is. openMenu uses the same locale and format, so the button and its menu entries
    // match.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    switch (m_period.scope) {
    case AccountingPeriodScope::allTime: return std::nullopt;
    case AccountingPeriodScope::month: {
        if (m_months.isEmpty())
            return QStringLiteral("—");
        // Months are compared as whole dates, so the entries of m_months must be dated the first
        // of their month to match. With March and February 2025 on offer and June 2025 selected,
        // the button reads "March 2025".
        const QDate selected(m_period.year, m_period.month, 1);
        const QDate shown = m_months.contains(selected) ? selected : m_months.first();
        return english.toString(shown, QStringLiteral("MMMM yyyy"));
    }
    case AccountingPeriodScope::year:
        if (m_years.isEmpty())
            return QStringLiteral("—");
        return QString::number(m_years.contains(m_period.year) ? m_period.year : m_years.first());
    }
    // Reached only if the scope holds a value outside the enumeration; the switch returns for each
    // case it lists.
    return std::nullopt;
}

// Sends year and month together, because a menu entry stands for both; nullopt in first place
// means that no new scope is given.
void AccountingPeriodFilterWidget::pickMonth(const QDate& month)
{
    if (m_onChange)
        m_onChange(m_period.copyWith(std::nullopt, month.year(), month.month()));
}

// Passes neither a scope nor a month, only the year.
void AccountingPeriodFilterWidget::pickYear(int year)
{
    if (m_onChange)
        m_onChange(m_period.copyWith(std::nullopt, year));
}

// Builds the menu anew on each click from the months or the years, depending on the scope. Each
// entry captures its own value, so the loop variable may go out of use before the entry is picked.
void AccountingPeriodFilterWidget::openMenu()
{
    QMenu menu(this);
    menu.setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; padding: 0 16px; }").arg(menuItemHeight - 16));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    if (m_period.scope == AccountingPeriodScope::month) {
        for (const QDate& month : m_months)
            menu.addAction(english.toString(month, QStringLiteral("MMMM yyyy")), this, [this, month] { pickMonth(month); });
    } else {
        for (const int year : m_years)
            menu.addAction(QString::number(year), this, [this, year] { pickYear(year); });
    }
    QPointer<AccountingPeriodFilterWidget> self(this);
    // exec blocks until the menu closes, which is why the menu can live on the stack; a picked
    // entry's handler runs before it returns. The menu opens at the button's lower left corner,
    // menuOffset pixels below it, and the point is mapped because exec expects global coordinates.
    menu.exec(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height() + menuOffset)));
    Q_UNUSED(self);
}

// --- Overview ----------------------------------------------------------------

AccountingOverviewPanelWidget::AccountingOverviewPanelWidget(const AccountingFigures& figures, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new RoundedCard(BillingThemeRole::cardFill, BillingThemeRole::cardBorder, cardRadius, this);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    column->setSpacing(14);

    auto* top = new QHBoxLayout;
    // The icon and figures share one widget, which is added with stretch 1, so it takes the spare
    // width and the chip stays at the right edge.
    m_metrics = new QWidget(card);
    auto* metrics = new QHBoxLayout(m_metrics);
    metrics->setContentsMargins(0, 0, 0, 0);
    metrics->setSpacing(12);
    metrics->addWidget(new IconTile(QStringLiteral("payments"), BillingThemeRole::revenueText, 40, m_metrics),
                       0, Qt::AlignTop);
    auto* figuresColumn = new QVBoxLayout;
    figuresColumn->setSpacing(2);
    figuresColumn->addWidget(kitLabel(QStringLiteral("Total sales"), TypeScale::small, QFont::Medium,
                                      ThemeHelper::textSecondary, m_metrics, accountingPanelLabelLook));
    figuresColumn->addWidget(kitLabel(usd(figures.revenue), TypeScale::display - 6, QFont::Bold, ThemeHelper::text,
                                      m_metrics, accountingPanelLabelLook));
    // Kept as a member so that summaryLine can read the text back. It repeats the payment count,
    // so the count stays on show when resizeEvent hides the chip.
    m_summary = kitLabel(Revenue::periodLabel(figures.period) + QStringLiteral(" · ")
                             + accountingPaymentCountText(figures.paymentCount), TypeScale::small, QFont::Normal,
                         ThemeHelper::textMuted, m_metrics, accountingPanelLabelLook);
    figuresColumn->addWidget(m_summary);
    metrics->addLayout(figuresColumn);
    top->addWidget(m_metrics, 1);

    auto* chip = new QLabel(accountingPaymentCountText(figures.paymentCount), card);
    // The style sheet below selects by this name, so the two must change together.
    chip->setObjectName(QStringLiteral("paymentsChip"));
    QFont chipFont;
    chipFont.setPixelSize(TypeScale::caption);
    chipFont.setWeight(QFont::DemiBold);
    chip->setFont(chipFont);
    // HexArgb writes the alpha channel into the colour; the default name format would drop it and
    // turn the 14 percent tint into a solid fill.
    chip->setStyleSheet(QStringLiteral("QLabel#paymentsChip { color: %1; background: %2; border-radius: 10px; "
                                       "padding: 3px 10px; }")
                            .arg(BillingThemeRole::revenueText.toQColor().name(QColor::HexArgb),
                                 BillingThemeRole::revenueText.at(0.14).toQColor().name(QColor::HexArgb)));
    // resizeEvent shows or hides the chip through this pointer.
    m_chip = chip;
    top->addWidget(chip, 0, Qt::AlignTop);
    column->addLayout(top);

    SparklineConfig config;
    config.variant = SparklineCardVariant::inset;
    config.cardHeight = 168;
    config.chartHeight = 96;
    config.title = QStringLiteral("Total revenue");
    config.valueLabel = usd(figures.revenue);
    config.unit = QStringLiteral("USD");
    config.subtitle = QStringLiteral("All services combined");
    // The combined values are charted against the bucket start times from the same figures, so
    // both lists have to describe the same buckets in the same order.
    config.values = figures.combined;
    config.times = figures.bucketStarts;
    config.color = BillingThemeRole::revenueText;
    config.minY = 0;
    config.showGrid = true;
    config.decimals = 2;
    column->addWidget(new IdePerformanceSparklineWidget(config, card));
}

QString AccountingOverviewPanelWidget::summaryLine() const
{
    return m_summary->text();
}

bool AccountingOverviewPanelWidget::showsPaymentsChip() const
{
    // isHidden reports whether the chip itself was hidden, so the answer also holds before the
    // window is shown, when isVisible would be false for each child.
    return !m_chip->isHidden();
}

void AccountingOverviewPanelWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width is compared after taking off the card's padding on both sides: a panel 400 wide
    // leaves 368 to hold against chipMinWidth.
    m_chip->setVisible(event->size().width() - 2 * cardPadding >= chipMinWidth);
}

// --- Charts by type ----------------------------------------------------------

QString AccountingTypeChartsPanelWidget::headlineFor(const AccountingTypeSeries& series)
{
    // A usage series counts tokens rather than dollars, so its total is rounded to a whole number
    // and grouped: 1234.6 is formatted as 1235.
    if (series.isUsage)
        return formatGroupedNumber(static_cast<qint64>(std::llround(series.totalValue())));
    return usd(series.total);
}

QString AccountingTypeChartsPanelWidget::captionFor(const AccountingTypeSeries& series)
{
    // Tested before the kind of series, so payments and AI usage share the same text for an empty
    // period.
    if (series.count == 0)
        return QStringLiteral("No activity in this period");
    if (!series.isUsage)
        return accountingPaymentCountText(series.count);
    // For a usage series the count is of turns, while the headline gives tokens; the two numbers
    // are not meant to agree.
    return QString::number(series.count) + (series.count == 1 ? QStringLiteral(" AI turn") : QStringLiteral(" AI turns"));
}

AccountingTypeChartsPanelWidget::AccountingTypeChartsPanelWidget(const QList<AccountingTypeSeries>& series,
                                                                 QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(sectionHeader(QStringLiteral("By activity type"),
                                    QStringLiteral("Same categories as Billings · one chart per type"), this));
    auto* grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("chartGrid"));
    // The grid is left empty here; layoutCards finds it by the object name above and relies on its
    // layout being a QGridLayout.
    new QGridLayout(grid);
    column->addWidget(grid);

    for (const AccountingTypeSeries& one : series) {
        const PaletteColor accent = BillingTypeColors::accentForFilter(one.filter);
        auto* card = new RoundedCard(BillingThemeRole::cardFill, BillingThemeRole::cardBorder, cardRadius, grid);
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(14, 14, 14, 14);
        cardColumn->setSpacing(10);
        auto* head = new QHBoxLayout;
        head->setSpacing(10);
        head->addWidget(new IconTile(BillingTypeIcons::iconForFilter(one.filter), accent, 30, card));
        auto* name = kitLabel(one.filter.label, TypeScale::emphasis, QFont::DemiBold, ThemeHelper::text, card,
                              accountingPanelLabelLook);
        name->setWordWrap(true);
        // Limits a wrapped name to two lines plus 2 px: with a line spacing of 18 it may be 38
        // high. Longer names don't make the card taller.
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
        head->addWidget(name, 1);
        auto* headline = kitLabel(headlineFor(one), TypeScale::title, QFont::Bold, accent, card,
                                  accountingPanelLabelLook);
        headline->setObjectName(QStringLiteral("typeHeadline"));
        head->addWidget(headline);
        cardColumn->addLayout(head);

        SparklineConfig config;
        config.variant = SparklineCardVariant::inset;
        config.cardHeight = 112;
        config.chartHeight = 60;
        config.title = QStringLiteral("Trend");
        config.valueLabel = headlineFor(one);
        // Unit and decimals go together: tokens are whole numbers, dollars show two decimals.
        config.unit = one.isUsage ? QStringLiteral("tokens") : QStringLiteral("USD");
        config.subtitle = captionFor(one);
        config.values = one.values;
        config.times = one.bucketStarts;
        config.color = accent;
        config.minY = 0;
        config.showGrid = false;
        config.decimals = one.isUsage ? 0 : 2;
        cardColumn->addWidget(new IdePerformanceSparklineWidget(config, card));
        // The card is already a child of the grid widget, but has no cell until layoutCards places
        // it.
        m_cards.append(card);
    }
    // Runs after the loop because it places just the cards collected so far, and once it has
    // chosen a column count it returns early for the same count.
    layoutCards();
}

void AccountingTypeChartsPanelWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCards();
}

// Arranges the cards in two columns when the panel is at least twoColumnWidth wide, otherwise in
// one. The constructor and each resize call it.
void AccountingTypeChartsPanelWidget::layoutCards()
{
    const int wanted = width() >= twoColumnWidth ? 2 : 1;
    // Most resizes don't cross the threshold, and then the grid is left as it is.
    if (wanted == m_columns)
        return;
    m_columns = wanted;
    auto* grid = findChild<QWidget*>(QStringLiteral("chartGrid"));
    auto* layout = static_cast<QGridLayout*>(grid->layout());
    // Takes the cards out of their old cells before they get new ones. removeWidget doesn't delete
    // them; they remain children of the grid widget.
    for (QWidget* card : m_cards)
        layout->removeWidget(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gridGap);
    // Fills row by row: with two columns the fifth card, i = 4, goes to row 2, column 0; with one
    // column it goes to row 4.
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        layout->addWidget(m_cards.at(i), int(i / m_columns), int(i % m_columns));
    // Both columns are set each time, since a stretch stays on a column after its cards leave;
    // otherwise an empty second column would keep half the width in the single-column layout.
    for (int c = 0; c < 2; ++c)
        layout->setColumnStretch(c, c < m_columns ? 1 : 0);
}

// --- Revenue table -----------------------------------------------------------

QList<AccountingRevenueTableWidget::Row> AccountingRevenueTableWidget::rowsFor(const QList<AccountingTypeSeries>& series,
                                                                               UsdMicros revenue, int paymentCount)
{
    const QString dash = QStringLiteral("—");
    QList<Row> rows;
    int newSum = 0;
    int renewalSum = 0;
    bool anyBreakdownWithRows = false;
    // Usage series are left out because they count tokens, which have no place in a table of
    // dollars. The remaining rows keep the order of `series`, and the constructor depends on that.
    for (const AccountingTypeSeries& one : series) {
        if (one.isUsage)
            continue;
        // Types without a split into new and renewed show a dash in both columns, which sets "not
        // applicable" apart from a count of 0.
        const bool split = one.hasNewRenewBreakdown();
        if (split) {
            newSum += one.newCount;
            renewalSum += one.renewalCount;
            // Becomes true once a type with a split has any payments. If none has, the Total row
            // shows dashes even though those types' own rows show 0.
            anyBreakdownWithRows = anyBreakdownWithRows || one.count > 0;
        }
        // The test avoids dividing by zero, so each share is 0% without revenue. The casts keep
        // the fraction: 30 of 120 gives 25%. Shares are rounded one by one and need not add up to
        // 100: three equal types show 33% each.
        const double share = revenue > 0 ? double(one.total) / double(revenue) * 100.0 : 0.0;
        rows.append({one.filter.label, split ? QString::number(one.newCount) : dash,
                     split ? QString::number(one.renewalCount) : dash, QString::number(one.count), usd(one.total),
                     QString::number(share, 'f', 0) + QStringLiteral("%")});
    }
    // The Total row is always last, and the only row when there are no revenue series. Its new and
    // renewal counts are summed here, so types with 3 and 2 new payments give 5, but the payment
    // count and revenue are the caller's figures. Its share stays empty.
    rows.append({QStringLiteral("Total"), anyBreakdownWithRows ? QString::number(newSum) : dash,
                 anyBreakdownWithRows ? QString::number(renewalSum) : dash, QString::number(paymentCount),
                 usd(revenue), QString()});
    return rows;
}

AccountingRevenueTableWidget::AccountingRevenueTableWidget(const QList<AccountingTypeSeries>& series,
                                                           UsdMicros revenue, int paymentCount, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(sectionHeader(QStringLiteral("Revenue summary"),
                                    QStringLiteral("USD sales by type (excludes AI token usage)"), this));
    auto* card = new RoundedCard(BillingThemeRole::cardFill, BillingThemeRole::cardBorder, cardRadius, this);
    column->addWidget(card);
    auto* table = new QGridLayout(card);
    table->setContentsMargins(cardPadding, 12, cardPadding, 12);
    table->setHorizontalSpacing(10);
    table->setVerticalSpacing(8);
    // One stretch per column, in the order of the headers below. The share column doesn't stretch
    // and gets its width from the minimum set after the loop.
    const QList<int> stretches{5, 2, 2, 2, 3, 0};
    for (int c = 0; c < stretches.size(); ++c)
        table->setColumnStretch(c, stretches.at(c));
    table->setColumnMinimumWidth(5, 52);

    const QStringList headers{QStringLiteral("TYPE"), QStringLiteral("NEW"), QStringLiteral("RENEWALS"),
                              QStringLiteral("PAYMENTS"), QStringLiteral("REVENUE"), QStringLiteral("SHARE")};
    for (int c = 0; c < headers.size(); ++c) {
        auto* header = kitLabel(headers.at(c), TypeScale::caption, QFont::DemiBold, ThemeHelper::textMuted, card,
                                accountingPanelLabelLook);
        table->addWidget(header, 0, c, c == 5 ? Qt::AlignRight : Qt::AlignLeft);
    }
    const QList<Row> rows = rowsFor(series, revenue, paymentCount);
    // Repeats the usage filter of rowsFor, so that entry i here belongs to table row i; a change
    // to one filter needs the same change in the other. The pointers refer to the caller's list
    // and are used only during construction.
    QList<const AccountingTypeSeries*> revenueSeries;
    for (const AccountingTypeSeries& one : series)
        if (!one.isUsage)
            revenueSeries.append(&one);
    int gridRow = 1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        // The last row is the total and has no entry in revenueSeries, so the look-ups by i below
        // must be skipped for it.
        const bool footer = i == rows.size() - 1;
        // A divider takes a grid row of its own across the six columns. With the header in row 0,
        // the first divider is in row 1 and its data in row 2, the next pair in rows 3 and 4.
        table->addWidget(hairlineDivider(card), gridRow++, 0, 1, 6);
        const PaletteColor accent =
            footer ? BillingThemeRole::revenueText : BillingTypeColors::accentForFilter(revenueSeries.at(i)->filter);
        auto* typeCell = new QWidget(card);
        auto* typeRow = new QHBoxLayout(typeCell);
        typeRow->setContentsMargins(0, 0, 0, 0);
        typeRow->setSpacing(8);
        if (!footer)
            typeRow->addWidget(new IconTile(BillingTypeIcons::iconForFilter(revenueSeries.at(i)->filter), accent, 22,
                                            typeCell));
        typeRow->addWidget(kitLabel(row.label, TypeScale::body, footer ? QFont::Bold : QFont::Medium, ThemeHelper::text,
                                    typeCell, accountingPanelLabelLook));
        typeRow->addStretch(1);
        table->addWidget(typeCell, gridRow, 0);
        const QString dash = QStringLiteral("—");
        // Mutes a cell by comparing its text with the dash, so this has to be the same character
        // that rowsFor writes.
        auto countCell = [&](const QString& text) {
            return kitLabel(text, TypeScale::body, QFont::Normal,
                            text == dash ? ThemeHelper::textMuted : ThemeHelper::textSecondary, card,
                            accountingPanelLabelLook);
        };
        table->addWidget(countCell(row.newText), gridRow, 1);
        table->addWidget(countCell(row.renewalText), gridRow, 2);
        table->addWidget(countCell(row.payments), gridRow, 3);
        table->addWidget(kitLabel(row.revenue, TypeScale::body, QFont::Bold,
                                  footer ? BillingThemeRole::revenueText : ThemeHelper::text, card,
                                  accountingPanelLabelLook),
                         gridRow, 4);
        // The total has no share, so its last cell gets no widget.
        if (!footer)
            table->addWidget(kitLabel(row.share, TypeScale::body, QFont::DemiBold, accent, card,
                                      accountingPanelLabelLook), gridRow, 5,
                             Qt::AlignRight);
        ++gridRow;
    }
}

// --- Monthly history ---------------------------------------------------------

QStringList AccountingMonthlyHistoryPanelWidget::pillsFor(const MonthlyAccountingSummary& month)
{
    // Lists the month's categories in the order of tableFilters, not by amount. A filter with no
    // entry in the map yields zero and is skipped like any amount that isn't positive.
    QStringList pills;
    for (const BillingTransactionFilter& filter : Revenue::tableFilters()) {
        const UsdMicros amount = month.amountByFilter.value(filter);
        if (amount > 0)
            pills << filter.label + QStringLiteral(" ") + usd(amount);
    }
    return pills;
}

AccountingMonthlyHistoryPanelWidget::AccountingMonthlyHistoryPanelWidget(const QList<MonthlyAccountingSummary>& months,
                                                                         QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Without months the panel hides itself and creates neither header nor card. An explicitly
    // hidden child stays hidden when its parent is shown.
    if (months.isEmpty()) {
        setVisible(false);
        return;
    }
    column->addWidget(sectionHeader(QStringLiteral("Monthly history"),
                                    QStringLiteral("Ledger-style breakdown by calendar month"), this));
    auto* card = new RoundedCard(BillingThemeRole::cardFill, BillingThemeRole::cardBorder, cardRadius, this);
    column->addWidget(card);
    auto* list = new QVBoxLayout(card);
    list->setContentsMargins(cardPadding, 8, cardPadding, 8);
    list->setSpacing(0);
    for (qsizetype i = 0; i < months.size(); ++i) {
        const MonthlyAccountingSummary& month = months.at(i);
        // Dividers go between months, so there is none above the first.
        if (i > 0)
            list->addWidget(hairlineDivider(card));
        auto* row = new QWidget(card);
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 10, 0, 10);
        rowColumn->setSpacing(4);
        auto* top = new QHBoxLayout;
        top->addWidget(kitLabel(month.monthKey, TypeScale::emphasis, QFont::Bold, ThemeHelper::text, row,
                                accountingPanelLabelLook));
        top->addStretch(1);
        top->addWidget(kitLabel(usd(month.total), TypeScale::emphasis, QFont::Bold, BillingThemeRole::revenueText, row,
                                accountingPanelLabelLook));
        rowColumn->addLayout(top);
        rowColumn->addWidget(kitLabel(accountingPaymentCountText(month.paymentCount), TypeScale::small, QFont::Normal,
                                      ThemeHelper::textMuted, row, accountingPanelLabelLook));
        auto* pills = new QHBoxLayout;
        pills->setSpacing(6);
        // Applies the same order, limit and text as pillsFor, but needs the filter itself for the
        // accent colour. A change to which pills appear or how they read belongs in both places.
        for (const BillingTransactionFilter& filter : Revenue::tableFilters()) {
            const UsdMicros amount = month.amountByFilter.value(filter);
            if (amount <= 0)
                continue;
            const PaletteColor accent = BillingTypeColors::accentForFilter(filter);
            auto* pill = kitLabel(filter.label + QStringLiteral(" ") + usd(amount), TypeScale::caption, QFont::DemiBold,
                                  accent, row, accountingPanelLabelLook);
            // Limits the style below to labels with this name; pills share the name, but each has
            // its own sheet with its own tint.
            pill->setObjectName(QStringLiteral("categoryPill"));
            pill->setStyleSheet(QStringLiteral("QLabel#categoryPill { background: %1; border-radius: 9px; padding: 2px 8px; }")
                                    .arg(accent.at(0.14).toQColor().name(QColor::HexArgb)));
            pills->addWidget(pill);
        }
        // The stretch takes the spare width, so the pills stay at the left at their own size. A
        // month without pills still gets this row.
        pills->addStretch(1);
        rowColumn->addLayout(pills);
        list->addWidget(row);
    }
}
