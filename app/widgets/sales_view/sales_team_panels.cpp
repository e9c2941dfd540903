/*
 * Builds the cards and rows of the sales team and organisation screens from values passed to the
 * constructors. The parts lay out their labels once and have no setters for figures, so new
 * figures need a new part; the search row alone can change its text and searching state later.
 * User actions leave through std::function callbacks, and an empty callback makes the action do
 * nothing. Widgets are children of the part they sit in, so Qt's parent ownership deletes them.
 */
#include "widgets/sales_view/sales_team_panels.h"

#include "infra/theme_helper/sales_theme_roles.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "model/billing/billing_transaction_filter.h"
#include "services/sales/sales_metrics_helper.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/sales_view/sales_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString teamUsd(double amount)
{
    return BillingConstantsHelper::formatUsd(amount);
}

// The label takes the stretch and pushes the amount to the right edge. `highlighted` changes the
// amount alone (title size, bold, accent colour); the label looks the same in both cases.
QWidget* summaryRow(const QString& label, double amount, bool highlighted, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(kitLabel(label, TypeScale::body, QFont::Normal, ThemeHelper::textSecondary, row,
                             SalesUi::labelLook), 1);
    line->addWidget(kitLabel(teamUsd(amount), highlighted ? TypeScale::title : TypeScale::body,
                             highlighted ? QFont::Bold : QFont::DemiBold,
                             highlighted ? SalesThemeRole::accent : ThemeHelper::text, row, SalesUi::labelLook));
    return row;
}

// The style sheet selects by object name, so it reaches this label and not its parent or siblings.
QWidget* badgeLabel(const QString& text, QWidget* parent)
{
    QLabel* badge = kitLabel(text, TypeScale::caption, QFont::DemiBold, SalesThemeRole::accent, parent,
                             SalesUi::labelLook);
    badge->setObjectName(QStringLiteral("salesBadge"));
    badge->setStyleSheet(QStringLiteral("QLabel#salesBadge { background: %1; border-radius: 6px; padding: 1px 6px; }")
                             .arg(SalesThemeRole::accent.at(0.14).css()));
    return badge;
}

} // namespace

// The amounts are shown as given; nothing is added up or checked here. The caller must keep them
// consistent: with a portfolio of 100 and an override of 20, youEarn has to arrive as 120 to agree
// with its row's label.
SalesTeamSummaryPanel::SalesTeamSummaryPanel(const QString& periodLabel, const Amounts& a, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new SalesCard(this, 12);
    card->setColors(SalesThemeRole::accent.at(0.06), SalesThemeRole::accent.at(0.25));
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(8);
    m_heading = kitLabel(QStringLiteral("Team total · ") + periodLabel, TypeScale::emphasis, QFont::Bold,
                         ThemeHelper::text, card, SalesUi::labelLook);
    column->addWidget(m_heading);
    column->addWidget(summaryRow(QStringLiteral("You earn (portfolio + override)"), a.youEarn, true, card));
    column->addWidget(summaryRow(QStringLiteral("Reps earn"), a.repsEarn, false, card));
    column->addWidget(summaryRow(QStringLiteral("Combined team commissions"), a.combined, true, card));
    column->addWidget(kitLabel(teamUsd(a.teamSpend) + QStringLiteral(" qualifying spend across you + reps"),
                               TypeScale::small, QFont::Normal, ThemeHelper::textMuted, card, SalesUi::labelLook));
    column->addWidget(kitLabel(QStringLiteral("Your portfolio ") + teamUsd(a.portfolio) + QStringLiteral(" · Override ")
                                   + teamUsd(a.override), TypeScale::small, QFont::Normal, ThemeHelper::textMuted, card,
                               SalesUi::labelLook));
}

QString SalesTeamSummaryPanel::headingText() const
{
    return m_heading->text();
}

