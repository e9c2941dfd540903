/*
 * Draws the wallet's two pages, the balance with its history and the list of subscriptions, on a
 * shared base screen that owns the toolbar, the watching and the replacement of the body. The
 * first show makes the controller watch the signed-in user, each change signal runs rebuild(), and
 * rebuild() asks the subclass's buildBody for a new page. The destructor stops the watch through a
 * posted task. Navigation goes through a shared BillingRoutes object, which the button callbacks
 * keep alive. Each subclass must call rebuild() at the end of its own constructor, since the base
 * does not.
 */
#include "view/billing_view/billing_view.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/billing_controller/controller_billing.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/billing_theme_roles.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "model/billing/billing_transaction_filter.h"
#include "services/accounting/accounting_access.h"
#include "widgets/billing/billing_empty_state_widget.h"
#include "widgets/billing/billing_type_styles.h"
#include "widgets/common/placeholder/subview_notice_page.h"
#include "widgets/common/toolbar/orvane_dashboard_subview_toolbar.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int maxContentWidth = 880;

// Returns a button without a parent, for the toolbar to place. An empty onClick is allowed and
// makes the click do nothing.
QPushButton* toolbarButton(const QString& label, const QString& icon, std::function<void()> onClick)
{
    auto* button = new QPushButton(label);
    button->setIcon(MaterialIcons::icon(icon, 16, ThemeHelper::text.toQColor()));
    // The toolbar's row is shorter than the outlined style's padding asks,
    // so the button keeps a smaller vertical padding to show its label whole.
    ButtonStyle style = ThemeHelper::orvaneOutlinedButtonStyle();
    style.padding = QMarginsF(14, 6, 14, 6);
    OrvaneApplicationTheme::setButtonStyle(button, style);
    // The callback is moved into the connection and lives as long as the button, so whatever it
    // captures is kept until then.
    QObject::connect(button, &QPushButton::clicked, button, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    return button;
}

QFrame* card(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("billingCard"));
    // The rules name the frame by its object name, so widgets nested in the card do not inherit
    // its border. Labels are reset explicitly because QLabel is itself a QFrame. Renaming the
    // frame would drop the whole style.
    frame->setStyleSheet(QStringLiteral("QFrame#billingCard { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                        "QFrame#billingCard QLabel { background: transparent; border: none; }")
                             .arg(BillingThemeRole::cardFill.css(), BillingThemeRole::cardBorder.css()));
    return frame;
}

// The scrolling page every wallet body sits in, centred up to its width.
QScrollArea* scrollingPage(QWidget* parent, QVBoxLayout*& column)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("billingPage"));
    page->setStyleSheet(QStringLiteral("QWidget#billingPage { background: transparent; }"));
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(24, 20, 24, 32);
    auto* content = new QWidget(page);
    // No spacers are needed here: a single item that has reached its maximum is centred in the
    // space it is given. A 1088-pixel viewport leaves 1040 after the margins, so the 880-pixel
    // content has 80 on each side.
    content->setMaximumWidth(maxContentWidth);
    centring->addWidget(content, 1);
    // The column is handed back through the reference parameter, and callers reach the content
    // widget as its parentWidget(), which they use as the parent of the rows.
    column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    scroll->setWidget(page);
    return scroll;
}

QWidget* loadingBody(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* centre = new QVBoxLayout(box);
    auto* spinner = new QProgressBar(box);
    // An empty range makes the bar run as a busy indicator, since no progress is known.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 4);
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    return box;
}

// The body of a list that is not (yet) content: loading, failed or empty.
// None when the list has rows to show.
struct StateTexts {
    QString icon;
    QString title;
    QString message;
};

