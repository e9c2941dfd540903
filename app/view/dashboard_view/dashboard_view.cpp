/*
 * Builds the dashboard page and keeps it in step with its controllers. The constructor lays out a
 * shell once; from then on a change signal leads to rebuild(), which reads the controllers afresh,
 * picks the body to show and refreshes badges, role buttons, paging rows and cards. Card widgets
 * are made tile by tile on the grid's request through buildTile() and given back through
 * releaseTile(), with m_cards holding the current card for a project uid. Loading starts after the
 * first drawn frame, through showEvent(), bootstrapAfterFrame() and bootstrap(). The neighbours
 * (routes, dialogs, account, badges) may be null and are tested before they are called.
 */
#include "view/dashboard_view/dashboard_view.h"

#include "infra/crash/guarded_scope.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/project_collaboration_controller/controller_project_collaboration.h"
#include "services/project/project_last_opened_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/text_style_warmup.h"
#include "infra/window/next_frame.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/billing/account_billing_chip_widget.h"
#include "widgets/common/ide/orvane_logo_placeholder.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/dashboard_view/dashboard_grid_widget.h"
#include "widgets/common/toolbar/orvane_desktop_title_bar_drag_region.h"
#include "widgets/dashboard_view/dashboard_profile_menu_widget.h"
#include "widgets/dashboard_view/project_card_widget.h"
#include "widgets/support/dashboard_feedback_fab_widget.h"
#include "widgets/support/support_unread_toolbar_badge.h"
#include "widgets/common/orvane_scroll_configuration.h"
#include "widgets/common/toolbar/orvane_windows_toolbar_window_controls.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by buildTopBar() and prepare(), so that the logo is prepared at the very size the top bar
// shows. Changing the size in one place alone would prepare a logo the page does not use.
constexpr double brandLogoSize = 34;

constexpr LabelLook dashboardLabelLook{.font = LabelLook::Font::label, .format = Qt::AutoText};

// A thin busy bar. It has the signature centred() expects of its `make`, so it can be passed there
// by name.
QWidget* spinner(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    // An empty range, with minimum and maximum both 0, puts QProgressBar into its busy state: it
    // moves without showing a share done.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 4);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                           .arg(ThemeHelper::panel.css(), ThemeHelper::primary.css()));
    return bar;
}

// A row with the child `make` makes in it at its middle. The child is made in
// the row: made elsewhere and moved in, it would be styled again for its new
// parent.
template <typename Make>
QWidget* centred(QWidget* parent, Make make)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 12, 0, 12);
    // Equal stretches on both sides take up the spare width, so the child stays in the middle when
    // the row is resized.
    layout->addStretch(1);
    layout->addWidget(make(box));
    layout->addStretch(1);
    return box;
}

// A small dot at a button's top right corner.
QWidget* dotOn(QToolButton* button)
{
    auto* dot = new QWidget(button);
    dot->setFixedSize(7, 7);
    // Clicks on the dot go through to the button under it; without this its corner would not
    // react.
    dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(ThemeHelper::primary.css()));
    // Placed once, not by a layout, so the button must already have its final size.
    // addToolbarButton() fixes it at 34 wide: the dot starts at x = 34 - 11 = 23, ends at 30 and
    // leaves 4 pixels to the right, as many as above it.
    dot->move(button->width() - 11, 4);
    dot->hide();
    return dot;
}

} // namespace

// The order of the tests is the priority: a ban wins over everything else. The loading page needs
// an empty list, so a reload with projects on screen leaves them there. A search still running
// over an empty list gives the projects body, where rebuild() shows the paging spinner; "no
// results" waits until the search has ended. An account without projects and without a search also
// gets the projects body, which holds the create tile.
DashboardView::Body DashboardView::chooseBody(bool banned, bool isLoading, bool listEmpty, bool searchActive,
                                              bool isSearching)
{
    if (banned)
        return Body::banned;
    if (isLoading && listEmpty)
        return Body::loading;
    if (searchActive && listEmpty && !isLoading && !isSearching)
        return Body::noResults;
    return Body::projects;
}

bool DashboardView::showsUsersButton(UserRole role)
{
    return role == UserRole::admin || role == UserRole::superAdmin;
}

// Wider than showsUsersButton(): admins and super admins see both buttons, the sales roles just
// this one.
bool DashboardView::showsSalesButton(UserRole role)
{
    return role == UserRole::sales || role == UserRole::salesManager || role == UserRole::admin ||
           role == UserRole::superAdmin;
}

bool DashboardView::canLoadExistingProject(UserRole role)
{
    return userRoleCanLoadExistingProject(role);
}

