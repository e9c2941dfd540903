/*
 * Shows the user directory to administrators, a banned page to a banned account and a refusal to
 * everyone else. The constructor builds the fixed frame once, with the toolbar, the search field
 * and empty hosts; rebuild then chooses the visible area and refills the chips and the list from
 * the controller. Changes of the controller or the account go through m_posted, not straight into
 * rebuild. Filters, searches and loads go directly to the controller, while dialogs, the banned
 * page and leaving the screen go through Neighbours. Work that finishes later checks that the view
 * still exists.
 */
#include "view/user_admin_view/user_admin_view.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/user_admin_controller/controller_user_admin.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/sales_theme_roles.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "view/account_banned_view/account_banned_view.h"
#include "view/sales_view/sales_view_app_neighbours.h"
#include "widgets/billing/billing_empty_state_widget.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/option_chip/orvane_option_chip_row.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/sales_view/sales_screen_support.h"
#include "widgets/sales_view/sales_signed_in_user.h"
#include "widgets/sales_view/sales_ui.h"
#include "widgets/user_admin_view/user_admin_dialogs.h"
#include "widgets/user_admin_view/user_admin_user_tile.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

bool administersUsers(const std::optional<UserModel>& user)
{
    // With nobody signed in this is false, so the screen falls to "Not allowed".
    return user && (user->userRole == UserRole::admin || user->userRole == UserRole::superAdmin);
}

QWidget* column(QWidget* parent, int spacing = 0)
{
    // The hosts made here are refilled through their layout(), so the box must keep the layout it
    // gets now.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

// A finished task for the dialog openers below to return when the controller is gone. They are
// plain functions, not coroutines, so they need a task object on that path as well.
QCoro::Task<void> noDialog()
{
    co_return;
}

} // namespace

// The default answer is no: with a Neighbours that does not override this, confirmBan stops before
// it changes anything.
QCoro::Task<bool> UserAdminView::Neighbours::confirm(QWidget*, QString, QString, QString, bool)
{
    co_return false;
}

// By default this and openKey finish without opening anything.
QCoro::Task<void> UserAdminView::Neighbours::openTokens(QWidget*, UserModel)
{
    co_return;
}

QCoro::Task<void> UserAdminView::Neighbours::openKey(QWidget*, UserModel)
{
    co_return;
}

namespace {

// The screen's neighbours in the running application.
class ApplicationUserAdminNeighbours final : public UserAdminView::Neighbours {
public:
    // Kept as a guarded pointer because the neighbours are shared and do not own the controller;
    // the openers below test it on each call.
    explicit ApplicationUserAdminNeighbours(ControllerUserAdmin& controller) : m_controller(&controller) {}

    void back(QWidget* screen) override { appContainer().read(navigatorController).popView(screen); }
    QWidget* bannedPage() override { return AccountBannedView::create(); }
    QCoro::Task<bool> confirm(QWidget* context, QString title, QString message, QString confirmLabel,
                              bool destructive) override
    {
        ConfirmDialogOptions ask;
        ask.title = title;
        ask.message = message;
        ask.confirmLabel = confirmLabel;
        ask.tone = destructive ? OrvaneDialogTone::Destructive : OrvaneDialogTone::Neutral;
        // The task is a local of this coroutine, so it lives until the user has answered.
        auto asking = showOrvaneConfirmDialog(context, ask);
        const bool confirmed = co_await asking;
        co_return confirmed;
    }
    QCoro::Task<void> openTokens(QWidget* context, UserModel user) override
    {
        // The dialog's task is returned as it is, so the caller decides whether to start or await
        // it.
        return m_controller ? showUserAdminTokenDialog(context, *m_controller, std::move(user)) : noDialog();
    }
    QCoro::Task<void> openKey(QWidget* context, UserModel user) override
    {
        return m_controller ? showUserAdminCursorKeyDialog(context, *m_controller, std::move(user)) : noDialog();
    }

private:
    QPointer<ControllerUserAdmin> m_controller;
};

} // namespace

UserAdminView* UserAdminView::create()
{
    ControllerUserAdmin& controller = appContainer().read(userAdminController);
    // The constructor needs the account adapter before there is a view to own it. A temporary
    // owner holds the adapter meanwhile and is then made a child of the view, so that both are
    // deleted with it.
    auto* owner = new QObject;
    auto* view = new UserAdminView(controller, *SalesViewAppNeighbours::signedInUser(owner),
                                   NavigatorBackDestinationSource::application(),
                                   std::make_shared<ApplicationUserAdminNeighbours>(controller));
    owner->setParent(view);
    return view;
}

