/*
 * Builds one scrolling page of month filter, summary, search hits and team rows for the signed-in
 * user, and swaps it for a spinner while there is no user or controller. The constructor creates
 * the fixed frame and empty hosts once; rebuild() then clears the hosts and fills them from the
 * controller, m_finder, m_month and m_busy. Changed signals from the controller and the account
 * reach rebuild() through m_posted, while month choices and finished actions call it directly. The
 * actions are coroutines that hold a QPointer to the view and test it after waiting, because the
 * screen may be closed in the meantime.
 */
#include "view/sales_team_view/sales_team_view.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/navigator_back_action.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/sales_controller/controller_sales.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/sales_theme_roles.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "services/sales/sales_metrics_helper.h"
#include "view/sales_view/sales_view_app_neighbours.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"
#include "widgets/sales_view/sales_filters.h"
#include "widgets/sales_view/sales_signed_in_user.h"
#include "widgets/sales_view/sales_team_panels.h"
#include "widgets/sales_view/sales_ui.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// Makes an empty container whose vertical layout adds no margins or gaps of its own. rebuild()
// adds widgets through layout() without a null check, so a host must have its layout from the
// start.
QWidget* columnHost(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return box;
}

QProgressBar* thinBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("salesReloadBar"));
    // A range of 0 to 0 turns a QProgressBar into a busy indicator, which suits a load with no
    // known length.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(2);
    // The selectors match on the object name set above, so the name and both selectors have to
    // change together.
    bar->setStyleSheet(QStringLiteral("QProgressBar#salesReloadBar { border: none; background: transparent; }"
                                      " QProgressBar#salesReloadBar::chunk { background: %1; }")
                           .arg(SalesThemeRole::accent.css()));
    return bar;
}

} // namespace

SalesTeamView* SalesTeamView::create()
{
    // The view needs the account in its constructor, so the owner object handed to signedInUser()
    // is made before there is a view to parent it. Once the view exists, setParent() ties the
    // owner's lifetime to it.
    auto* owner = new QObject;
    const NavigatorBackAction back;
    auto* view = new SalesTeamView(appContainer().read(salesController), *SalesViewAppNeighbours::signedInUser(owner),
                                   NavigatorBackDestinationSource::application(), back.callback());
    // The back callback goes into the constructor before the view exists, so the action can only
    // be bound to the view afterwards.
    back.bind(view);
    owner->setParent(view);
    return view;
}

// The order matters: rebuild() at the end uses the hosts, the search row, the bar and the team
// panel without null checks, so they must all be created before it runs.
SalesTeamView::SalesTeamView(ControllerSales& sales, SalesSignedInUser& account, BackDestinationSource& backSource,
                             std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), m_sales(&sales), m_account(&account), m_posted(this, [this] { rebuild(); })
{
    setObjectName(QStringLiteral("salesTeamView"));
    // Without auto fill a plain child widget does not paint its palette's Window colour, and the
    // surface colour set below would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    setPalette(palette);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_waiting = SalesUi::spinner(this);
    outer->addWidget(m_waiting, 1);

    m_main = new QWidget(this);
    auto* main = new QVBoxLayout(m_main);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(new OrvaneDashboardSubviewToolbar(std::move(onBack), backSource, nullptr, {}, ThemeHelper::surface,
                                                      m_main));
    QVBoxLayout* column = nullptr;
    // scrollPage() sets column through its reference argument; the widget that owns this layout is
    // the parent for the page's sections.
    main->addWidget(SalesUi::scrollPage(m_main, maxContentWidth, column), 1);
    outer->addWidget(m_main, 1);
    QWidget* content = column->parentWidget();
    column->addWidget(SalesUi::pageHeader(QStringLiteral("Sales team"),
                                          QStringLiteral("Your earnings and each rep’s commissions for the selected month."),
                                          content));
    m_filterHost = columnHost(content);
    column->addWidget(m_filterHost);
    m_summaryHost = columnHost(content);
    column->addWidget(m_summaryHost);
    QLabel* example = kitLabel(QStringLiteral("Example: rep at 3% earns $3 on $100 referred spend; you earn $2 override on that sale."),
                               TypeScale::small, QFont::Normal, ThemeHelper::textSecondary, nullptr,
                               SalesUi::labelLook);
    example->setWordWrap(true);
    column->addWidget(new SalesSectionPanel(
        QStringLiteral("Commission pool"),
        QStringLiteral("Each referred purchase pays up to 5% total. Set each rep’s share; you keep the remainder on "
                       "their sales."),
        example, content));

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(8);
    QPointer<SalesTeamView> self(this);
    // The search row sits outside the cleared hosts and is created only here, so the text being
    // typed survives every rebuild().
    m_search = new SalesEmailSearchRow([self] {
        if (self)
            GuardedScope::start(self->runSearch());
    }, body);
    bodyColumn->addWidget(m_search);
    m_hitsHost = columnHost(body);
    bodyColumn->addWidget(m_hitsHost);
    m_progress = thinBar(body);
    bodyColumn->addWidget(m_progress);
    m_rowsHost = columnHost(body);
    bodyColumn->addWidget(m_rowsHost);
    m_teamPanel = new SalesSectionPanel(QStringLiteral("Team members"), QString(), body, content);
    column->addWidget(m_teamPanel);
    column->addStretch(1);

    // Passing this as the context object makes Qt drop both connections when the view is
    // destroyed, so the lambdas can use m_posted without a guard.
    connect(&sales, &ControllerSales::changed, this, [this] { m_posted.request(); });
    connect(&account, &SalesSignedInUser::changed, this, [this] { m_posted.request(); });
    rebuild();
}