// Writes the state's name on every path and returns a widget for all states but "content", where
// the null result tells the caller to add the rows itself. Loading and failure win over the list:
// rows that are already there are not shown while either is reported.
QWidget* stateBody(ControllerBilling::Load load, bool empty, const StateTexts& failed, const StateTexts& none,
                   QString& state, QWidget* parent)
{
    switch (load) {
    case ControllerBilling::Load::loading:
        state = QStringLiteral("loading");
        return loadingBody(parent);
    case ControllerBilling::Load::failed:
        state = QStringLiteral("failed");
        return new BillingEmptyStateWidget(failed.icon, failed.title, failed.message, parent);
    // Idle shares the path of ready, so with no user and an empty list the page reads "empty" and
    // does not keep a spinner running.
    case ControllerBilling::Load::idle: // nobody signed in: nothing to show
    case ControllerBilling::Load::ready:
        break;
    }
    if (empty) {
        state = QStringLiteral("empty");
        return new BillingEmptyStateWidget(none.icon, none.title, none.message, parent);
    }
    state = QStringLiteral("content");
    return nullptr;
}

// Groups the digits of the absolute value and puts the sign in front separately, so that a debit
// gets the typographic minus (U+2212) in place of a hyphen. With signedAmount, -1500 gives a minus
// and "1,500", 1500 gives "+1,500" and 0 gives "+0".
QString tokens(qint64 amount, bool signedAmount)
{
    const QString digits = QLocale(QLocale::English).toString(amount < 0 ? -amount : amount);
    if (!signedAmount)
        return digits;
    return (amount < 0 ? QString(QChar(0x2212)) : QStringLiteral("+")) + digits;
}

// The activity type a row belongs to, as the filters of the wallet group rows.
BillingTransactionFilter filterOf(const TokenTransactionRecord& row)
{
    // The first filter that matches wins, so the order of typeFilters() decides for a row that
    // fits several. A row that fits none gets a filter made from its own category, so each row
    // still has a label, an icon and a colour.
    for (const BillingTransactionFilter& filter : BillingTransactionFilter::typeFilters())
        if (filter.matches(row))
            return filter;
    return BillingTransactionFilter::forCategory(row.category);
}

// Builds one history card: the icon, label and accent come from the row's filter, the second line
// from its date and note, and the right column from its amounts.
QWidget* ledgerRow(const TokenTransactionRecord& row, QWidget* parent)
{
    const BillingTransactionFilter filter = filterOf(row);
    auto* frame = card(parent);
    frame->setObjectName(QStringLiteral("billingCard"));
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);
    auto* icon = new QLabel(frame);
    icon->setPixmap(MaterialIcons::icon(BillingTypeIcons::iconForFilter(filter), 20,
                                        BillingTypeColors::accentForFilter(filter).toQColor())
                        .pixmap(20, 20));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitLabel(filter.label, TypeScale::body, QFont::DemiBold, ThemeHelper::text, frame,
                              subviewLineLook));
    QString detail = QLocale(QLocale::English).toString(row.createdAt, QStringLiteral("MMM d, yyyy \u00b7 h:mm AP"));
    // A note of spaces alone counts as no note. Otherwise the line would end in a separator with
    // nothing behind it.
    if (row.note && !row.note->trimmed().isEmpty())
        detail += QStringLiteral(" \u00b7 ") + row.note->trimmed();
    texts->addWidget(kitLabel(detail, TypeScale::small, QFont::Normal, ThemeHelper::textMuted, frame, subviewLineLook));
    layout->addLayout(texts, 1);
    auto* amounts = new QVBoxLayout;
    amounts->setSpacing(2);
    // Only negative amounts get the plain text colour. Zero takes the accent together with the
    // plus sign, in line with how tokens() treats it.
    QLabel* amount = kitLabel(tokens(row.amount, true) + QStringLiteral(" tokens"), TypeScale::body, QFont::DemiBold,
                          row.amount < 0 ? ThemeHelper::text : BillingThemeRole::purchaseAccent, frame, subviewLineLook);
    amount->setAlignment(Qt::AlignRight);
    amounts->addWidget(amount);
    // The dollar line appears only when the helper finds an amount for the row. Without one the
    // line is left out, and no zero price is shown.
    if (const std::optional<double> usd = BillingTransactionHelper::effectiveUsdAmount(row)) {
        QLabel* money = kitLabel(BillingConstantsHelper::formatUsd(*usd), TypeScale::small, QFont::Normal,
                             ThemeHelper::textMuted, frame, subviewLineLook);
        money->setAlignment(Qt::AlignRight);
        amounts->addWidget(money);
    }
    layout->addLayout(amounts);
    return frame;
}