bool DashboardView::canChooseLocalProjectDelete(UserRole role)
{
    return userRoleCanChooseLocalProjectDelete(role);
}

// Gives "Create your first project" for 0 or a negative count, "1 project" for 1 and "5 projects"
// for 5, the last two followed by the "recently updated" part.
QString DashboardView::heroSubtitle(int projectCount)
{
    if (projectCount < 1)
        return QStringLiteral("Create your first project");
    const QString count = projectCount == 1 ? QStringLiteral("1 project") : QStringLiteral("%1 projects").arg(projectCount);
    return count + QString::fromUtf8(" \u00B7 recently updated");
}

// Decides whether a scroll position should fetch the next page. A maximum of 0 means that the list
// fits its viewport and there is nothing to scroll; the button made in showPaging() is then the
// way to more projects. Otherwise the position must be within pagingThreshold of the end, no load
// may be running and the controller must have more to give.
bool DashboardView::shouldLoadMore(int maximumScroll, int position, bool isLoading, bool isLoadingMore, bool hasMore)
{
    if (maximumScroll <= 0)
        return false;
    if (position < maximumScroll - pagingThreshold)
        return false;
    if (isLoading || isLoadingMore)
        return false;
    return hasMore;
}

DashboardView* DashboardView::create()
{
    // What the start-up has not set up yet of the page's styles, the page
    // sets up as it lays them out; the rest it may not show at all.
    TextStyleWarmup::endSignedInHome();
    auto* view = new DashboardView(appContainer().read(dashboardController), applicationDashboardViewNeighbours());
    // Reads the account anew at each call, so the handler below compares the user of that moment.
    // Nobody signed in gives an empty uid.
    const auto uidNow = [] {
        const auto& user = appContainer().read(controllerAccount).userModel();
        return user ? user->uid() : QString();
    };
    // Shared because the handler keeps its captures constant between signals: through the pointer
    // it can still store the new uid. Signing out counts as a change too, since the uid becomes
    // empty.
    auto lastUid = std::make_shared<QString>(uidNow());
    // The invitation badge follows the collaboration controller.
    QObject::connect(&appContainer().read(projectCollaborationController), &ControllerProjectCollaboration::changed, view,
                     [view] { view->rebuild(); });
    QObject::connect(&appContainer().read(controllerAccount), &ControllerAccount::changed, view, [view, uidNow, lastUid] {
        view->rebuild();
        // Another signed-in user: the profile gate runs again after the next frame.
        const QString uid = uidNow();
        if (uid == *lastUid)
            return;
        *lastUid = uid;
        // The posted call runs later, when the view may be gone, so it holds a guarded pointer and
        // tests it before touching the neighbours.
        QPointer<DashboardView> alive(view);
        GuardedScope::post(view, [alive] {
            if (alive && alive->m_neighbours.account)
                alive->m_neighbours.account->needsProfileSetup();
        });
    });
    return view;
}