void SalesTeamView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    // Set before the load is posted, so hiding and showing the screen again does not start a
    // second first load.
    m_opened = true;
    QPointer<SalesTeamView> self(this);
    // The posted call runs later, when the view, the controller or the account may be gone, hence
    // the checks inside it. The month is also resolved at that point, so it reflects the user held
    // then.
    GuardedScope::post(this, [self] {
        if (!self || !self->m_sales || !self->m_account || !self->m_account->user())
            return;
        GuardedScope::start(self->m_sales->loadTeamReps(false, self->resolvedMonth()));
    });
}

// A month picked by the user wins, then the default for the signed-in user, then the general
// default. The default is not stored in m_month, so it keeps following the account until a month
// is chosen.
SalesMonthSelection SalesTeamView::resolvedMonth() const
{
    if (m_month)
        return *m_month;
    const std::optional<UserModel> user = m_account ? m_account->user() : std::nullopt;
    return user ? SalesMetricsHelper::defaultMonthSelection(*user) : SalesMetricsHelper::defaultMonth();
}

void SalesTeamView::chooseMonth(const SalesMonthSelection& month)
{
    m_month = month;
    // Rebuilding before the load starts lets the filter show the new month without waiting for the
    // reply.
    rebuild();
    if (m_sales)
        GuardedScope::start(m_sales->loadTeamReps(true, month));
}

bool SalesTeamView::showsPage() const
{
    // isHidden() reports the view's own setVisible() choice. isVisible() would also be false
    // whenever a parent window is not shown yet.
    return !m_main->isHidden();
}

void SalesTeamView::rebuild()
{
    const std::optional<UserModel> user = m_account ? m_account->user() : std::nullopt;
    // The spinner and the page share the outer layout, and these two conditions are exact
    // opposites, so one of them is always showing.
    m_waiting->setVisible(!user || !m_sales);
    m_main->setVisible(user && m_sales);
    if (!user || !m_sales)
        return;
    ControllerSales& sales = *m_sales;
    const SalesMonthSelection month = resolvedMonth();
    QPointer<SalesTeamView> self(this);

    SalesUi::clear(m_filterHost);
    m_filterHost->layout()->addWidget(new SalesMonthFilterWidget(month, *user,
                                                                 [self](const SalesMonthSelection& chosen) {
                                                                     if (!self)
                                                                         return;
                                                                     // chooseMonth() rebuilds and so clears the host
                                                                     // holding this very filter. Posting it lets the
                                                                     // filter's handler return first; the view is tested
                                                                     // again because it may close before the posted call
                                                                     // runs.
                                                                     GuardedScope::post(self, [self, chosen] {
                                                                         if (self)
                                                                             self->chooseMonth(chosen);
                                                                     });
                                                                 },
                                                                 false, m_filterHost));

    SalesUi::clear(m_summaryHost);
    // The pointer is raw and its panel has just been cleared, so it is reset here; summary() then
    // returns null unless both leader and totals are present.
    m_summary = nullptr;
    if (sales.teamLeader() && sales.teamTotals()) {
        const SalesTeamLeaderModel& leader = *sales.teamLeader();
        const SalesTeamTotalsModel& totals = *sales.teamTotals();
        // The six amounts are matched by position: three from the leader, then three team totals.
        // Swapping two of them would still compile.
        m_summary = new SalesTeamSummaryPanel(SalesMetricsHelper::monthLabel(month),
                                              {leader.youEarnUsd, leader.personalCommissionUsd,
                                               leader.overrideCommissionUsd, totals.repsCommissionUsd,
                                               totals.teamVolumeUsd, totals.teamCommissionUsd},
                                              m_summaryHost);
        m_summaryHost->layout()->addWidget(m_summary);
    }

    const qsizetype reps = sales.teamReps().size();
    // With 1 rep this reads "1 rep · you + reps", with 3 it reads "3 reps · you + reps", and with
    // none the search hint takes its place.
    m_teamPanel->setSubtitle(reps > 0 ? QStringLiteral("%1 rep%2 · you + reps").arg(reps).arg(reps == 1 ? QString() : QStringLiteral("s"))
                                      : QStringLiteral("Search by email to grant the sales role"));
    m_search->setSearching(m_finder.searching());

    SalesUi::clear(m_hitsHost);
    for (const SalesUserSearchHit& hit : m_finder.hits()) {
        // The handler keeps its own copy of the uid, since the list of hits can be replaced or
        // cleared before the button is pressed.
        const QString uid = hit.uid;
        const bool already = hit.userRole == QLatin1String("sales");
        m_hitsHost->layout()->addWidget(new SalesSearchHitRow(
            hit, already ? std::optional<QString>(QStringLiteral("Already sales")) : std::nullopt,
            QStringLiteral("Make sales"),
            [self, uid] {
                if (self)
                    GuardedScope::start(self->promote(uid));
            },
            m_hitsHost));
    }

    // The bar marks a reload of a team already held: loading with 2 reps shows the bar, loading
    // with no leader and no reps does not. In both cases the rows below are left out until loading
    // ends.
    m_progress->setVisible(sales.isLoadingTeam() && (sales.teamLeader() || reps > 0));
    SalesUi::clear(m_rowsHost);
    if (!sales.isLoadingTeam()) {
        m_rowsHost->layout()->addWidget(hairlineDivider(m_rowsHost));
        if (const auto& leader = sales.teamLeader()) {
            auto* row = new SalesTeamMemberEarningsRow(leader->displayName,
                                                       leader->email + QStringLiteral(" · Your portfolio (5%)"),
                                                       leader->personalCommissionUsd, leader->personalVolumeUsd,
                                                       QStringLiteral("You"), m_rowsHost);
            // showsManagerRow() finds the row by this name, so the two strings must stay the same.
            row->setObjectName(QStringLiteral("salesManagerRow"));
            m_rowsHost->layout()->addWidget(row);
        }
        for (const SalesRepModel& rep : sales.teamReps()) {
            const QString uid = rep.uid;
            // A uid in m_busy marks the row as having a share change under way; setRepPercent()
            // adds and removes it.
            m_rowsHost->layout()->addWidget(new SalesRepRow(rep, m_busy.contains(uid),
                                                            [self, uid](int percent) {
                                                                if (self)
                                                                    GuardedScope::start(self->setRepPercent(uid, percent));
                                                            },
                                                            m_rowsHost));
        }
    }
}

