/*
 * Builds the panels of the sales dashboard from values handed in at construction: a strip of
 * figure tiles, an earnings overview with a chart, and a list of shortcut rows. The overview turns
 * its inputs into tile items, gives them to the strip, and draws changes against the previous
 * period through the same helper the tiles use. Strip and overview create their child widgets
 * once, and a resize merely moves them between layouts when the width crosses a threshold. The
 * texts are fixed at construction, so new figures need a new panel.
 */
#include "widgets/sales_view/sales_dashboard_panels.h"

#include "infra/theme_helper/sales_theme_roles.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "model/billing/billing_transaction_filter.h"
#include "services/sales/sales_metrics_helper.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/preview/ide_performance_sparkline_widget.h"
#include "widgets/sales_view/sales_ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

constexpr int panelGap = 8;

QString usd(double amount)
{
    return BillingConstantsHelper::formatUsd(amount);
}

// The arrow and the text of a change, in its colour.
QWidget* deltaRow(const SalesPeriodDelta& delta, bool badge, QWidget* parent)
{
    // Icon, colour and wording come from one look, so the arrow and its text cannot disagree.
    const SalesDeltaLook look = salesDeltaLook(delta);
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(MaterialIcons::label(look.icon, badge ? 14 : 16, look.color, row));
    // A badge takes the short text and a line the longer one. For a change from 0 to 50 the badge
    // reads "New vs" and the line "New this period vs", each followed by the previous period's
    // label.
    const QString text = (badge ? look.badgeText : look.lineText) + QStringLiteral(" vs ") + delta.previousLabel;
    QLabel* shown = kitLabel(text, badge ? TypeScale::caption : TypeScale::small, QFont::DemiBold, look.color, row,
                             SalesUi::labelLook);
    // SalesOverviewPanelWidget finds this label by its object name to keep it as its hero line, so
    // the name must change in both places.
    shown->setObjectName(QStringLiteral("salesDeltaText"));
    line->addWidget(shown, 1);
    // The badge gets no accessible name of its own because the tile around it already has one; the
    // standalone line has to carry its full text.
    if (badge)
        row->setToolTip(QStringLiteral("vs ") + delta.previousLabel);
    else
        row->setAccessibleName(text);
    return row;
}

// One figure of the strip: icon and label, the value, then a change badge or a caption. The card
// is filled first and put in place last, since an item with a tap handler needs an ink well
// between tile and card.
class KpiTile final : public QWidget {
public:
    KpiTile(const SalesKpiItem& item, QWidget* parent) : QWidget(parent)
    {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        // The card starts without a parent because the end of the constructor decides whether the
        // ink well or the tile takes it.
        auto* card = new SalesCard(nullptr, 10);
        card->setColors(ThemeHelper::surface, SalesThemeRole::cardBorder);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(6);
        auto* first = new QHBoxLayout;
        first->setSpacing(6);
        first->addWidget(MaterialIcons::label(item.icon, 16, SalesThemeRole::accent, card));
        QLabel* label = kitLabel(item.label, TypeScale::small, QFont::Medium, ThemeHelper::textSecondary, card,
                                 SalesUi::labelLook);
        first->addWidget(label, 1);
        if (item.onTap)
            first->addWidget(MaterialIcons::label(QStringLiteral("chevron_right"), 16, ThemeHelper::textMuted, card));
        column->addLayout(first);
        QLabel* value = kitLabel(item.value, TypeScale::headline, QFont::Bold, ThemeHelper::text, card,
                                 SalesUi::labelLook);
        value->setObjectName(QStringLiteral("salesKpiValue"));
        column->addWidget(value);
        // The badge takes the caption's place, so a tile shows one or the other. The caption is
        // still part of the accessible name below.
        if (item.delta && item.delta->showBadge()) {
            column->addWidget(deltaRow(*item.delta, true, card));
        } else {
            QLabel* caption = kitLabel(item.caption, TypeScale::caption, QFont::Normal, ThemeHelper::textMuted, card,
                                       SalesUi::labelLook);
            caption->setObjectName(QStringLiteral("salesKpiCaption"));
            caption->setWordWrap(true);
            column->addWidget(caption);
        }
        // The stretch takes up spare height at the bottom, so tiles of unequal content in one grid
        // row keep their labels and values level.
        column->addStretch(1);
        // Joins label, value, optional hint and caption into one phrase. The referrals tile with a
        // count of 12 gives "Referrals, 12, Open referral list, Open portfolio".
        QStringList spoken{item.label, item.value};
        if (item.hint)
            spoken << *item.hint;
        spoken << item.caption;
        setAccessibleName(spoken.join(QStringLiteral(", ")));
        setObjectName(QStringLiteral("salesKpiTile"));
        if (item.onTap) {
            auto* ink = new OrvaneInkWell(card, this);
            ink->setBorderRadius(10);
            // The handler is copied into the lambda because item is a reference that need not
            // outlive the constructor, while taps come later.
            ink->setOnTap([run = item.onTap] { run(); });
            outer->addWidget(ink);
        } else {
            card->setParent(this);
            outer->addWidget(card);
        }
    }
};

} // namespace

