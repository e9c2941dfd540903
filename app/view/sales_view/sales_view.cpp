/*
 * Shows the signed-in user's earnings, referral code and, by role, shortcuts to the team and
 * organisation screens. rebuild() is the centre: it deletes the whole body and makes a new one,
 * which is a spinner without a user or during a first bootstrap without a code, and the full page
 * otherwise. Changed signals from the controller and the account lead there through m_posted, and
 * a new period leads there directly. The period's figures are worked out from the user model, so
 * changing the period needs no request. Only the toolbar outlives a rebuild.
 */
#include "view/sales_view/sales_view.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/navigator_back_action.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/sales_controller/controller_sales.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/sales_theme_roles.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "services/sales/sales_insights_helper.h"
#include "services/sales/sales_metrics_helper.h"
#include "view/sales_view/sales_view_app_neighbours.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"
#include "widgets/sales_view/sales_dashboard_panels.h"
#include "widgets/sales_view/sales_filters.h"
#include "widgets/sales_view/sales_referral_panel.h"
#include "widgets/sales_view/sales_signed_in_user.h"
#include "widgets/sales_view/sales_ui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Administrators count as managers too, so they get both shortcuts while a sales manager gets only
// the team one.
bool isManager(UserRole role)
{
    return role == UserRole::salesManager || role == UserRole::admin || role == UserRole::superAdmin;
}

bool isAdministrator(UserRole role)
{
    return role == UserRole::admin || role == UserRole::superAdmin;
}

} // namespace

SalesView* SalesView::create()
{
    // The route lambdas keep this reference, so the navigator has to live at least as long as the
    // view that holds them.
    ControllerNavigator& navigator = appContainer().read(navigatorController);
    const NavigatorBackAction back;
    Routes routes{back.callback(),
                  [&navigator] { navigator.goToSalesTeamView(&navigator); },
                  [&navigator] { navigator.goToSalesAdminView(&navigator); }};
    // Created without a parent because signedInUser() needs it before the view exists; setParent()
    // below makes the view delete it.
    auto* owner = new QObject;
    auto* view = new SalesView(appContainer().read(salesController), *SalesViewAppNeighbours::signedInUser(owner),
                               NavigatorBackDestinationSource::application(), std::move(routes));
    // Binding has to wait for the view, although its callback was already passed in with the
    // routes.
    back.bind(view);
    owner->setParent(view);
    return view;
}