// Builds the nested stacks: m_stack switches between the content and the banned page, m_bodyStack
// inside the content between projects, loading and no results. Pages and rows that may not be
// needed are left to rebuild() and its helpers.
DashboardView::DashboardView(ControllerDashboard& controller, DashboardViewNeighbours neighbours, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_neighbours(std::move(neighbours))
{
    setObjectName(QStringLiteral("DashboardView"));
    // The page paints every pixel of itself (paintEvent): what lies under it
    // in the window is not painted first only to be covered.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_stack = new QStackedWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    // Into the stack while it is empty: the stack shows its first page when
    // it gets it, which with the page built would lay it out and polish it
    // at a size it never has, before the view lays it out at its own.
    m_content = new QWidget(m_stack);
    m_stack->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(18);
    // The window buttons sit at the far right, outside the page margin.
    auto* topRow = new QHBoxLayout;
    topRow->setContentsMargins(28, 0, 0, 0);
    topRow->setSpacing(0);
    topRow->addWidget(buildTopBar(), 1);
    topRow->addSpacing(28);
    m_windowControls = new OrvaneWindowsToolbarWindowControls(0, m_content);
    topRow->addWidget(m_windowControls, 0, Qt::AlignTop);
    column->addLayout(topRow);

    // The projects; the loading and no-results pages are built when first
    // shown (bodyPage). Into the stack while empty, as the content above.
    m_bodyStack = new QStackedWidget(m_content);
    auto* projects = new QWidget(m_bodyStack);
    m_projectsPage = projects;
    m_bodyStack->addWidget(projects);
    auto* projectsColumn = new QVBoxLayout(projects);
    projectsColumn->setContentsMargins(0, 0, 0, 0);
    projectsColumn->setSpacing(14);
    auto* hero = new QWidget(projects);
    auto* heroColumn = new QVBoxLayout(hero);
    heroColumn->setContentsMargins(0, 0, 0, 0);
    heroColumn->setSpacing(2);
    heroColumn->addWidget(kitLabel(QStringLiteral("Projects"), 26, 700, ThemeHelper::text, hero, dashboardLabelLook));
    m_heroSubtitle = kitLabel(QString(), 13, 400, ThemeHelper::textSecondary, hero, dashboardLabelLook);
    heroColumn->addWidget(m_heroSubtitle);
    projectsColumn->addWidget(hero);
    m_scroll = new QScrollArea(projects);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid places its own scroll bar; the kit adds only the edge fades.
    OrvaneScrollConfiguration::setBehavior(m_scroll, OrvaneLocalScrollbarScrollBehavior(true));
    // Into the scroll area while empty, as the pages above: set with its
    // content it would be laid out for the scroll bars at once.
    auto* scrolled = new QWidget;
    m_scroll->setWidget(scrolled);
    auto* scrolledColumn = new QVBoxLayout(scrolled);
    scrolledColumn->setContentsMargins(0, 0, 6, 24);
    m_grid = new DashboardGridWidget(scrolled);
    scrolledColumn->addWidget(m_grid);
    // The load-more row and the paging spinner come after the grid when first
    // shown (showPaging).
    m_scrolledColumn = scrolledColumn;
    // Takes the height left below the grid, so a short list stays at the top. Later rows must go
    // in before this stretch, which is why showPaging() inserts them by the grid's index rather
    // than appending.
    scrolledColumn->addStretch(1);
    // The page's background shows through the scroll area and what it holds.
    // Said here, not in a style sheet, which would take every widget of the
    // grid through the style sheet engine.
    scrolled->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Lets eventFilter() see the viewport's own resizes. m_scroll is already set here, as the
    // filter reads it.
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updateVisibleArea();
        onScroll();
    });
    // The range changes without a scroll when tiles are added or the window is resized. Checking
    // again here means that if a new page of projects still leaves the position near the end, the
    // next one is fetched without waiting for the user to scroll.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        updateVisibleArea();
        onScroll();
    });
    projectsColumn->addWidget(m_scroll, 1);
    auto* bodyRow = new QHBoxLayout;
    bodyRow->setContentsMargins(28, 0, 28, 0);
    bodyRow->addWidget(m_bodyStack);
    column->addLayout(bodyRow, 1);

    // A child of the view itself, outside the layouts, so that it floats over the page;
    // resizeEvent() gives it its place.
    m_fab = new DashboardFeedbackFabWidget(
        [this] {
            if (m_neighbours.routes)
                m_neighbours.routes->openFeedback();
        },
        this);
    m_fab->raise();

    connect(&m_controller, &ControllerDashboard::changed, this, [this] { rebuild(); });
    // Must come last: rebuild() uses the stacks, the rail buttons, the grid and the feedback
    // button without testing most of them.
    rebuild();
}

// The queued call holds its own shared pointer, which keeps the badges alive until they are
// stopped, and has no context object because this view will no longer exist.
DashboardView::~DashboardView()
{
    // Queued after the disposal: the search timers and the badge listener stop.
    if (std::shared_ptr<DashboardBadges> badges = m_neighbours.badges)
        GuardedScope::post(nullptr, [badges] { badges->stop(); });
}

// Returns the page for a body, building the loading or no-results page at first use and keeping it
// for the next time. A body other than projects or loading ends up with the no-results page, so
// rebuild() deals with the banned one before it calls this.
QWidget* DashboardView::bodyPage(Body body)
{
    if (body == Body::projects)
        return m_projectsPage;
    QPointer<QWidget>& page = body == Body::loading ? m_loadingPage : m_noResultsPage;
    if (page)
        return page;
    if (body == Body::loading) {
        page = centred(m_bodyStack, spinner);
    } else {
        page = new QWidget(m_bodyStack);
        auto* emptyColumn = new QVBoxLayout(page);
        emptyColumn->addStretch(1);
        auto* icon = new QLabel(page);
        icon->setPixmap(MaterialIcons::icon(QStringLiteral("search_off"), 40, ThemeHelper::textMuted).pixmap(40, 40));
        icon->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(icon);
        auto* noMatch = kitLabel(QStringLiteral("No matching projects"), 16, 600, ThemeHelper::text, page,
                                 dashboardLabelLook);
        noMatch->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(noMatch);
        auto* tryOther = kitLabel(QStringLiteral("Try a different search term"), 13, 400, ThemeHelper::textMuted, page,
                                  dashboardLabelLook);
        tryOther->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(tryOther);
        // Twice the stretch above the icon, so the message sits at a third of the spare height
        // rather than in the middle.
        emptyColumn->addStretch(2);
    }
    m_bodyStack->addWidget(page);
    return page;
}

