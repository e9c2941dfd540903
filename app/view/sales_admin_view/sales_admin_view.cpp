/*
 * Shows administrators the sales managers with their teams and commissions, and lets them turn a
 * user found by email into a manager. The constructor builds the lasting frame once; rebuild()
 * then refills the filter, search-hit and card hosts from ControllerSales, the signed-in account
 * and the finder. Changes in either source ask for a rebuild through m_posted. The overview is
 * loaded on the first show, when a period is chosen and after a promotion.
 */
#include "view/sales_admin_view/sales_admin_view.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/navigator_back_action.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/sales_controller/controller_sales.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/sales_theme_roles.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "model/billing/billing_transaction_filter.h"
#include "services/sales/sales_metrics_helper.h"
#include "view/sales_view/sales_view_app_neighbours.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/sales_view/sales_filters.h"
#include "widgets/sales_view/sales_signed_in_user.h"
#include "widgets/sales_view/sales_team_panels.h"
#include "widgets/sales_view/sales_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

QString usd(double amount)
{
    return BillingConstantsHelper::formatUsd(amount);
}

// An empty column that keeps its place on the page while rebuild() clears and refills it, so
// sections never change order.
QWidget* host(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    return box;
}

// No signed-in user counts as not allowed; otherwise only the two admin roles pass.
bool administers(const std::optional<UserModel>& user)
{
    return user && (user->userRole == UserRole::admin || user->userRole == UserRole::superAdmin);
}

// One manager: the header opens and closes the card; open, it shows the
// team's summary and its members.
QWidget* managerCard(const SalesAdminManagerRowModel& manager, const QString& periodLabel, bool open,
                     std::function<void()> toggle, QWidget* parent)
{
    auto* card = new SalesCard(parent, 12);
    card->setObjectName(QStringLiteral("salesManagerCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    auto* headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(18, 14, 18, 14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitLabel(manager.displayName, TypeScale::emphasis, QFont::Bold, ThemeHelper::text, header,
                              SalesUi::labelLook));
    texts->addWidget(kitLabel(manager.email, TypeScale::small, QFont::Normal, ThemeHelper::textMuted, header,
                              SalesUi::labelLook));
    texts->addWidget(kitLabel(QStringLiteral("Team ") + usd(manager.teamCommissionUsd)
                                  + QStringLiteral(" · Manager earns ") + usd(manager.totalCommissionUsd),
                              TypeScale::small, QFont::Medium, ThemeHelper::textSecondary, header, SalesUi::labelLook));
    headRow->addLayout(texts, 1);
    auto* arrow = new QLabel(header);
    arrow->setPixmap(MaterialIcons::icon(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 20,
                                         ThemeHelper::textSecondary.toQColor())
                         .pixmap(20, 20));
    headRow->addWidget(arrow);
    auto* ink = new OrvaneInkWell(header, card);
    ink->setObjectName(QStringLiteral("salesManagerCardHeader"));
    ink->setBorderRadius(12);
    ink->setOnTap(std::move(toggle));
    column->addWidget(ink);
    // A closed card ends here and has no body widget at all, which is what lets openCardTexts()
    // find the open ones by looking for bodies.
    if (!open)
        return card;

    column->addWidget(hairlineDivider(card));
    auto* body = new QWidget(card);
    body->setObjectName(QStringLiteral("salesManagerCardBody"));
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(18, 14, 18, 14);
    inner->setSpacing(8);
    // The six figures are matched to the panel by position, with no names to guard them, so a
    // change to the order here must follow the order the panel expects.
    inner->addWidget(new SalesTeamSummaryPanel(periodLabel,
                                               {manager.totalCommissionUsd, manager.personalCommissionUsd,
                                                manager.teamOverrideCommissionUsd, manager.repsCommissionUsd,
                                                manager.teamVolumeUsd, manager.teamCommissionUsd},
                                               body));
    inner->addWidget(kitLabel(QStringLiteral("Team members"), TypeScale::body, QFont::DemiBold, ThemeHelper::text, body,
                              SalesUi::labelLook));
    // The manager comes first among the members, with the personal commission and volume only; the
    // header's "Manager earns" figure is the total instead.
    inner->addWidget(new SalesTeamMemberEarningsRow(manager.displayName,
                                                    manager.email + QStringLiteral(" · Manager portfolio"),
                                                    manager.personalCommissionUsd, manager.personalVolumeUsd,
                                                    QStringLiteral("Manager"), body));
    // arg() applies to the literal before it is joined to the email, so a percent sign in an
    // address cannot be taken for a placeholder. A rate of 10 gives "email · 10%". Reps pass no
    // role word where the manager's row passes "Manager".
    for (const SalesAdminRepRowModel& rep : manager.reps)
        inner->addWidget(new SalesTeamMemberEarningsRow(
            rep.displayName, rep.email + QStringLiteral(" · %1%").arg(rep.commissionPercent), rep.commissionUsd,
            rep.purchaseVolumeUsd, std::nullopt, body));
    if (manager.reps.isEmpty())
        inner->addWidget(kitLabel(QStringLiteral("No sales reps under this manager"), TypeScale::small, QFont::Normal,
                                  ThemeHelper::textMuted, body, SalesUi::labelLook));
    column->addWidget(body);
    return card;
}

} // namespace