// `badge` decides by being set, not by its text: an empty string would still add a badge. The left
// column has the stretch, so the commission and the spend below it keep their own width at the
// right edge.
SalesTeamMemberEarningsRow::SalesTeamMemberEarningsRow(const QString& title, const QString& subtitle,
                                                       double commissionUsd, double spendUsd,
                                                       const std::optional<QString>& badge, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("salesMemberEarningsRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(kitLabel(title, TypeScale::body, QFont::DemiBold, ThemeHelper::text, this, SalesUi::labelLook));
    if (badge)
        titleRow->addWidget(badgeLabel(*badge, this));
    titleRow->addStretch(1);
    left->addLayout(titleRow);
    left->addWidget(kitLabel(subtitle, TypeScale::small, QFont::Normal, ThemeHelper::textMuted, this,
                             SalesUi::labelLook));
    row->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    right->addWidget(kitLabel(teamUsd(commissionUsd), TypeScale::body, QFont::Bold, ThemeHelper::text, this,
                              SalesUi::labelLook), 0,
                     Qt::AlignRight);
    right->addWidget(kitLabel(teamUsd(spendUsd), TypeScale::caption, QFont::Normal, ThemeHelper::textMuted, this,
                              SalesUi::labelLook), 0,
                     Qt::AlignRight);
    row->addLayout(right);
}

// Shows one rep as it was when the row was built. `busy` adds a spinner and disables the
// drop-down, and nothing here reverts either, so the end of the work needs a new row. The labels
// do not follow a choice either; they keep to the `rep` given.
SalesRepRow::SalesRepRow(const SalesRepModel& rep, bool busy, std::function<void(int)> onPercent, QWidget* parent)
    : QWidget(parent), m_onPercent(std::move(onPercent))
{
    setObjectName(QStringLiteral("salesRepRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(8);
    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("badge"), 18, SalesThemeRole::accent.toQColor()).pixmap(18, 18));
    first->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitLabel(rep.displayName, TypeScale::body, QFont::DemiBold, ThemeHelper::text, this,
                              SalesUi::labelLook));
    texts->addWidget(kitLabel(rep.email, TypeScale::small, QFont::Normal, ThemeHelper::textMuted, this,
                              SalesUi::labelLook));
    // The dollar override comes from the rep's rate and purchase volume, through the same helper
    // class that gives the percentage in m_keep.
    const double override =
        SalesMetricsHelper::managerOverrideCommissionOnRepVolume(rep.commissionPercent, rep.purchaseVolumeUsd);
    m_figures = kitLabel(teamUsd(rep.commissionUsd) + QStringLiteral(" commission · ") + teamUsd(rep.purchaseVolumeUsd)
                             + QStringLiteral(" spend · your override ") + teamUsd(override), TypeScale::small,
                         QFont::Normal, ThemeHelper::textSecondary, this, SalesUi::labelLook);
    texts->addWidget(m_figures);
    first->addLayout(texts, 1);
    if (busy)
        first->addWidget(SalesUi::spinner(this), 0, Qt::AlignVCenter);
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(10);
    second->addWidget(kitLabel(QStringLiteral("Rep rate"), TypeScale::small, QFont::Medium, ThemeHelper::textSecondary,
                               this, SalesUi::labelLook));
    m_share = new QComboBox(this);
    // Item order matters: index 0 is 1 % and index 4 is 5 %. The preselection and the handler
    // below convert by adding or subtracting one and do not read the item data.
    for (int percent = 1; percent <= 5; ++percent)
        m_share->addItem(QStringLiteral("%1%").arg(percent), percent);
    // A rate outside the list is clamped so that some item is selected: 3 gives index 2, 0 gives
    // index 0 (1 %) and 8 gives index 4 (5 %). The clamp runs on qint64 before the cast, so a huge
    // value cannot wrap. setCurrentIndex() does not emit activated, so preselecting reports no
    // choice.
    m_share->setCurrentIndex(int(std::clamp<qint64>(rep.commissionPercent, 1, 5)) - 1);
    m_share->setEnabled(!busy);
    // Every choice is handed on, the current one again included.
    connect(m_share, qOverload<int>(&QComboBox::activated), this, [this](int index) { choose(index + 1); });
    second->addWidget(m_share);
    second->addStretch(1);
    m_keep = kitLabel(QStringLiteral("You keep %1%").arg(SalesMetricsHelper::managerOverridePercentForRep(
                          rep.commissionPercent)), TypeScale::small, QFont::DemiBold, SalesThemeRole::accent, this,
                      SalesUi::labelLook);
    second->addWidget(m_keep);
    column->addLayout(second);
}