// Fills the members rebuild() later works on: the rail, its notification and support buttons, the
// support dot and the profile menu. The order of the addWidget calls is the order on screen from
// left to right.
QWidget* DashboardView::buildTopBar()
{
    auto* bar = new QWidget(m_content);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The brand mark and the empty area after it move the window when dragged.
    auto* brandMark = new QWidget;
    auto* brandRow = new QHBoxLayout(brandMark);
    brandRow->setContentsMargins(0, 0, 0, 0);
    brandRow->setSpacing(12);
    brandRow->addWidget(new OrvaneLogoPlaceholder(brandLogoSize, 8.0, OrvaneLogoPlaceholder::defaultAsset, brandMark));
    auto* brand = new QWidget(brandMark);
    auto* brandColumn = new QVBoxLayout(brand);
    brandColumn->setContentsMargins(0, 0, 0, 0);
    brandColumn->setSpacing(0);
    brandColumn->addWidget(kitLabel(QStringLiteral("Orvane"), 15, 700, ThemeHelper::text, brand, dashboardLabelLook));
    brandColumn->addWidget(kitLabel(QStringLiteral("Rezidez"), 11, 500, ThemeHelper::textMuted, brand,
                                    dashboardLabelLook));
    brandRow->addWidget(brand);
    row->addWidget(new OrvaneDesktopTitleBarDragRegion(brandMark, false, bar));
    row->addWidget(new OrvaneDesktopTitleBarDragRegion(new QWidget, true, bar), 1);

    OrvaneSearchTextField::Options options;
    options.hintText = QString::fromUtf8("Search projects\u2026");
    options.width = 260;
    // Typing goes straight to the controller; the list, the body and the spinner follow when its
    // change signal brings about a rebuild().
    options.onChanged = [this](const QString& text) { m_controller.setSearchQuery(text); };
    m_search = new OrvaneSearchTextField(options, bar);
    row->addWidget(m_search);
    if (!viewer().uid.isEmpty())
        row->addWidget(new AccountBillingChipWidget(
            [this] {
                if (m_neighbours.routes)
                    m_neighbours.routes->openWallet();
            },
            bar));

    m_rail = new QFrame(bar);
    m_rail->setObjectName(QStringLiteral("DashboardToolbarRail"));
    m_rail->setStyleSheet(QStringLiteral("#DashboardToolbarRail { border: 1px solid %1; border-radius: 10px; }")
                              .arg(ThemeHelper::outline.css()));
    auto* railRow = new QHBoxLayout(m_rail);
    railRow->setContentsMargins(4, 2, 4, 2);
    railRow->setSpacing(2);
    m_notificationsButton = addToolbarButton(m_rail, QStringLiteral("Notifications"), QStringLiteral("notifications_none"),
                                             [this] { if (m_neighbours.dialogs) m_neighbours.dialogs->showInvitations(); });
    // The invitation dot, and the Users and Sales buttons that only some roles
    // see, are made when first shown (rebuild).
    m_supportButton = addToolbarButton(m_rail, QStringLiteral("Support"), QStringLiteral("support_agent"),
                                       [this] { if (m_neighbours.routes) m_neighbours.routes->openSupport(); });
    m_supportDot = new SupportUnreadToolbarBadge(m_supportButton);
    addToolbarButton(m_rail, QStringLiteral("Settings"), QStringLiteral("settings"),
                     [this] { if (m_neighbours.dialogs) m_neighbours.dialogs->openSettings(std::nullopt); });
    row->addWidget(m_rail);
    m_profileMenu = new DashboardProfileMenuWidget(m_neighbours.profileMenu, bar);
    row->addWidget(m_profileMenu);
    return bar;
}

// Makes a rail button and puts it at `index` in the rail; a negative index appends. The rail's
// layout must be a box layout, since it is cast to one without a check. The size is fixed here,
// before the button is returned, which dotOn() relies on.
QToolButton* DashboardView::addToolbarButton(QWidget* rail, const QString& tooltip, const QString& icon,
                                             std::function<void()> action, int index)
{
    auto* button = new QToolButton(rail);
    button->setObjectName(QStringLiteral("DashboardToolbarIconButton"));
    button->setToolTip(tooltip);
    button->setProperty("iconName", icon);
    button->setIcon(MaterialIcons::icon(icon, 20, ThemeHelper::textSecondary));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(34, 34);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 8px; }"
                                         "QToolButton:hover { background: %1; }")
                              .arg(ThemeHelper::hoverFill.css()));
    connect(button, &QToolButton::clicked, this, [action] { action(); });
    static_cast<QBoxLayout*>(rail->layout())->insertWidget(index, button);
    return button;
}