SalesDeltaLook salesDeltaLook(const SalesPeriodDelta& delta)
{
    // Growth from nothing has no meaningful percentage, so it is caught before the percentage is
    // asked for: previous 0 and current 50 gives "New". With both at 0 this test fails and the
    // cases below decide.
    if (!(delta.previous > 0) && delta.current > 0)
        return {QStringLiteral("New"), QStringLiteral("New this period"), QStringLiteral("north_east"), SalesThemeRole::up};
    // A missing percentage is shown as 0 instead of being dereferenced.
    const double percent = delta.percentChange().value_or(0);
    if (delta.isUp()) {
        const QString text = SalesMetricsHelper::formatSignedPercent(percent);
        return {text, text, QStringLiteral("trending_up"), SalesThemeRole::up};
    }
    if (delta.isDown()) {
        const QString text = SalesMetricsHelper::formatSignedPercent(percent);
        return {text, text, QStringLiteral("trending_down"), SalesThemeRole::down};
    }
    // Reached when the change is neither new, up nor down. As with "New", the badge and line texts
    // differ here, while up and down use the percentage for both.
    return {QStringLiteral("0%"), QStringLiteral("Flat"), QStringLiteral("trending_flat"), SalesThemeRole::flat};
}

// --- Strip -----------------------------------------------------------------------

SalesKpiStripWidget::SalesKpiStripWidget(QList<SalesKpiItem> items, QWidget* parent) : QWidget(parent)
{
    for (const SalesKpiItem& item : items)
        m_tiles.append(new KpiTile(item, this));
    new QGridLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    // Places the tiles once before a real width is known, as if there were room for one row. The
    // first resize then corrects it.
    arrange(oneRowWidth);
}

// Tests the widest case first. Four tiles get 4 columns from oneRowWidth up, 2 from twoColumnWidth
// up and 1 below that. A count of 0 or 1 gives 1 at any width, so the result is fit to divide by.
int SalesKpiStripWidget::columnsFor(int width, int count)
{
    if (count >= 2 && width >= oneRowWidth)
        return count;
    if (count >= 2 && width >= twoColumnWidth)
        return 2;
    return 1;
}

void SalesKpiStripWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

void SalesKpiStripWidget::arrange(int width)
{
    const int columns = columnsFor(width, int(m_tiles.size()));
    // Most resizes do not change the column count, and leaving early spares the grid a rebuild
    // each time. An empty strip has nothing to place.
    if (columns == m_columns || m_tiles.isEmpty())
        return;
    m_columns = columns;
    auto* grid = static_cast<QGridLayout*>(layout());
    // Taking a tile out of the grid neither deletes it nor changes its parent, so the same widgets
    // can be added again in their new cells.
    for (QWidget* tile : m_tiles)
        grid->removeWidget(tile);
    // A grid keeps the stretch of columns that no longer hold anything. Going from 4 columns to 2
    // without this reset would leave columns 2 and 3 claiming half the width.
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 0);
    grid->setHorizontalSpacing(panelGap);
    grid->setVerticalSpacing(panelGap);
    // Fills row by row in item order. With 2 columns, tile 3 lands in row 3 / 2 = 1 and column 3 %
    // 2 = 1.
    for (int i = 0; i < m_tiles.size(); ++i)
        grid->addWidget(m_tiles.at(i), i / columns, i % columns);
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
}

// --- Overview --------------------------------------------------------------------