QWidget* subscriptionRow(const SubscriptionModel& subscription, QWidget* parent)
{
    auto* frame = card(parent);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitLabel(subscriptionTypeLabel(subscription.type), TypeScale::body, QFont::DemiBold,
                          ThemeHelper::text, frame, subviewLineLook));
    // Only the calendar date of the renewal is used, and its time of day is dropped.
    texts->addWidget(kitLabel(QStringLiteral("Renews ")
                              + QLocale(QLocale::English).toString(subscription.renewDate.date(), QStringLiteral("MMM d, yyyy")),
                          TypeScale::small, QFont::Normal, ThemeHelper::textMuted, frame, subviewLineLook));
    layout->addLayout(texts, 1);
    // Any period other than yearly reads as "/ month", so a new billing period needs its own text
    // here.
    QLabel* price = kitLabel(BillingConstantsHelper::formatUsd(subscription.usdAmount)
                             + (subscription.period == BillingPeriod::yearly ? QStringLiteral(" / year")
                                                                             : QStringLiteral(" / month")),
                         TypeScale::body, QFont::DemiBold, ThemeHelper::text, frame, subviewLineLook);
    price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(price);
    return frame;
}

ControllerNavigator& billingNavigator()
{
    return appContainer().read(navigatorController);
}


} // namespace

void BillingRoutes::back(QWidget* screen)
{
    billingNavigator().popView(screen);
}

void BillingRoutes::openAccounting()
{
    billingNavigator().goToAccountingView(&billingNavigator());
}

void BillingRoutes::openSubscriptions()
{
    billingNavigator().goToBillingSubscriptionsView(&billingNavigator());
}

QString BillingScreen::purchasesUnavailableText()
{
    return QStringLiteral("Purchases are not available with the embedded backend.");
}

// Does not build the body: buildBody belongs to the subclass, and a virtual call made during this
// constructor would not reach it. Until the subclass calls rebuild(), the screen holds just its
// toolbar.
BillingScreen::BillingScreen(ControllerBilling& controller, BackDestinationSource& backSource,
                             std::shared_ptr<BillingRoutes> routes, QList<QWidget*> trailing, QWidget* parent)
    : QWidget(parent), m_controller(&controller)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    setPalette(palette);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The callback holds its own copy of the shared pointer, so the routes last as long as the
    // toolbar can call them. They are given this screen, so that back() pops this one.
    m_column->addWidget(new OrvaneDashboardSubviewToolbar([this, routes] { routes->back(this); }, backSource, nullptr, trailing,
                                                          ThemeHelper::surface, this));
    connect(&controller, &ControllerBilling::changed, this, [this] { rebuild(); });
}

BillingScreen::~BillingScreen()
{
    // A screen that was built but not shown has not called watch(), so it must leave alone
    // whatever another screen is watching.
    if (!m_started)
        return;
    // Queued behind the disposal: the controller outlives the screen, and the
    // screen that replaces this one may watch again.
    QPointer<ControllerBilling> controller = m_controller;
    GuardedScope::post(nullptr, [controller] {
        if (controller)
            controller->stop();
    });
}

ControllerBilling& BillingScreen::controller() const
{
    return *m_controller;
}

void BillingScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The watch starts on the first show alone. Hiding the screen and showing it again neither
    // restarts nor stops it.
    if (m_started)
        return;
    m_started = true;
    if (!m_controller)
        return;
    // The user is read at the moment of showing, not at construction. With nobody signed in,
    // watch() receives an empty id.
    const auto& user = appContainer().read(controllerAccount).userModel();
    m_controller->watch(user ? user->uid() : QString());
}

// Replaces the body whole and does not update it in place, so the new page starts scrolled to the
// top and pointers to old rows become invalid. The old body is deleted at once, so this must not
// run from a handler of a widget inside it.
void BillingScreen::rebuild()
{
    if (m_body) {
        m_column->removeWidget(m_body);
        delete m_body;
        m_body = nullptr;
    }
    // With the controller gone there is nothing to build from, so the old body is removed and only
    // the toolbar remains.
    if (!m_controller)
        return;
    // The state name is filled in through the reference, so it changes together with the body it
    // describes.
    m_body = buildBody(m_bodyState);
    m_column->addWidget(m_body, 1);
}

// Takes the balance and the role from the account as they are at this moment, with 0 tokens and no
// accounting button when no user is loaded. Later changes of the billing controller rebuild the
// page but do not read the account again.
BillingView* BillingView::create()
{
    const auto& user = appContainer().read(controllerAccount).userModel();
    const bool staff = user && AccountingAccess::roleMayOpen(user->userRole);
    return new BillingView(
        appContainer().read(billingController), user ? user->tokenBalance : 0, staff,
        NavigatorBackDestinationSource::application(), std::make_shared<BillingRoutes>());
}

// The base constructor needs the finished buttons for its toolbar, and the view also keeps
// pointers to them. This constructor therefore creates them first and delegates to the one that
// takes them as a bundle, which can use them for both. Without accounting access the second
// pointer stays null.
BillingView::BillingView(ControllerBilling& controller, qint64 tokenBalance, bool showsAccounting,
                         BackDestinationSource& backSource, std::shared_ptr<BillingRoutes> routes, QWidget* parent)
    : BillingView(Buttons{toolbarButton(QStringLiteral("Subscriptions"), QStringLiteral("autorenew"),
                                        [routes] { routes->openSubscriptions(); }),
                          showsAccounting ? toolbarButton(QStringLiteral("Accounting"), QStringLiteral("analytics"),
                                                          [routes] { routes->openAccounting(); })
                                          : nullptr},
                  controller, tokenBalance, backSource, routes, parent)
{
}

QList<QWidget*> BillingView::Buttons::trailing() const
{
    // The null accounting button is left out here, so the toolbar receives only real widgets.
    QList<QWidget*> list{subscriptions};
    if (accounting)
        list.append(accounting);
    return list;
}

BillingView::BillingView(Buttons buttons, ControllerBilling& controller, qint64 tokenBalance,
                         BackDestinationSource& backSource, std::shared_ptr<BillingRoutes> routes, QWidget* parent)
    : BillingScreen(controller, backSource, std::move(routes), buttons.trailing(), parent),
      m_accounting(buttons.accounting), m_subscriptionsButton(buttons.subscriptions), m_balance(tokenBalance)
{
    setObjectName(QStringLiteral("billingView"));
    // By now the base and the balance are both initialised, which buildBody relies on, and the
    // virtual call reaches this class.
    rebuild();
}