// Finds a button by its tooltip text. It tests isHidden() and not isVisible(): a button that was
// not hidden itself is found even while the window is not on screen, whereas a Users or Sales
// button hidden for the role is passed over.
QWidget* DashboardView::toolbarButton(const QString& tooltip) const
{
    for (QToolButton* button : m_rail->findChildren<QToolButton*>())
        if (button->toolTip() == tooltip && !button->isHidden())
            return button;
    return nullptr;
}

// Covers just the tiles the grid reports as built, so this list can be shorter than the list of
// projects. The cast leaves out tiles that are not project cards, such as the create tile.
QList<ProjectCardWidget*> DashboardView::cards() const
{
    QList<ProjectCardWidget*> cards;
    for (QWidget* tile : m_grid->builtTiles())
        if (auto* card = qobject_cast<ProjectCardWidget*>(tile))
            cards.append(card);
    return cards;
}

// The cards are rebuilt because the flag is part of their canOpen input: while a project opens,
// buildTile() makes cards that cannot be opened, and afterwards ones that can, with the last
// opened time read anew.
void DashboardView::setOpeningProject(bool opening)
{
    m_isOpeningProject = opening;
    rebuildCards();
}

// Opens one project at a time. Two quick clicks may queue two calls: the first sets the flag, the
// second finds it set and returns.
void DashboardView::openProject(const ProjectModel& project)
{
    if (m_isOpeningProject || !m_neighbours.routes)
        return;
    setOpeningProject(true);
    // The lambda captures nothing and takes what it needs as parameters, which a coroutine copies
    // into its own frame. They therefore stay valid across the co_await, after this method has
    // returned and even if the view is destroyed meanwhile.
    const auto body = [](QPointer<DashboardView> self,
                         std::shared_ptr<DashboardRoutes> routes,
                         ProjectModel opened) -> QCoro::Task<void> {
        // The mark is cleared on every way out, also when an error passes.
        struct Clear {
            QPointer<DashboardView> view;
            ~Clear()
            {
                if (view)
                    view->setOpeningProject(false);
            }
        } clear{self};
        auto opening = routes->openProject(QPointer<QObject>(self.data()), opened);
        co_await opening;
    };
    GuardedScope::start(body(QPointer<DashboardView>(this), m_neighbours.routes, project));
}

// A view may be shown many times. m_bootstrapWaiting stops a second show from starting another
// wait while the first is pending, and m_didBootstrap ends the matter once the bootstrap went
// through.
void DashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_didBootstrap || m_bootstrapWaiting)
        return;
    m_bootstrapWaiting = true;
    GuardedScope::start(bootstrapAfterFrame());
}

QCoro::Task<void> DashboardView::bootstrapAfterFrame()
{
    // The first frame shows what the controllers hold now (the list the
    // start-up loaded); the load and the badge listeners come after it.
    QPointer<DashboardView> self(this);
    auto drawn = NextFrame::after(this);
    co_await drawn;
    // The view may have been destroyed during the wait; no member may be touched before this test.
    if (!self)
        co_return;
    // Cleared before bootstrap(), which may turn back at the profile gate. The next show can then
    // try again.
    m_bootstrapWaiting = false;
    bootstrap();
}

// Starts the first load and the badge listeners, once for the view. The profile gate comes before
// m_didBootstrap is set, so a user who still has to set up a profile does not use up the one run.
void DashboardView::bootstrap()
{
    if (m_neighbours.account && m_neighbours.account->needsProfileSetup())
        return;
    if (m_didBootstrap)
        return;
    m_didBootstrap = true;
    GuardedScope::start(m_controller.loadProjects());
    if (m_neighbours.badges)
        m_neighbours.badges->start();
}

// Keeps the feedback button 24 pixels from the right and bottom edges. In a view of 1000 by 700, a
// button of 56 by 56 goes to x = 1000 - 56 - 24 = 920 and y = 620.
void DashboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize hint = m_fab->sizeHint();
    m_fab->setGeometry(width() - hint.width() - 24, height() - hint.height() - 24, hint.width(), hint.height());
    m_fab->raise();
    updateVisibleArea();
}

// Without an account neighbour a default Viewer stands in, so callers need no null test. Its empty
// uid makes buildTile() treat the user as a mere viewer of the project.
DashboardView::Viewer DashboardView::viewer() const
{
    return m_neighbours.account ? m_neighbours.account->viewer() : Viewer{};
}