SalesAdminView* SalesAdminView::create()
{
    // The signed-in user needs an owner before the view exists, and the view's constructor needs
    // the signed-in user. This object fills the gap and becomes the view's child below, so it is
    // deleted together with the view.
    auto* owner = new QObject;
    const NavigatorBackAction back;
    auto* view = new SalesAdminView(appContainer().read(salesController), *SalesViewAppNeighbours::signedInUser(owner),
                                    NavigatorBackDestinationSource::application(), back.callback());
    back.bind(view);
    owner->setParent(view);
    return view;
}

std::optional<QString> SalesAdminView::hitStatusFor(const QString& role)
{
    // Lower-casing makes the comparison ignore case: "SalesManager" gives "Already manager" and
    // "superAdmin" gives "Ineligible". A role that matches none of the words, an empty one
    // included, has no status.
    const QString word = role.toLower();
    if (word == QLatin1String("salesmanager"))
        return QStringLiteral("Already manager");
    if (word == QLatin1String("sales") || word == QLatin1String("admin") || word == QLatin1String("superadmin"))
        return QStringLiteral("Ineligible");
    return std::nullopt;
}

SalesAdminView::SalesAdminView(ControllerSales& sales, SalesSignedInUser& account, BackDestinationSource& backSource,
                               std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), m_sales(&sales), m_account(&account), m_posted(this, [this] { rebuild(); })
{
    setObjectName(QStringLiteral("salesAdminView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    setPalette(palette);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_notAllowed = kitLabel(QStringLiteral("Not allowed"), TypeScale::title, QFont::Medium, ThemeHelper::textSecondary,
                            this, SalesUi::labelLook);
    m_notAllowed->setAlignment(Qt::AlignCenter);
    // The notice and the main page share this layout, and rebuild() shows exactly one of them.
    outer->addWidget(m_notAllowed, 1);

    m_main = new QWidget(this);
    auto* main = new QVBoxLayout(m_main);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(new OrvaneDashboardSubviewToolbar(std::move(onBack), backSource, nullptr, {}, ThemeHelper::surface,
                                                      m_main));
    // Filled in by scrollPage(). Its parent widget is the scrolled content, which then serves as
    // parent for the sections below.
    QVBoxLayout* column = nullptr;
    main->addWidget(SalesUi::scrollPage(m_main, maxContentWidth, column), 1);
    outer->addWidget(m_main, 1);
    QWidget* content = column->parentWidget();
    column->addWidget(SalesUi::pageHeader(QStringLiteral("Sales organization"),
                                          QStringLiteral("Managers, their reps, and commissions for the selected period."),
                                          content));
    m_total = kitLabel(QString(), TypeScale::emphasis, QFont::DemiBold, SalesThemeRole::accent, content,
                       SalesUi::labelLook);
    column->addWidget(m_total);
    m_filterHost = host(content);
    column->addWidget(m_filterHost);

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(8);
    QPointer<SalesAdminView> self(this);
    // Created here once and not in rebuild(), so the address being typed survives every refresh;
    // rebuild() only switches its searching state.
    m_search = new SalesEmailSearchRow([self] {
        if (self)
            GuardedScope::start(self->runSearch());
    }, body);
    bodyColumn->addWidget(m_search);
    m_hitsHost = host(body);
    bodyColumn->addWidget(m_hitsHost);
    column->addWidget(new SalesSectionPanel(QStringLiteral("Create sales manager"),
                                            QStringLiteral("Search by email — member accounts only"), body, content));
    m_cardsHost = host(content);
    column->addWidget(m_cardsHost);
    column->addStretch(1);

    // With this as the context object, Qt drops both connections when the view is destroyed, so
    // the lambdas cannot run after it.
    connect(&sales, &ControllerSales::changed, this, [this] { m_posted.request(); });
    connect(&account, &SalesSignedInUser::changed, this, [this] { m_posted.request(); });
    // The first fill is done directly, so the right one of the two pages is chosen before the view
    // is shown.
    rebuild();
}

void SalesAdminView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show loads the overview; hiding and showing the page again keeps the data it
    // has.
    if (m_opened)
        return;
    m_opened = true;
    QPointer<SalesAdminView> self(this);
    // Posted, so the show event finishes before the load begins. The view may be deleted in
    // between, hence the check inside.
    GuardedScope::post(this, [self] {
        if (self)
            GuardedScope::start(self->reload());
    });
}