// The balance card and the headings are built in every state, so a loading or failed history
// replaces only the part below "History". The returned page already has this view as its parent,
// and rebuild() puts it into the layout.
QWidget* BillingView::buildBody(QString& state)
{
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = scrollingPage(this, column);
    QWidget* content = column->parentWidget();
    column->addWidget(kitLabel(QStringLiteral("Billings"), TypeScale::headline, QFont::Bold, ThemeHelper::text,
                               content, subviewLineLook));

    QFrame* balance = card(content);
    auto* balanceColumn = new QVBoxLayout(balance);
    balanceColumn->setContentsMargins(18, 16, 18, 16);
    balanceColumn->setSpacing(4);
    balanceColumn->addWidget(kitLabel(QStringLiteral("Token balance"), TypeScale::small, QFont::Medium,
                                  ThemeHelper::textMuted, balance, subviewLineLook));
    QLabel* figure = kitLabel(tokens(m_balance, false) + QStringLiteral(" tokens"), TypeScale::headline, QFont::Bold,
                          BillingThemeRole::tokenAccent, balance, subviewLineLook);
    figure->setObjectName(QStringLiteral("billingBalance"));
    balanceColumn->addWidget(figure);
    QLabel* unavailable = kitLabel(purchasesUnavailableText(), TypeScale::small, QFont::Normal,
                                   ThemeHelper::textMuted, balance, subviewLineLook);
    unavailable->setObjectName(QStringLiteral("billingPurchasesUnavailable"));
    balanceColumn->addWidget(unavailable);
    column->addWidget(balance);

    column->addWidget(kitLabel(QStringLiteral("History"), TypeScale::lead, QFont::DemiBold, ThemeHelper::text,
                               content, subviewLineLook));
    // A null result means there are rows to show, which are then added in the order the controller
    // holds them. The same call sets the state name, so it has to run on each build.
    if (QWidget* notRows = stateBody(controller().ledgerLoad(), controller().ledger().isEmpty(),
                                     {QStringLiteral("error_outline"), QStringLiteral("Your history could not be loaded"),
                                      QStringLiteral("Check your connection and open Billings again.")},
                                     {QStringLiteral("history"), QStringLiteral("No activity yet"),
                                      QStringLiteral("Your token usage and purchases will appear here.")},
                                     state, content))
        column->addWidget(notRows);
    else
        for (const TokenTransactionRecord& row : controller().ledger())
            column->addWidget(ledgerRow(row, content));
    // Takes up the spare height, so that a short list stays at the top and its cards are not
    // stretched.
    column->addStretch(1);
    return scroll;
}

BillingSubscriptionsView* BillingSubscriptionsView::create()
{
    return new BillingSubscriptionsView(appContainer().read(billingController),
                                        NavigatorBackDestinationSource::application(),
                                        std::make_shared<BillingRoutes>());
}

BillingSubscriptionsView::BillingSubscriptionsView(ControllerBilling& controller, BackDestinationSource& backSource,
                                                   std::shared_ptr<BillingRoutes> routes, QWidget* parent)
    : BillingScreen(controller, backSource, std::move(routes), {}, parent)
{
    setObjectName(QStringLiteral("billingSubscriptionsView"));
    // Called here because the base constructor cannot reach this class's buildBody.
    rebuild();
}

QWidget* BillingSubscriptionsView::buildBody(QString& state)
{
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = scrollingPage(this, column);
    QWidget* content = column->parentWidget();
    column->addWidget(kitLabel(QStringLiteral("Subscriptions"), TypeScale::headline, QFont::Bold, ThemeHelper::text,
                               content, subviewLineLook));
    column->addWidget(kitLabel(purchasesUnavailableText(), TypeScale::small, QFont::Normal, ThemeHelper::textMuted,
                               content, subviewLineLook));
    // Uses the load state of the subscriptions, not that of the ledger, so this page can fail or
    // stay empty while the history on the other page is fine, and the other way round.
    if (QWidget* notRows = stateBody(controller().subscriptionsLoad(), controller().subscriptions().isEmpty(),
                                     {QStringLiteral("error_outline"), QStringLiteral("Your subscriptions could not be loaded"),
                                      QStringLiteral("Check your connection and open them again.")},
                                     {QStringLiteral("autorenew"), QStringLiteral("No subscriptions"),
                                      QStringLiteral("Plans you subscribe to will appear here.")},
                                     state, content))
        column->addWidget(notRows);
    else
        for (const SubscriptionModel& subscription : controller().subscriptions())
            column->addWidget(subscriptionRow(subscription, content));
    column->addStretch(1);
    return scroll;
}