UserAdminView::UserAdminView(ControllerUserAdmin& controller, SalesSignedInUser& account,
                             BackDestinationSource& backSource, std::shared_ptr<Neighbours> neighbours, QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_account(&account), m_neighbours(std::move(neighbours)),
      m_posted(this, [this] { rebuild(); })
{
    setObjectName(QStringLiteral("userAdminView"));
    // With this on, Qt fills the widget with the palette's Window colour, which is set to the
    // surface colour just below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    setPalette(palette);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_notAllowed = kitLabel(QStringLiteral("Not allowed"), TypeScale::title, QFont::Medium, ThemeHelper::textSecondary,
                            this, SalesUi::labelLook);
    m_notAllowed->setAlignment(Qt::AlignCenter);
    // This label, the banned host and the main area share one layout; rebuild keeps exactly one of
    // the three visible.
    outer->addWidget(m_notAllowed, 1);
    m_bannedHost = column(this);
    outer->addWidget(m_bannedHost, 1);

    m_main = new QWidget(this);
    auto* main = new QVBoxLayout(m_main);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    // Made without a parent because it is handed to the toolbar further down.
    m_reload = SalesUi::outlinedButton(QStringLiteral("Reload"), QStringLiteral("refresh"), nullptr);
    QPointer<UserAdminView> self(this);
    connect(m_reload, &QPushButton::clicked, this, [self] {
        // The button passes true, whereas the load on first opening passes false.
        if (self && self->m_controller)
            GuardedScope::start(self->m_controller->loadUsers(true));
    });
    main->addWidget(new OrvaneDashboardSubviewToolbar([self] {
        if (self)
            self->m_neighbours->back(self);
    }, backSource, nullptr, QList<QWidget*>{static_cast<QWidget*>(m_reload)}, ThemeHelper::surface, m_main));
    // scrollPage sets this pointer to the layout that takes the page's content. It is used right
    // after the call, so it must not come back null.
    QVBoxLayout* page = nullptr;
    main->addWidget(SalesUi::scrollPage(m_main, maxContentWidth, page), 1);
    outer->addWidget(m_main, 1);
    QWidget* content = page->parentWidget();
    page->addWidget(SalesUi::pageHeader(QStringLiteral("Users"),
                                        QStringLiteral("Assign model endpoint keys, adjust token balances, and ban "
                                                       "accounts. A user without an assigned key can save their own "
                                                       "in Settings."),
                                        content, QStringLiteral("people")));

    auto* panel = new SalesCard(content, 12);
    auto* panelColumn = new QVBoxLayout(panel);
    // No side margins here, so that the divider and the rows reach the card's edges. The title
    // line, the search field and the chips each add their own 16.
    panelColumn->setContentsMargins(0, 16, 0, 8);
    panelColumn->setSpacing(12);
    auto* firstLine = new QHBoxLayout;
    firstLine->setContentsMargins(16, 0, 16, 0);
    firstLine->addWidget(kitLabel(QStringLiteral("Directory"), TypeScale::emphasis, QFont::Bold, ThemeHelper::text,
                                  panel, SalesUi::labelLook), 1);
    m_count = kitLabel(QString(), TypeScale::small, QFont::Medium, ThemeHelper::textMuted, panel, SalesUi::labelLook);
    m_count->setObjectName(QStringLiteral("userAdminCount"));
    firstLine->addWidget(m_count);
    panelColumn->addLayout(firstLine);
    OrvaneSearchTextField::Options search;
    search.hintText = QStringLiteral("Search name, email, role, or banned");
    search.onPanel = true;
    // Only passes the text on. The filtering is the controller's work, and rebuild reads the
    // outcome through visibleUsers().
    search.onChanged = [self](const QString& text) {
        if (self && self->m_controller)
            self->m_controller->setQuery(text);
    };
    m_search = new OrvaneSearchTextField(search, panel);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(m_search);
    panelColumn->addLayout(searchRow);
    m_chipsHost = column(panel);
    m_chipsHost->layout()->setContentsMargins(16, 0, 16, 0);
    panelColumn->addWidget(m_chipsHost);
    panelColumn->addWidget(hairlineDivider(panel));
    m_listHost = column(panel);
    panelColumn->addWidget(m_listHost);
    page->addWidget(panel);
    page->addStretch(1);

    // The kept query would filter rows the empty field does not explain.
    controller.setQuery(QString());
    // Connected after the query is cleared, so clearing it requests no rebuild from this view.
    // Requests are posted because a direct rebuild could clear the chips while the tap handler of
    // one of them is still running.
    connect(&controller, &ControllerUserAdmin::changed, this, [this] { m_posted.request(); });
    connect(&account, &SalesSignedInUser::changed, this, [this] { m_posted.request(); });
    rebuild();
}