bool SalesAdminView::allowed() const
{
    return administers(m_account ? m_account->user() : std::nullopt);
}

SalesPeriodSelection SalesAdminView::resolvedPeriod() const
{
    // A period picked in the filter wins. Until then the default is worked out from the signed-in
    // user on each call, so it follows a change of account.
    if (m_period)
        return *m_period;
    const std::optional<UserModel> user = m_account ? m_account->user() : std::nullopt;
    if (user)
        return SalesMetricsHelper::defaultPeriodSelection(*user);
    // Without a user the period falls back to the helper's default month, with month scope.
    const SalesMonthSelection month = SalesMetricsHelper::defaultMonth();
    return {SalesPeriodScope::month, month.year(), month.month()};
}

QCoro::Task<void> SalesAdminView::reload()
{
    // Without a signed-in user nothing is loaded. No result is read after the await either: the
    // page takes its data from the controller in rebuild().
    if (!m_sales || !m_account || !m_account->user())
        co_return;
    auto loading = m_sales->loadAdminOverview(resolvedPeriod());
    co_await loading;
}

void SalesAdminView::choosePeriod(const SalesPeriodSelection& period)
{
    // Stored before the rebuild, which reads it through resolvedPeriod(), so the filter shows the
    // new choice before the load has even started.
    m_period = period;
    rebuild();
    if (m_sales)
        GuardedScope::start(m_sales->loadAdminOverview(period));
}

void SalesAdminView::toggleManager(const QString& uid)
{
    // remove() returns true when the id was present, so an open card is closed by that call alone,
    // and a closed one falls through to the insert.
    if (!m_expanded.remove(uid))
        m_expanded.insert(uid);
    // The tap comes from a card that rebuild() clears away, so the refresh is requested through
    // m_posted instead of being called from inside the card's own handler.
    m_posted.request();
}