QCoro::Task<void> SalesTeamView::runSearch()
{
    // The lookup captures its own QPointer to the controller, so it does not reach through the
    // view to find it.
    QPointer<ControllerSales> sales = m_sales;
    auto searching = m_finder.run(m_search->text(), this,
                                  [sales](QString email) { return searchSalesUsers(sales, email); },
                                  [this] { rebuild(); });
    co_await searching;
}

// The uid is taken by value because a coroutine keeps its parameters in its own frame; a reference
// could dangle once the caller has moved on.
QCoro::Task<void> SalesTeamView::promote(QString uid)
{
    if (!m_sales)
        co_return;
    QPointer<SalesTeamView> self(this);
    auto promoting = m_sales->promoteUser(uid);
    const std::optional<QString> result = co_await promoting;
    if (!self)
        co_return;
    // A returned text is the message of a failed promotion. The hits stay listed then, so the user
    // can try again.
    if (result) {
        SalesUi::showSnack(this, *result);
        co_return;
    }
    SalesUi::showSnack(this, QStringLiteral("User promoted to sales"));
    // Hit rows are made only in rebuild(), so clearing the finder alone would leave the old rows
    // on screen.
    m_finder.clearHits();
    rebuild();
}

QCoro::Task<void> SalesTeamView::setRepPercent(QString uid, int percent)
{
    if (!m_sales)
        co_return;
    QPointer<SalesTeamView> self(this);
    // QCoro tasks start running at once, so this part still executes inside the row's own handler.
    // The redraw is therefore requested through m_posted instead of clearing the rows directly.
    m_busy.insert(uid);
    m_posted.request();
    auto changing = m_sales->setRepCommissionPercent(percent, uid);
    const std::optional<QString> result = co_await changing;
    if (!self)
        co_return;
    // Runs for success and failure alike, so the row does not stay busy after an error. The
    // rebuild then shows the share the controller holds.
    m_busy.remove(uid);
    rebuild();
    if (result)
        SalesUi::showSnack(this, *result);
}

QString SalesTeamView::teamSubtitle() const
{
    return m_teamPanel->subtitle();
}

// Reads the widgets under the host, not the controller's list; rebuild() adds no rep rows while
// the team is loading.
QList<SalesRepRow*> SalesTeamView::repRows() const
{
    return m_rowsHost->findChildren<SalesRepRow*>();
}

QList<SalesSearchHitRow*> SalesTeamView::hitRows() const
{
    return m_hitsHost->findChildren<SalesSearchHitRow*>();
}

bool SalesTeamView::showsProgressBar() const
{
    return !m_progress->isHidden();
}

bool SalesTeamView::showsManagerRow() const
{
    return m_rowsHost->findChild<QWidget*>(QStringLiteral("salesManagerRow")) != nullptr;
}