// Brings the whole page up to date from the controllers and neighbours. It runs at every change
// signal, so widgets are made once and then shown, hidden or updated, and repeated calls with the
// same state add nothing.
void DashboardView::rebuild()
{
    if (m_profileMenu)
        m_profileMenu->refresh();
    const Viewer viewer = this->viewer();
    m_body = chooseBody(viewer.isBanned, m_controller.isLoading(), m_controller.projectModels().isEmpty(),
                        m_controller.isSearchActive(), m_controller.isSearching());
    if (m_body == Body::banned) {
        if (!m_bannedPage && m_neighbours.account) {
            m_bannedPage = m_neighbours.account->makeBannedPage();
            m_stack->addWidget(m_bannedPage);
        }
        if (m_bannedPage)
            m_stack->setCurrentWidget(m_bannedPage);
        m_fab->hide();
        // The rest is skipped for a banned user: rail, paging rows and cards keep their last state
        // behind the banned page and are brought up to date by the first rebuild after the ban
        // ends.
        return;
    }
    m_stack->setCurrentWidget(m_content);
    m_fab->setVisible(!m_controller.feedbackFabDismissed());
    m_bodyStack->setCurrentWidget(bodyPage(m_body));
    // In the rail's order: Notifications, Users, Sales, Support, Settings.
    const auto railIndexOf = [this](QWidget* button) { return m_rail->layout()->indexOf(button); };
    // The index is looked up at the moment of insertion, since it depends on what the rail holds.
    // From Notifications 0, Support 1, Settings 2, Users goes in at 0 + 1 = 1 and moves Support to
    // 2; Sales then goes in at Support's index 2, between the two. Without Users it goes in at 1.
    if (showsUsersButton(viewer.role) && !m_usersButton)
        m_usersButton = addToolbarButton(m_rail, QStringLiteral("Users"), QStringLiteral("people_outline"),
                                         [this] { if (m_neighbours.routes) m_neighbours.routes->openUsers(); },
                                         railIndexOf(m_notificationsButton) + 1);
    if (showsSalesButton(viewer.role) && !m_salesButton)
        m_salesButton = addToolbarButton(m_rail, QStringLiteral("Sales"), QStringLiteral("business_center"),
                                         [this] { if (m_neighbours.routes) m_neighbours.routes->openSales(); },
                                         railIndexOf(m_supportButton));
    // A role can change while the page lives. The button is hidden rather than removed, so it
    // keeps its place in the rail should the role return.
    if (m_usersButton)
        m_usersButton->setVisible(showsUsersButton(viewer.role));
    if (m_salesButton)
        m_salesButton->setVisible(showsSalesButton(viewer.role));
    const bool invitation = m_neighbours.badges && m_neighbours.badges->hasPendingInvitation();
    const bool unread = m_neighbours.badges && m_neighbours.badges->hasSupportUnread();
    if (invitation && !m_invitationDot)
        m_invitationDot = dotOn(m_notificationsButton);
    if (m_invitationDot)
        m_invitationDot->setVisible(invitation);
    m_supportDot->setVisible(unread);
    // Drawn again only when their colour changes: the rail made them unlit.
    if (invitation != m_notificationsLit) {
        m_notificationsLit = invitation;
        m_notificationsButton->setIcon(MaterialIcons::icon(QStringLiteral("notifications_none"), 20,
                                                           invitation ? ThemeHelper::primary : ThemeHelper::textSecondary));
    }
    if (unread != m_supportLit) {
        m_supportLit = unread;
        m_supportButton->setIcon(MaterialIcons::icon(QStringLiteral("support_agent"), 20,
                                                     unread ? ThemeHelper::primary : ThemeHelper::textSecondary));
    }
    m_heroSubtitle->setText(heroSubtitle(m_controller.totalProjectCount()));
    // The two arguments exclude each other: the button is offered just when nothing is being
    // searched or fetched and more projects exist. During a load the spinner takes its place.
    showPaging(m_controller.isSearching() || m_controller.isLoadingMore(),
               !m_controller.isSearching() && !m_controller.isLoadingMore() && m_controller.hasMoreProjects());
    rebuildCards();
}