void SalesAdminView::rebuild()
{
    const std::optional<UserModel> user = m_account ? m_account->user() : std::nullopt;
    // Also guards the code below: past the early return both the user and the controller exist, so
    // they can be dereferenced without another check.
    const bool allowed = administers(user) && m_sales;
    m_notAllowed->setVisible(!allowed);
    m_main->setVisible(allowed);
    if (!allowed)
        return;
    ControllerSales& sales = *m_sales;
    const SalesPeriodSelection period = resolvedPeriod();
    const QString label = SalesMetricsHelper::periodLabel(period);
    QPointer<SalesAdminView> self(this);

    // Until totals are there, the line is hidden and its text emptied, so no old sum stays behind
    // in the label.
    m_total->setVisible(sales.adminTotals().has_value());
    m_total->setText(sales.adminTotals() ? QStringLiteral("Total commissions ") + label + QStringLiteral(": ")
                                               + usd(sales.adminTotals()->allCommissionUsd)
                                         : QString());

    SalesUi::clear(m_filterHost);
    m_filterHost->layout()->addWidget(new SalesPeriodFilterWidget(period, *user,
                                                                  [self](const SalesPeriodSelection& chosen) {
                                                                      if (!self)
                                                                          return;
                                                                      // choosePeriod() rebuilds and so clears the filter
                                                                      // widget whose callback is still running. Posting
                                                                      // lets that callback return first. The view is
                                                                      // checked twice, since it may go between the post
                                                                      // and the run.
                                                                      GuardedScope::post(self, [self, chosen] {
                                                                          if (self)
                                                                              self->choosePeriod(chosen);
                                                                      });
                                                                  },
                                                                  true, false, m_filterHost));

    m_search->setSearching(m_finder.searching());
    SalesUi::clear(m_hitsHost);
    for (const SalesUserSearchHit& hit : m_finder.hits()) {
        // Copied for the lambda, because the hit belongs to the finder's list, which can be
        // replaced or cleared while the row is still on screen.
        const QString uid = hit.uid;
        m_hitsHost->layout()->addWidget(new SalesSearchHitRow(hit, hitStatusFor(hit.userRole),
                                                              QStringLiteral("Make manager"),
                                                              [self, uid] {
                                                                  if (self)
                                                                      GuardedScope::start(self->promoteManager(uid));
                                                              },
                                                              m_hitsHost));
    }

    SalesUi::clear(m_cardsHost);
    const bool loading = sales.isLoadingAdminOverview();
    const bool none = sales.adminManagers().isEmpty();
    // The two flags give four states: loading with managers shows only the bar, idle without
    // managers the empty text, idle with managers the cards, and loading without managers nothing.
    // The cards thus disappear during a reload, but the ids in m_expanded remain, so the same ones
    // come back open.
    if (loading && !none) {
        m_organisationState = QStringLiteral("bar");
        auto* bar = new QProgressBar(m_cardsHost);
        bar->setObjectName(QStringLiteral("salesReloadBar"));
        // A range of zero to zero makes Qt draw a busy indicator, as the progress of the load is
        // not known.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(2);
        bar->setStyleSheet(QStringLiteral("QProgressBar#salesReloadBar { border: none; background: transparent; }"
                                          " QProgressBar#salesReloadBar::chunk { background: %1; }")
                               .arg(SalesThemeRole::accent.css()));
        m_cardsHost->layout()->addWidget(bar);
    } else if (!loading && none) {
        m_organisationState = QStringLiteral("empty");
        m_cardsHost->layout()->addWidget(kitLabel(QStringLiteral("No sales managers yet."), TypeScale::body,
                                                  QFont::Normal, ThemeHelper::textMuted, m_cardsHost,
                                                  SalesUi::labelLook));
    } else if (!loading) {
        m_organisationState = QStringLiteral("cards");
        for (const SalesAdminManagerRowModel& manager : sales.adminManagers()) {
            // The open state is kept by manager id rather than by widget, since the cards are made
            // anew on each rebuild.
            const QString uid = manager.uid;
            m_cardsHost->layout()->addWidget(managerCard(manager, label, m_expanded.contains(uid),
                                                         [self, uid] {
                                                             if (self)
                                                                 self->toggleManager(uid);
                                                         },
                                                         m_cardsHost));
        }
    } else {
        // While the first load runs, an empty list does not yet mean that there are no managers,
        // so the empty text is held back.
        m_organisationState = QStringLiteral("nothing");
    }
}

QCoro::Task<void> SalesAdminView::runSearch()
{
    // The search function captures this guarded pointer to the controller instead of going through
    // the view. The last callback passed to the finder redraws the page from its searching state
    // and hits.
    QPointer<ControllerSales> sales = m_sales;
    auto searching = m_finder.run(m_search->text(), this,
                                  [sales](QString email) { return searchSalesUsers(sales, email); },
                                  [this] { rebuild(); });
    co_await searching;
}

// The id is taken by value, so it lives in the coroutine even if the row that was tapped is
// cleared during the request.
QCoro::Task<void> SalesAdminView::promoteManager(QString uid)
{
    if (!m_sales)
        co_return;
    QPointer<SalesAdminView> self(this);
    auto promoting = m_sales->promoteSalesManager(uid);
    const std::optional<QString> result = co_await promoting;
    // The view may be closed while the request runs; from here on members and this are used, so
    // the check has to come first.
    if (!self)
        co_return;
    // A returned text is the reason the promotion failed and is shown as it is, with the hits left
    // in place for another try. No value means success.
    if (result) {
        SalesUi::showSnack(this, *result);
        co_return;
    }
    SalesUi::showSnack(this, QStringLiteral("Sales manager created"));
    // The hits still carry the role from before the promotion, so they are dropped rather than
    // offered again; the reload then fetches the overview with the new manager.
    m_finder.clearHits();
    m_posted.request();
    auto reloading = reload();
    co_await reloading;
}

QString SalesAdminView::totalLine() const
{
    // isHidden() reports only whether the label itself was hidden, so this also works before the
    // window is shown, when isVisible() would be false for every child.
    return m_total->isHidden() ? QString() : m_total->text();
}

QList<SalesSearchHitRow*> SalesAdminView::hitRows() const
{
    return m_hitsHost->findChildren<SalesSearchHitRow*>();
}

QStringList SalesAdminView::openCardTexts() const
{
    QStringList texts;
    // The object name must match the one managerCard() gives the body. The inner search is
    // recursive, so labels inside the summary panel and member rows are included; with all cards
    // closed the list is empty.
    for (QWidget* body : m_cardsHost->findChildren<QWidget*>(QStringLiteral("salesManagerCardBody")))
        for (QLabel* label : body->findChildren<QLabel*>())
            texts << label->text();
    return texts;
}