SalesView::SalesView(ControllerSales& sales, SalesSignedInUser& account, BackDestinationSource& backSource,
                     Routes routes, QWidget* parent)
    : QWidget(parent), m_sales(&sales), m_account(&account), m_routes(std::move(routes)),
      m_posted(this, [this] { rebuild(); })
{
    setObjectName(QStringLiteral("salesView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    setPalette(palette);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Calling an empty std::function throws, so the route is tested first. The toolbar is added
    // before any body and stays at the top, as rebuild() only appends below it.
    m_toolbar = new OrvaneDashboardSubviewToolbar([this] {
        if (m_routes.back)
            m_routes.back();
    }, backSource, nullptr, {}, ThemeHelper::surface, this);
    m_column->addWidget(m_toolbar);
    connect(&sales, &ControllerSales::changed, this, [this] { m_posted.request(); });
    connect(&account, &SalesSignedInUser::changed, this, [this] { m_posted.request(); });
    rebuild();
}

void SalesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    // Set before posting, so a later show event does not start the bootstrap again.
    m_opened = true;
    // Once, after the first frame.
    QPointer<SalesView> self(this);
    GuardedScope::post(this, [self] {
        if (!self || !self->m_sales || !self->m_account)
            return;
        // The user is read when the posted call runs, not when the screen was shown, and is passed
        // on even if it is empty.
        GuardedScope::start(self->m_sales->bootstrapForUser(self->m_account->user()));
    });
}

// Keeps the choice for later rebuilds; until this is called, rebuild() uses the user's default
// period.
void SalesView::selectPeriod(const SalesPeriodSelection& period)
{
    m_selectedPeriod = period;
    rebuild();
}

QString SalesView::errorLine() const
{
    // m_error is set only when the controller had a message at the last rebuild(). qobject_cast
    // gives null for a null pointer, so without an error the result is an empty string.
    const auto* label = qobject_cast<const QLabel*>(m_error);
    return label ? label->text() : QString();
}

void SalesView::rebuild()
{
    if (m_body) {
        m_column->removeWidget(m_body);
        // The body is deleted at once, not later, along with every widget in it. A handler of one
        // of those widgets must therefore post any call that leads here, or it would return into a
        // destroyed object.
        delete m_body;
        m_body = nullptr;
    }
    // These point into the body just deleted. They are reset before the early returns below, so
    // the spinner states leave them null.
    m_overview = nullptr;
    m_referral = nullptr;
    m_shortcuts = nullptr;
    m_error = nullptr;
    const std::optional<UserModel> user = m_account ? m_account->user() : std::nullopt;
    if (!user || !m_sales) {
        m_bodyState = QStringLiteral("no-user");
        m_toolbar->hide();
        m_body = SalesUi::spinner(this);
        m_column->addWidget(m_body, 1);
        return;
    }
    m_toolbar->show();
    ControllerSales& sales = *m_sales;
    // A missing code and one of only spaces both become empty here, and every later test relies on
    // that.
    const QString code = user->salesReferralCode.value_or(QString()).trimmed();
    // The spinner covers the page only when there is no code yet. A user who already has one keeps
    // seeing the content while the bootstrap runs, and a user without one gets the page once it
    // has ended.
    if (sales.isBootstrapping() && code.isEmpty()) {
        m_bodyState = QStringLiteral("bootstrapping");
        m_body = SalesUi::spinner(this);
        m_column->addWidget(m_body, 1);
        return;
    }
    m_bodyState = QStringLiteral("content");
    // The default is not saved in m_selectedPeriod, so it is worked out afresh from the current
    // user on each rebuild.
    const SalesPeriodSelection period = m_selectedPeriod.value_or(SalesMetricsHelper::defaultPeriodSelection(*user));
    QVBoxLayout* column = nullptr;
    m_body = SalesUi::scrollPage(this, maxContentWidth, column);
    QWidget* content = column->parentWidget();
    column->addWidget(SalesUi::pageHeader(QStringLiteral("Earnings"),
                                          QStringLiteral("Commission on token PAYG and AI from your referral portfolio."),
                                          content));
    // An error is added above the panels and does not replace them, so the figures stay readable.
    if (sales.errorMessage()) {
        QLabel* error = kitLabel(*sales.errorMessage(), TypeScale::body, QFont::Medium, SalesThemeRole::down, content,
                                 SalesUi::labelLook);
        error->setObjectName(QStringLiteral("salesErrorLine"));
        error->setWordWrap(true);
        m_error = error;
        column->addWidget(error);
    }

    QPointer<SalesView> self(this);
    const auto openList = [self] {
        if (self)
            GuardedScope::start(self->openReferralsList());
    };
    SalesOverviewInputs in;
    in.periodLabel = SalesMetricsHelper::periodLabel(period);
    in.estimatedEarnings = SalesMetricsHelper::periodTotalCommissionUsd(period, *user);
    in.qualifyingSpend = SalesMetricsHelper::periodPurchaseVolumeUsd(period, *user);
    // This count comes from the user model, so it can be shown before the portfolio members are
    // loaded.
    in.referralsCount = user->salesPortfolioMemberCount;
    in.openReferrals = openList;
    // Amounts and dates are appended in pairs, so the same index in both lists belongs to the same
    // point.
    for (const SalesDailyCommissionPoint& point : SalesMetricsHelper::periodTotalCommissionSeries(period, *user)) {
        in.seriesAmounts.append(point.commissionUsd);
        in.seriesDates.append(point.date);
    }
    in.dailyBreakdown = SalesMetricsHelper::periodHasDailyBreakdown(period, *user);
    in.rateLabel = SalesMetricsHelper::personalCommissionRateLabel(*user);
    const double own = SalesMetricsHelper::periodPersonalCommissionUsd(period, *user);
    // The word override is special to C++ only in certain declarations, so it is a valid variable
    // name here.
    const double override = SalesMetricsHelper::periodTeamOverrideCommissionUsd(period, *user);
    // The override is passed on only if it is positive and the user's own part is below the total.
    // With 30 own and 20 override in a total of 50, teamOverride becomes 20; with 50 own and no
    // override it stays unset.
    if (override > 0 && own < in.estimatedEarnings)
        in.teamOverride = override;
    in.yearScope = period.scope() == SalesPeriodScope::year;
    in.periodFilter = new SalesPeriodFilterWidget(period, *user,
                                                  [self](const SalesPeriodSelection& chosen) {
                                                      if (!self)
                                                          return;
                                                      // Built again on the way out of the filter's handler.
                                                      GuardedScope::post(self, [self, chosen] {
                                                          if (self)
                                                              self->selectPeriod(chosen);
                                                      });
                                                  },
                                                  isAdministrator(user->userRole), true);
    in.commissionDelta = SalesMetricsHelper::periodCommissionDelta(period, *user);
    in.spendDelta = SalesMetricsHelper::periodVolumeDelta(period, *user);
    m_overview = new SalesOverviewPanelWidget(in, content);
    column->addWidget(m_overview);

    const SalesInsightsSnapshot insights = SalesInsightsHelper::snapshotFor(code, period, *user);
    SalesReferralPanelInputs referral;
    referral.code = code;
    referral.expiry = user->salesReferralCodeExpiresAt;
    referral.rotating = sales.isRotatingCode();
    // The callbacks stay empty when their action does not apply: no copy without a code, no rotate
    // during a rotation, and no list without a secondary insight. The copy handler holds the code
    // as it was when this panel was built.
    if (!code.isEmpty())
        referral.copy = [self, code] {
            if (self)
                GuardedScope::start(self->copyCode(code));
        };
    if (!sales.isRotatingCode())
        referral.rotate = [self] {
            if (self)
                GuardedScope::start(self->rotateCode());
        };
    referral.primary = insights.primary;
    referral.secondary = insights.secondary;
    if (insights.secondary)
        referral.openList = openList;
    m_referral = new SalesReferralPanelWidget(referral, content);
    column->addWidget(m_referral);

    QList<SalesNavShortcutItem> shortcuts;
    if (isManager(user->userRole))
        shortcuts.append({QStringLiteral("Sales team & splits"), QStringLiteral("Onboard reps and set commission split"),
                          QStringLiteral("groups"), [self] {
                              if (self && self->m_routes.openTeam)
                                  self->m_routes.openTeam();
                          }});
    // Tested separately from the manager role, so this entry follows the team entry for
    // administrators. If neither test passes, the list is empty and no shortcuts widget is made.
    if (isAdministrator(user->userRole))
        shortcuts.append({QStringLiteral("Sales organization"), QStringLiteral("Managers, teams, and company totals"),
                          QStringLiteral("domain"), [self] {
                              if (self && self->m_routes.openOrganisation)
                                  self->m_routes.openOrganisation();
                          }});
    if (!shortcuts.isEmpty()) {
        m_shortcuts = new SalesNavShortcutsWidget(shortcuts, content);
        column->addWidget(m_shortcuts);
    }
    // The stretch takes up spare height, which keeps the sections together at the top on a tall
    // window.
    column->addStretch(1);
    m_column->addWidget(m_body, 1);
}

QCoro::Task<void> SalesView::rotateCode()
{
    QPointer<SalesView> self(this);
    if (!m_sales)
        co_return;
    auto rotating = m_sales->rotateReferralCode();
    const std::optional<QString> result = co_await rotating;
    if (!self)
        co_return;
    // A returned text is the failure message, and an empty result means success. There is no
    // rebuild() here; a new code appears when one of the changed signals asks for one.
    SalesUi::showSnack(this, result.value_or(QStringLiteral("New referral code issued")));
}

// Nothing is awaited, so the whole body runs during the call. It is still a coroutine, which lets
// GuardedScope::start() take it like the other actions.
QCoro::Task<void> SalesView::copyCode(QString code)
{
    QGuiApplication::clipboard()->setText(code);
    SalesUi::showSnack(this, QStringLiteral("Code copied — send it when someone signs up"));
    co_return;
}

QCoro::Task<void> SalesView::openReferralsList()
{
    QPointer<SalesView> self(this);
    if (!m_sales)
        co_return;
    // Members already loaded are shown straight away, without the progress dialog or another
    // request.
    if (!m_sales->portfolioLoaded()) {
        AppDialogOptions options;
        // Neither a click outside nor Escape closes the spinner; it is closed by the pop() once
        // loading has finished.
        options.barrierDismissible = false;
        options.closeOnEscape = false;
        QPointer<OrvaneModalRoute> progress =
            openAppDialog(this, [](OrvaneModalRoute&) -> QWidget* { return SalesUi::spinner(nullptr); }, options);
        auto loading = m_sales->loadPortfolioMembers();
        co_await loading;
        // Comes before the check of the view, so the spinner is closed even if the screen has
        // gone. The QPointer covers the case where the dialog itself was destroyed first.
        if (progress)
            progress->pop();
        // Both are used below, and either may have been destroyed during the wait.
        if (!self || !m_sales)
            co_return;
    }
    auto showing = showSalesReferralsListDialog(this, m_sales->portfolioMembers());
    co_await showing;
}