void UserAdminView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing loads the users; later ones keep what the controller holds.
    if (m_opened)
        return;
    m_opened = true;
    QPointer<UserAdminView> self(this);
    // Posted, so the load starts after the show event has been handled, and not at all if the view
    // is gone by then.
    GuardedScope::post(this, [self] {
        if (self && self->m_controller)
            GuardedScope::start(self->m_controller->loadUsers(false));
    });
}

QString UserAdminView::countLabel() const
{
    return m_count->text();
}

QStringList UserAdminView::chipTexts() const
{
    QStringList texts;
    // findChildren searches all levels, which matters because the chips are handed on to a row
    // widget inside the host.
    for (OrvaneOptionChip* chip : m_chipsHost->findChildren<OrvaneOptionChip*>())
        texts << chip->label();
    return texts;
}

QList<UserAdminUserTileWidget*> UserAdminView::tiles() const
{
    return m_listHost->findChildren<UserAdminUserTileWidget*>();
}

void UserAdminView::rebuild()
{
    // A missing account adapter counts as nobody signed in.
    const std::optional<UserModel> user = m_account ? m_account->user() : std::nullopt;
    const bool banned = user && user->isBanned;
    // A ban outranks the role: a banned superAdmin gets the banned page, not the directory. An
    // administrator whose controller is gone gets "not-allowed".
    const bool allowed = !banned && administersUsers(user) && m_controller;
    m_state = banned ? QStringLiteral("banned") : allowed ? QStringLiteral("directory") : QStringLiteral("not-allowed");
    m_notAllowed->setVisible(!banned && !allowed);
    m_bannedHost->setVisible(banned);
    m_main->setVisible(allowed);
    // The page is made at the first ban and kept, so later rebuilds only show or hide it. If none
    // was supplied, the next rebuild asks again.
    if (banned && m_bannedHost->layout()->count() == 0)
        if (QWidget* page = m_neighbours->bannedPage())
            m_bannedHost->layout()->addWidget(page);
    // The chips and the list stay as they were, hidden with the main area. Everything below may
    // rely on a user and a controller being present.
    if (!allowed)
        return;
    ControllerUserAdmin& controller = *m_controller;
    QPointer<UserAdminView> self(this);

    // Disabled during a load, so the button cannot start a second one on top of it.
    m_reload->setEnabled(!controller.loading());
    m_reload->setIcon(MaterialIcons::icon(controller.loading() ? QStringLiteral("hourglass_top") : QStringLiteral("refresh"),
                                          16, ThemeHelper::textSecondary.toQColor()));

    // Under the "all" filter the label ignores the search: 12 loaded users of whom 3 match still
    // read "12 users". Under a key filter it compares the two: 3 visible rows read "3 of 12".
    const qsizetype loaded = controller.users().size();
    const QList<UserModel> visible = controller.visibleUsers();
    if (controller.keyFilter() == UserAdminKeyFilter::all)
        m_count->setText(loaded == 1 ? QStringLiteral("1 user") : QStringLiteral("%1 users").arg(loaded));
    else
        m_count->setText(QStringLiteral("%1 of %2").arg(visible.size()).arg(loaded));

    SalesUi::clear(m_chipsHost);
    // The "All" chip shows the sum of these two, so the three numbers agree: 4 with a key and 8
    // without give "All · 12".
    const int withKey = controller.withKeyCount();
    const int withoutKey = controller.withoutKeyCount();
    struct ChipSpec {
        QString label;
        UserAdminKeyFilter filter;
    };
    QList<QWidget*> chips;
    for (const ChipSpec& spec : {ChipSpec{QStringLiteral("All · %1").arg(withKey + withoutKey), UserAdminKeyFilter::all},
                                 ChipSpec{QStringLiteral("With key · %1").arg(withKey), UserAdminKeyFilter::withKey},
                                 ChipSpec{QStringLiteral("Without key · %1").arg(withoutKey),
                                          UserAdminKeyFilter::withoutKey}}) {
        auto* chip = new OrvaneOptionChip(spec.label, m_chipsHost);
        chip->setSelected(controller.keyFilter() == spec.filter);
        // Copied because spec refers into a list that ends with the loop, while the tap handler
        // runs much later.
        const UserAdminKeyFilter filter = spec.filter;
        chip->setOnTap([self, filter] {
            if (self && self->m_controller)
                self->m_controller->setKeyFilter(filter);
        });
        chips.append(chip);
    }
    m_chipsHost->layout()->addWidget(new OrvaneOptionChipRow(chips, 8, false, false, m_chipsHost));

    SalesUi::clear(m_listHost);
    // Cleared first, so that a title remains only in the states that show an empty-state panel.
    m_emptyTitle.clear();
    // The spinner and the error below appear only while no users are loaded; a reload, or a failed
    // one, over an existing list leaves its rows in place. Loading is tested first, so a retry
    // after a failure shows the spinner and not the old error.
    if (controller.loading() && loaded == 0) {
        m_listState = QStringLiteral("spinner");
        m_listHost->layout()->addWidget(SalesUi::spinner(m_listHost));
        return;
    }
    if (controller.errorText() && loaded == 0) {
        m_listState = QStringLiteral("error");
        m_emptyTitle = QStringLiteral("Could not load users");
        m_listHost->layout()->addWidget(
            new BillingEmptyStateWidget(QStringLiteral("error_outline"), m_emptyTitle, *controller.errorText(), m_listHost));
        return;
    }
    if (!visible.isEmpty()) {
        m_listState = QStringLiteral("rows");
        // user is set here: without one, allowed would have been false and rebuild would have
        // returned.
        const UserRole role = user->userRole;
        const QString ownUid = user->uid();
        for (int i = 0; i < visible.size(); ++i) {
            // The actions capture this copy, so they keep the user as drawn even after the
            // controller's list has changed.
            const UserModel row = visible.at(i);
            UserAdminUserTileWidget::Actions actions;
            actions.openKey = [self, row] {
                if (self)
                    GuardedScope::start(self->m_neighbours->openKey(self, row));
            };
            actions.openTokens = [self, row] {
                if (self)
                    GuardedScope::start(self->m_neighbours->openTokens(self, row));
            };
            // For a user who may not be banned by this role, the ban action stays unset.
            if (UserAdminDirectoryHelper::canBanTarget(role, ownUid, row))
                actions.ban = [self, row] {
                    if (self)
                        GuardedScope::start(self->confirmBan(row));
                };
            // An empty own uid must not match, or a row without a uid would be marked as the
            // signed-in user's. The i > 0 argument is false for the first row only.
            m_listHost->layout()->addWidget(
                new UserAdminUserTileWidget(row, actions, !ownUid.isEmpty() && row.uid() == ownUid, i > 0, m_listHost));
        }
        return;
    }
    m_listState = QStringLiteral("empty");
    QString message;
    // The search is named first: if a query and a key filter together leave nothing, the text
    // blames the query. A query of blanks counts as none.
    if (!controller.query().trimmed().isEmpty()) {
        m_emptyTitle = QStringLiteral("No matching users");
        message = QStringLiteral("Try a different name, email, or role.");
    } else if (controller.keyFilter() == UserAdminKeyFilter::all) {
        m_emptyTitle = QStringLiteral("No users yet");
        message = QStringLiteral("Accounts will appear here after they sign in.");
    } else if (controller.keyFilter() == UserAdminKeyFilter::withKey) {
        m_emptyTitle = QStringLiteral("No keys assigned");
        message = QStringLiteral("Assign a model endpoint key from Without key to see them here.");
    } else {
        m_emptyTitle = QStringLiteral("Everyone has a key");
        message = QStringLiteral("Switch to With key to review or replace assigned keys.");
    }
    m_listHost->layout()->addWidget(
        new BillingEmptyStateWidget(QStringLiteral("person_search"), m_emptyTitle, message, m_listHost));
}