QString SalesRepRow::keepText() const
{
    return m_keep->text();
}

QString SalesRepRow::figuresText() const
{
    return m_figures->text();
}

// Calls back only while the drop-down is enabled, so a busy row reports nothing even when this is
// called directly. isEnabled() is also false while a parent widget is disabled. `percent` is
// handed on unchecked; the drop-down supplies 1 to 5.
void SalesRepRow::choose(int percent)
{
    if (m_share->isEnabled() && m_onPercent)
        m_onPercent(percent);
}

// Builds either the status or the button, and the other pointer stays null: with a status,
// actionButton() returns null and `actionLabel` and `onAction` go unused; without one,
// statusText() is empty.
SalesSearchHitRow::SalesSearchHitRow(const SalesUserSearchHit& hit, const std::optional<QString>& status,
                                     const QString& actionLabel, std::function<void()> onAction, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("salesSearchHitRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitLabel(hit.displayName, TypeScale::body, QFont::DemiBold, ThemeHelper::text, this,
                              SalesUi::labelLook));
    texts->addWidget(kitLabel(hit.email + QStringLiteral(" · ") + hit.userRole, TypeScale::small, QFont::Normal,
                              ThemeHelper::textMuted, this, SalesUi::labelLook));
    row->addLayout(texts, 1);
    if (status) {
        m_status = kitLabel(*status, TypeScale::small, QFont::Medium, ThemeHelper::textMuted, this, SalesUi::labelLook);
        row->addWidget(m_status);
    } else {
        m_action = SalesUi::textButton(actionLabel, this);
        // The callback moves into the connection and lives as long as that does; the row keeps no
        // copy.
        connect(m_action, &QPushButton::clicked, this, [run = std::move(onAction)] {
            if (run)
                run();
        });
        row->addWidget(m_action);
    }
}

QString SalesSearchHitRow::statusText() const
{
    return m_status ? m_status->text() : QString();
}

// Enter in the field and a click on the button both end in submit(), which passes no text: the
// owner reads it with text(). The text is neither trimmed nor checked here; SalesUserSearch::run()
// does both.
SalesEmailSearchRow::SalesEmailSearchRow(std::function<void()> onSearch, QWidget* parent)
    : QWidget(parent), m_onSearch(std::move(onSearch))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    OrvaneTextField::Options options;
    ThemeHelper::DialogFieldTexts texts;
    texts.hintText = QStringLiteral("name@example.com");
    options.decoration = ThemeHelper::orvaneDialogFieldDecoration(texts);
    options.keyboardType = Qt::ImhEmailCharactersOnly;
    options.submitOnEnter = true;
    options.autocorrect = false;
    options.onSubmitted = [this](const QString&) { submit(); };
    m_field = new OrvaneTextField(options, this);
    m_field->setObjectName(QStringLiteral("salesSearchField"));
    row->addWidget(m_field, 1);
    m_button = SalesUi::filledButton(QStringLiteral("Search"), this);
    // Keeps the button from shrinking when setSearching() replaces its text by an icon.
    m_button->setMinimumSize(88, 44);
    connect(m_button, &QPushButton::clicked, this, [this] { submit(); });
    row->addWidget(m_button);
}

QString SalesEmailSearchRow::text() const
{
    return m_field->text();
}

void SalesEmailSearchRow::setText(const QString& text)
{
    m_field->setText(text);
}

// Needs a call with true when a search starts and one with false when it ends, or the button stays
// disabled. The second call puts back the text set in the constructor, and the empty QIcon removes
// the hourglass.
void SalesEmailSearchRow::setSearching(bool searching)
{
    m_button->setEnabled(!searching);
    m_button->setText(searching ? QString() : QStringLiteral("Search"));
    m_button->setIcon(searching ? MaterialIcons::icon(QStringLiteral("hourglass_top"), 16, ThemeHelper::white.toQColor())
                                : QIcon());
}

void SalesEmailSearchRow::submit()
{
    if (m_onSearch)
        m_onSearch();
}