// Makes the rows at first need and then switches their visibility. The order on screen is grid,
// button, spinner, whichever is made first: a spinner alone goes to index 1, after the grid at 0,
// and a button made later also goes in at 1 and moves the spinner to 2.
void DashboardView::showPaging(bool spinning, bool offersMore)
{
    QWidget* scrolled = m_grid->parentWidget();
    if (offersMore && !m_loadMoreRow) {
        m_loadMoreRow = centred(scrolled, [this](QWidget* row) {
            m_loadMore = new QPushButton(QStringLiteral("Load more projects"), row);
            m_loadMore->setObjectName(QStringLiteral("DashboardLoadMore"));
            m_loadMore->setCursor(Qt::PointingHandCursor);
            m_loadMore->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                                     " font-weight: 600; padding: 8px; }")
                                          .arg(ThemeHelper::primary.css()));
            connect(m_loadMore, &QPushButton::clicked, this,
                    [this] { GuardedScope::start(m_controller.loadMoreProjects()); });
            return m_loadMore;
        });
        m_scrolledColumn->insertWidget(m_scrolledColumn->indexOf(m_grid) + 1, m_loadMoreRow);
    }
    if (spinning && !m_pagingSpinner) {
        m_pagingSpinner = centred(scrolled, spinner);
        QWidget* before = m_loadMoreRow ? m_loadMoreRow : static_cast<QWidget*>(m_grid);
        m_scrolledColumn->insertWidget(m_scrolledColumn->indexOf(before) + 1, m_pagingSpinner);
    }
    if (m_loadMoreRow)
        m_loadMoreRow->setVisible(offersMore);
    if (m_pagingSpinner)
        m_pagingSpinner->setVisible(spinning);
}

// Takes a copy of the controller's list and gives the grid one tile more than there are projects,
// for the create tile: 12 projects make 13 tiles. buildTile() reads that copy, so its indexes fit
// the count given here even if the controller's list has changed since.
void DashboardView::rebuildCards()
{
    m_tileProjects = m_controller.projectModels();
    m_grid->setTiles(
        int(m_tileProjects.size()) + 1, [this](int index) { return buildTile(index); },
        [this](QWidget* tile) { releaseTile(tile); });
}

// Makes or reuses the tile at `index`. Tile 0 is the create tile, tile n shows project n - 1; an
// index past the last project gives null. What the viewer may do is expressed through the card's
// inputs: a callback that is left empty is an action not offered.
QWidget* DashboardView::buildTile(int index)
{
    if (index == 0) {
        if (!m_createTile)
            m_createTile = new DashboardCreateProjectCardWidget([this] {
                if (!m_isOpeningProject && m_neighbours.routes)
                    m_neighbours.routes->openCreateProject();
            });
        return m_createTile;
    }
    if (index - 1 >= m_tileProjects.size())
        return nullptr;
    const ProjectModel& project = m_tileProjects.at(index - 1);
    const Viewer viewer = this->viewer();
    ProjectCardWidget::Inputs inputs;
    inputs.project = project;
    inputs.viewerUid = viewer.uid;
    inputs.localStore = m_neighbours.localStore;
    inputs.canOpen = !m_isOpeningProject &&
                     projectRoleCanOpenProjectEditor(canLoadExistingProject(viewer.role), viewer.uid, project);
    inputs.lastOpenedAt = viewer.uid.isEmpty() || !m_neighbours.localStore
                              ? std::nullopt
                              : ProjectLastOpenedHelper::lastOpenedAt(*m_neighbours.localStore, viewer.uid, project.uid);
    // A viewer without a uid counts as having view rights, so such a card gets neither rename nor
    // delete.
    const ProjectRole role = viewer.uid.isEmpty() ? ProjectRole::view : project.roleForMember(viewer.uid);
    if (role == ProjectRole::edit || role == ProjectRole::owner) {
        const QString id = project.uid;
        // The callback may outlive the controller, so it holds a guarded pointer and answers false
        // once the controller is gone.
        QPointer<ControllerDashboard> controller(&m_controller);
        inputs.onRename = [controller, id](QString name) -> QCoro::Task<bool> {
            if (!controller)
                co_return false;
            auto renaming = controller->renameProject(name, id);
            co_return co_await renaming;
        };
    }
    // Deleting takes both kinds of role: owner of this project and a user role that may delete
    // projects. Renaming above asks for the project role alone.
    if (role == ProjectRole::owner && userRoleCanDeleteProject(viewer.role) && m_neighbours.dialogs) {
        const QString id = project.uid;
        std::shared_ptr<DashboardDialogs> dialogs = m_neighbours.dialogs;
        inputs.onDelete = [dialogs, id](bool deleteFirebase, bool deleteLocal) {
            return dialogs->deleteProject(id, deleteFirebase, deleteLocal);
        };
    }
    inputs.canChooseLocalDelete = canChooseLocalProjectDelete(viewer.role);
    // A card keeps its hover and rename state while its project is unchanged;
    // an opening since it was built changes the time it shows.
    QPointer<ProjectCardWidget> card = m_cards.value(project.uid);
    // Callbacks cannot be compared, so the test is whether each is present in both. If a viewer
    // becomes an editor of the project, onRename appears and the card is replaced although the
    // project's data may be equal.
    if (card && card->inputs().project == project && card->inputs().canOpen == inputs.canOpen &&
        card->inputs().lastOpenedAt == inputs.lastOpenedAt &&
        bool(card->inputs().onRename) == bool(inputs.onRename) && bool(card->inputs().onDelete) == bool(inputs.onDelete))
        return card;
    card = new ProjectCardWidget(std::move(inputs));
    // Queued: opening rebuilds the cards, this one included.
    connect(card, &ProjectCardWidget::openRequested, this, [this, project] {
        GuardedScope::post(this, [this, project] { openProject(project); });
    });
    connect(card, &ProjectCardWidget::teamAccessRequested, this, [this, project] {
        if (m_neighbours.dialogs)
            m_neighbours.dialogs->openSettings(project);
    });
    // Replaces an earlier card of the same project in the map. The earlier widget is not deleted
    // here: that is left to releaseTile(), when the grid gives it back.
    m_cards.insert(project.uid, card);
    return card;
}