QList<SalesKpiItem> SalesOverviewPanelWidget::tilesFor(const SalesOverviewInputs& in)
{
    QList<SalesKpiItem> tiles;
    // The caption says what the spend covers. When the change has a badge, the tile shows that
    // instead, and the hint adds the compared period to the accessible name.
    SalesKpiItem spend{QStringLiteral("Qualifying spend"), usd(in.qualifyingSpend), QStringLiteral("payments"),
                       in.periodLabel + QStringLiteral(" token PAYG & AI"), in.spendDelta, {}, std::nullopt};
    if (in.spendDelta.showBadge())
        spend.hint = QStringLiteral("vs ") + in.spendDelta.previousLabel;
    tiles.append(spend);
    // The fixed US English locale groups digits the same way on each machine, so 1234 reads
    // "1,234". This is the one tile given a tap handler, and it gets a chevron if openReferrals is
    // set.
    tiles.append({QStringLiteral("Referrals"), QLocale(QLocale::English, QLocale::UnitedStates).toString(in.referralsCount),
                  QStringLiteral("group"), QStringLiteral("Open portfolio"), std::nullopt, in.openReferrals,
                  QStringLiteral("Open referral list")});
    tiles.append({QStringLiteral("Your rate"), in.rateLabel, QStringLiteral("percent"),
                  QStringLiteral("Commission on your portfolio"), std::nullopt, {}, std::nullopt});
    // The fourth tile depends on whether an override is present, not on its size, so an override
    // of 0 is still shown. Either branch adds one tile, which keeps the total at four.
    if (in.teamOverride) {
        tiles.append({QStringLiteral("Team override"), usd(*in.teamOverride), QStringLiteral("supervisor_account"),
                      QStringLiteral("Included in estimated earnings"), std::nullopt, {}, std::nullopt});
    } else {
        QString caption;
        // The year scope is tested first and so decides the caption even if a daily breakdown is
        // also set.
        if (in.yearScope)
            caption = QStringLiteral("Months with commission in ") + in.periodLabel;
        else if (in.dailyBreakdown)
            caption = QStringLiteral("Days with commission in ") + in.periodLabel;
        else
            caption = QStringLiteral("Monthly total only — daily chart for the current month");
        // The count is taken from the same amounts the chart plots, so the tile and the chart
        // describe one series.
        tiles.append({in.yearScope ? QStringLiteral("Months earning") : QStringLiteral("Days earning"),
                      QString::number(SalesMetricsHelper::countPositiveValues(in.seriesAmounts)),
                      QStringLiteral("calendar_month"), caption, std::nullopt, {}, std::nullopt});
    }
    return tiles;
}

QString SalesOverviewPanelWidget::chartSubtitle(const SalesOverviewInputs& in)
{
    // The daily case is tested first and is the one that names UTC and the rate. The last text
    // covers a single month for which there is just a total.
    if (in.dailyBreakdown)
        return in.periodLabel + QStringLiteral(" (UTC) · token PAYG & AI · ") + in.rateLabel
               + QStringLiteral(" on your portfolio");
    if (in.yearScope)
        return in.periodLabel + QStringLiteral(" · monthly totals in chart");
    return in.periodLabel + QStringLiteral(" · monthly total only (daily chart for current month)");
}

// Builds the card from top to bottom: hero and filter, tiles, chart. The call to arrange comes
// last because it needs the top area, the hero and the filter to exist.
SalesOverviewPanelWidget::SalesOverviewPanelWidget(SalesOverviewInputs in, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new SalesCard(this, 12);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(16);

    m_hero = new QWidget(card);
    auto* hero = new QVBoxLayout(m_hero);
    hero->setContentsMargins(0, 0, 0, 0);
    hero->setSpacing(4);
    hero->addWidget(kitLabel(QStringLiteral("Estimated earnings"), TypeScale::small, QFont::Medium,
                             ThemeHelper::textSecondary, m_hero, SalesUi::labelLook));
    QLabel* amount = kitLabel(usd(in.estimatedEarnings), TypeScale::display, QFont::Bold, ThemeHelper::text, m_hero,
                              SalesUi::labelLook);
    amount->setObjectName(QStringLiteral("salesEstimatedEarnings"));
    hero->addWidget(amount);
    // The line under the amount is either the change against the previous period or, without a
    // badge, the period's name. m_heroLine points at whichever label was made, so heroLine() can
    // return its text.
    if (in.commissionDelta.showBadge()) {
        QWidget* line = deltaRow(in.commissionDelta, false, m_hero);
        // deltaRow returns the whole row, so the text label is looked up by the name given there.
        m_heroLine = line->findChild<QLabel*>(QStringLiteral("salesDeltaText"));
        hero->addWidget(line);
    } else {
        m_heroLine = kitLabel(in.periodLabel, TypeScale::small, QFont::Normal, ThemeHelper::textMuted, m_hero,
                              SalesUi::labelLook);
        hero->addWidget(m_heroLine);
    }
    QLabel* spend = kitLabel(usd(in.qualifyingSpend) + QStringLiteral(" qualifying spend · ") + in.rateLabel
                                 + QStringLiteral(" on your portfolio"), TypeScale::small, QFont::Normal,
                             ThemeHelper::textSecondary, m_hero, SalesUi::labelLook);
    spend->setWordWrap(true);
    hero->addWidget(spend);
    if (in.teamOverride) {
        QLabel* includes = kitLabel(QStringLiteral("Includes ") + usd(*in.teamOverride)
                                        + QStringLiteral(" team override"), TypeScale::small, QFont::Medium,
                                    SalesThemeRole::accent, m_hero, SalesUi::labelLook);
        includes->setObjectName(QStringLiteral("salesIncludesOverride"));
        hero->addWidget(includes);
    }

    // The top area gets no layout here; arrange gives it one that suits the width.
    m_top = new QWidget(card);
    m_filter = in.periodFilter;
    if (m_filter) {
        // The filter is made by the caller and may be null. Setting its parent hands it to this
        // panel, which then deletes it along with its other children.
        m_filter->setParent(m_top);
        m_filter->setMaximumWidth(280);
    }
    // The hero was created on the card and moves here so that it shares a parent with the filter,
    // as one layout has to place both.
    m_hero->setParent(m_top);
    column->addWidget(m_top);

    m_strip = new SalesKpiStripWidget(tilesFor(in), card);
    column->addWidget(m_strip);

    SparklineConfig chart;
    chart.variant = SparklineCardVariant::inset;
    chart.cardHeight = 168;
    chart.chartHeight = 96;
    chart.title = in.yearScope ? QStringLiteral("Monthly commission") : QStringLiteral("Daily commission");
    chart.valueLabel = usd(in.estimatedEarnings);
    chart.unit = QStringLiteral("USD");
    chart.subtitle = chartSubtitle(in);
    chart.values = in.seriesAmounts;
    chart.times = in.seriesDates;
    chart.color = SalesThemeRole::accent;
    chart.minY = 0;
    chart.showGrid = true;
    chart.decimals = 2;
    auto* sparkline = new IdePerformanceSparklineWidget(chart, card);
    sparkline->setObjectName(QStringLiteral("salesCommissionChart"));
    column->addWidget(sparkline);
    // The threshold itself counts as wide, so the panel starts with the filter beside the hero
    // until a resize says otherwise.
    arrange(sideFilterWidth);
}