// Takes the user by value, since the row that started it may be rebuilt while the question is
// open. The texts and the uid are worked out before the first wait.
QCoro::Task<void> UserAdminView::confirmBan(UserModel user)
{
    const QString uid = user.uid();
    if (uid.isEmpty() || !m_controller)
        co_return;
    QPointer<UserAdminView> self(this);
    const QString name = UserAdminDirectoryHelper::displayName(user);
    // The action is the opposite of the state in the row: a user who is not banned is asked about
    // for a ban, a banned one for lifting it. This choice holds to the end, whatever changes
    // meanwhile.
    const bool banning = !user.isBanned;
    auto asking = m_neighbours->confirm(
        this, (banning ? QStringLiteral("Ban ") : QStringLiteral("Unban ")) + name + QStringLiteral("?"),
        banning ? QStringLiteral("They will be signed out of Orvane Rezidez and cannot use AI or the product until you "
                                 "unban them.")
                : QStringLiteral("They will be able to sign in and use Orvane Rezidez again."),
        banning ? QStringLiteral("Ban user") : QStringLiteral("Unban user"), banning);
    const bool confirmed = co_await asking;
    // self has to be tested first: the view may have closed during the question, and m_controller
    // is a member of it.
    if (!self || !confirmed || !m_controller)
        co_return;
    auto banningTask = m_controller->setBanned(banning, uid);
    const std::optional<QString> result = co_await banningTask;
    // Saving is a second wait, so the view is checked again before it is used as the message's
    // parent.
    if (!self)
        co_return;
    // A text in the result is shown as it is; an empty result counts as success and gives the name
    // followed by "is banned." or "is unbanned."
    SalesUi::showSnack(this, result.value_or(name + (banning ? QStringLiteral(" is banned.") : QStringLiteral(" is unbanned."))));
}