// Takes back a tile the grid no longer uses. The create tile is just hidden and kept for the next
// buildTile(0).
void DashboardView::releaseTile(QWidget* tile)
{
    tile->hide();
    if (tile == m_createTile)
        return;
    if (auto* card = qobject_cast<ProjectCardWidget*>(tile)) {
        const auto it = m_cards.constFind(card->inputs().project.uid);
        // The map may already hold a newer card for the same project, put there by buildTile()
        // before the old one came back. Erasing by uid alone would drop that newer card, and the
        // next rebuild would make it again and lose its hover and rename state.
        if (it != m_cards.cend() && it.value() == card)
            m_cards.erase(it);
    }
    // Deferred, because the release may come about through a signal of this very card.
    tile->deleteLater();
}

// Work done ahead of the page, to be called before create(), which ends the text style warm-up
// that is set here.
void DashboardView::prepare()
{
    OrvaneLogoPlaceholder::prepare(brandLogoSize);
    MaterialIcons::prepare();
    TextStyleWarmup::setSignedInHome(&DashboardView::firstFrameTextStyles);
}

// Pixel size and weight of the texts of the first frame. The pairs have to follow the labels: 26
// and 700 is the "Projects" heading, 15 and 700 the brand name, 11 and 500 the line under it, 13
// and 400 the subtitle. A label changed without its pair here is set up during layout instead.
QList<QFont> DashboardView::firstFrameTextStyles()
{
    const auto style = [](int pixelSize, int weight) {
        // Starts from the application's font, so that the family is the one widgets get by
        // default.
        QFont font = QGuiApplication::font();
        font.setPixelSize(pixelSize);
        font.setWeight(QFont::Weight(weight));
        return font;
    };
    // Those of every first frame first, the project cards' two last: a page
    // without projects shows neither, and the set-up ahead ends when the
    // page is built (TextStyleWarmup::endSignedInHome).
    return {style(15, 700), style(11, 500), style(13, 400), style(12, 600), style(13, 700),
            style(26, 700), style(14, 600), style(14, 400), style(11, 400), style(11, 600)};
}

// The page's own background. A style sheet on the page would style every
// widget below it through the style sheet engine, a rule match at each
// widget's polish.
void DashboardView::paintEvent(QPaintEvent*)
{
    // The constructor promised opaque painting, so the fill has to cover the whole rectangle; a
    // part left out could show stale pixels.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(ThemeHelper::surface));
}

// A resized viewport shows another part of the grid even when the scroll position stays the same.
// The event is passed on and not consumed, so the scroll area still handles it.
bool DashboardView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        updateVisibleArea();
    return QWidget::eventFilter(watched, event);
}

// Tells the grid which part of it is on screen, in the grid's own coordinates. Scrolled down by
// 400, the viewport's corner maps to y = 400 in the grid, as the grid starts at the top of the
// scrolled widget.
void DashboardView::updateVisibleArea()
{
    const QWidget* viewport = m_scroll->viewport();
    m_grid->setVisibleArea(QRect(m_grid->mapFrom(viewport, QPoint(0, 0)), viewport->size()));
}

// Runs at every scroll step and range change. The loading flags passed to shouldLoadMore() keep
// the steps that follow from asking for another page while one is on its way.
void DashboardView::onScroll()
{
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    if (!shouldLoadMore(bar->maximum(), bar->value(), m_controller.isLoading(), m_controller.isLoadingMore(),
                        m_controller.hasMoreProjects()))
        return;
    GuardedScope::start(m_controller.loadMoreProjects());
}