QString SalesOverviewPanelWidget::heroLine() const
{
    return m_heroLine ? m_heroLine->text() : QString();
}

void SalesOverviewPanelWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

// Puts the filter to the right of the hero from sideFilterWidth up, and above it when narrower.
// The widgets stay the same; just the layout is replaced.
void SalesOverviewPanelWidget::arrange(int width)
{
    const bool beside = width >= sideFilterWidth;
    // m_arranged marks that a layout exists. Without it, a first call whose result equals the
    // starting value of m_besideHero would return and leave the top area without a layout.
    if (m_arranged && beside == m_besideHero)
        return;
    m_arranged = true;
    m_besideHero = beside;
    // A widget accepts a new layout only once the old one is gone. Deleting a layout leaves its
    // widgets alive under their parent, and on the first call this deletes null, which does
    // nothing.
    delete m_top->layout();
    if (beside) {
        auto* row = new QHBoxLayout(m_top);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        row->addWidget(m_hero, 1, Qt::AlignTop);
        if (m_filter)
            row->addWidget(m_filter, 0, Qt::AlignTop);
    } else {
        auto* stack = new QVBoxLayout(m_top);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(14);
        if (m_filter)
            stack->addWidget(m_filter);
        stack->addWidget(m_hero);
    }
}

// --- Shortcuts -------------------------------------------------------------------

SalesNavShortcutsWidget::SalesNavShortcutsWidget(const QList<SalesNavShortcutItem>& items, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With no shortcuts an empty card would still be drawn, so the widget hides itself. An
    // explicit hide also holds when the parent is shown later.
    if (items.isEmpty()) {
        hide();
        return;
    }
    auto* card = new SalesCard(this, 12);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        // Dividers go between rows and not above the first, so 3 items get 2 dividers.
        if (i > 0)
            column->addWidget(hairlineDivider(card));
        const SalesNavShortcutItem& item = items.at(i);
        // The row's content is made without a parent and handed to the ink well below, which makes
        // the whole row the tap area.
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        row->addWidget(new SalesIconTile(item.icon, SalesThemeRole::accent, 36, content));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kitLabel(item.title, TypeScale::body, QFont::DemiBold, ThemeHelper::text, content,
                                  SalesUi::labelLook));
        texts->addWidget(kitLabel(item.subtitle, TypeScale::small, QFont::Normal, ThemeHelper::textMuted, content,
                                  SalesUi::labelLook));
        row->addLayout(texts, 1);
        row->addWidget(MaterialIcons::label(QStringLiteral("chevron_right"), 18, ThemeHelper::textMuted, content));
        auto* ink = new OrvaneInkWell(content, card);
        ink->setObjectName(QStringLiteral("salesShortcutRow"));
        // The title is set as the name of the ink well because the visible title is a separate
        // label inside it.
        ink->setAccessibleName(item.title);
        // An item without a handler still gets its row. Otherwise the handler is copied, since
        // item refers into a list owned by the caller.
        if (item.onTap)
            ink->setOnTap([run = item.onTap] { run(); });
        // Rows are stored in item order, so index i in m_rows matches index i in the given items.
        m_rows.append(ink);
        column->addWidget(ink);
    }
}
