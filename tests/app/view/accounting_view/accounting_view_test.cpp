/*
 * Tests the accounting and billing screens at three depths. AccountingScreen puts the view over a
 * hand-fed store, where rows arrive when a test delivers them and figures follow once the rebuild
 * delay has passed on the fake clock. The table test calls the row and caption functions directly
 * with made-up series. AccountingThroughTheApplication uses the application's routes, container
 * and a document store in a temporary folder, so that the store's access rules take part.
 * Container state and the registered store outlast a test and are undone in TearDown.
 */
#include "app/controller/accounting_controller/accounting_fakes.h"
#include "controller/accounting_controller/controller_accounting.h"
#include "controller/billing_controller/controller_billing.h"
#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "firebase/store/local_document_backend.h"
#include "infra/clock/app_store_clock.h"
#include "infra/navigation/back_destination_source.h"
#include "infra/navigation_service/app_routes.h"
#include "main/app_route_table.h"
#include "orvane/platform/plugin_registry.h"
#include "support/coro_test.h"
#include "support/process_wait.h"
#include "support/scoped_time_zone.h"
#include "view/accounting_view/accounting_view.h"
#include "view/billing_view/billing_view.h"
#include "widgets/accounting_view/accounting_panels.h"
#include "widgets/billing/billing_empty_state_widget.h"
#include "widgets/billing/ide_token_balance_chip_widget.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace orvane::platform::firebase;

namespace {

// 15:00 UTC is 10:00 in New York, so the date stays March 5 in the zone that the fixtures set.
const QDateTime march5(QDate(2025, 3, 5), QTime(15, 0), Qt::UTC);

// Each row is a credit of user u1; the wallet tests rely on that when they expect such a row to
// stay out.
QVariantMap payment(const QString& id, const QString& category, double usd, const QDateTime& at = march5)
{
    return {{"uid", id}, {"userUid", "u1"}, {"type", "credit"}, {"category", category}, {"usdAmount", usd},
            {"createdAt", at}};
}

// Answers with a fixed stack, the accounting screen above the dashboard and no project selected,
// so the view's way back does not depend on a navigator.
class StillDestination final : public BackDestinationSource {
public:
    QStringList routeStack() const override { return {AppRoutes::dashboardView, AppRoutes::accountingView}; }
    std::optional<QString> selectedProjectName() const override { return std::nullopt; }
};

// The search goes through all levels and includes hidden labels, so finding a text proves that it
// exists in the tree, not that it is on display.
QStringList texts(const QWidget& root)
{
    QStringList found;
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            found << label->text();
    return found;
}

// Nothing reaches the controller until a test delivers it, which lets the states between opening
// and loaded be checked one by one.
class AccountingScreen : public ::testing::Test {
protected:
    // Declared first, so that the zone and the clock are in place before the controller is built
    // and stay until it is gone.
    ScopedTimeZone zone{"America/New_York"};
    FakeClock clock;
    FakeClockScope clockScope{clock};
    std::shared_ptr<ManualAccountingStore> store = std::make_shared<ManualAccountingStore>();
    std::shared_ptr<ManualAccountingSession> session = std::make_shared<ManualAccountingSession>();
    // Store and session are shared with the controller, which is how a test can feed and inspect
    // them while it works.
    ControllerAccounting controller{AccountingNeighbours{store, session}};
    StillDestination back;

    // Draining after show() lets the start that waits for the first frame run, so the streams are
    // open on return. With staff set to false none are opened.
    std::unique_ptr<AccountingView> open(bool staff = true)
    {
        auto view = std::make_unique<AccountingView>(controller, staff, back, [] {});
        view->resize(1280, 900);
        view->show();
        drainEvents();
        return view;
    }
    // Call open() first, since it is the screen that opens these streams. Deliveries alone change
    // no figures: the rebuild is delayed, so the clock has to pass that delay and the queue has to
    // be drained once more.
    void load(const QList<QVariantMap>& ledger, const QList<QVariantMap>& subscriptions = {})
    {
        store->deliver("all", subscriptions);
        store->deliver("ledger", ledger);
        store->deliver("usage", {});
        clock.advance(ControllerAccounting::rebuildDebounce);
        drainEvents();
    }
};

TEST_F(AccountingScreen, AnAccountWithoutAnAccountingRoleSeesANoticeAndNothingIsRead)
{
    const auto view = open(false);
    EXPECT_EQ(view->bodyState(), QStringLiteral("refused"));
    // The refusal comes before any reading; the screen does not load data and then hide it.
    EXPECT_TRUE(store->streams.isEmpty());
}

TEST_F(AccountingScreen, LoadsAfterItsFirstFrameAndStopsWhenTakenDown)
{
    auto view = open();
    EXPECT_EQ(view->bodyState(), QStringLiteral("loading"));
    EXPECT_EQ(store->live("ledger").size(), 1);
    load({});
    // An empty answer counts as loaded, which is why "empty" and "loading" are separate states.
    EXPECT_EQ(view->bodyState(), QStringLiteral("empty"));
    // The controller belongs to the fixture and outlives the view, so closing the stream has to be
    // set off by the view's end.
    view.reset();
    EXPECT_EQ(store->live("ledger").size(), 1); // queued behind the disposal
    drainEvents();
    EXPECT_TRUE(store->live("ledger").isEmpty());
}

TEST_F(AccountingScreen, TheHintShowsForAMonthWithoutRevenueOnlyUnderTheMonthScope)
{
    const auto view = open();
    load({payment("r1", "hosting", 20)});
    EXPECT_EQ(view->bodyState(), QStringLiteral("content"));
    EXPECT_FALSE(view->findChild<QLabel*>("accountingHint"));

    // Months count from 1, so 2 is February, a month before the only payment.
    view->selectPeriod({AccountingPeriodScope::month, 2025, 2});
    drainEvents();
    const auto* hint = view->findChild<QLabel*>("accountingHint");
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(),
              QStringLiteral("No recognized payments in February 2025. Try the month of the charge, Year, or All time."));
    // Usage is read for the chosen period, so the new month opened that stream a second time.
    EXPECT_EQ(store->opened("usage"), 2);

    // 2024 has no payment either, but the hint belongs to the month scope and must not appear
    // under a year.
    view->selectPeriod({AccountingPeriodScope::year, 2024, 2});
    drainEvents();
    EXPECT_FALSE(view->findChild<QLabel*>("accountingHint"));
    EXPECT_TRUE(texts(*view).contains(QStringLiteral("Total sales")));
}

TEST(AccountingTable, NewAndRenewalsShowADashWithoutABreakdownAndTheFooterSumsTheRest)
{
    ScopedTimeZone zone("Asia/Tokyo");
    auto series = [](const QString& id, std::optional<TransactionCategory> category, int count, int fresh,
                     int renewals, UsdMicros total) {
        // With a category the filter comes from that category and the id is ignored, which is why
        // those calls pass an empty one. Without a category the id fills the filter's first two
        // fields.
        AccountingTypeSeries one;
        one.filter = category ? BillingTransactionFilter::forCategory(*category)
                              : BillingTransactionFilter{id, id, std::nullopt, std::nullopt};
        one.count = count;
        one.newCount = fresh;
        one.renewalCount = renewals;
        one.total = total;
        return one;
    };
    // Usage counts tokens and not money, so its 500 must not turn up among the revenue rows.
    AccountingTypeSeries usage = series("token_usage", std::nullopt, 9, 0, 0, 500);
    usage.isUsage = true;
    const QList<AccountingTypeSeries> all{
        usage,
        series("token_purchase", std::nullopt, 1, 1, 0, 10'000'000),
        series("", TransactionCategory::hosting, 2, 1, 0, 20'000'000), // one payment without a subscription
        series("", TransactionCategory::support, 0, 0, 0, 0),
        series("", TransactionCategory::deploy, 0, 0, 0, 0),
        series("store_maintenance", std::nullopt, 0, 0, 0, 0)};
    // Amounts are millionths of a dollar, so the period's total is $30, made of $10 and $20 over
    // three payments.
    const auto rows = AccountingRevenueTableWidget::rowsFor(all, 30'000'000, 3);
    // Six series go in and usage is dropped; the five that remain and the footer make six rows
    // again.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.at(0).newText, QStringLiteral("1"));
    // 10 of 30 million is 33.3 percent, shown without decimals; the hosting row's 66.7 becomes 67.
    EXPECT_EQ(rows.at(0).share, QStringLiteral("33%"));
    // Hosting has 2 payments, but new and renewed add up to only 1. The split is incomplete, so
    // both cells show a dash and not a figure that misses a payment.
    EXPECT_EQ(rows.at(1).newText, QStringLiteral("—"));
    EXPECT_EQ(rows.at(1).renewalText, QStringLiteral("—"));
    EXPECT_EQ(rows.at(1).revenue, QStringLiteral("$20"));
    EXPECT_EQ(rows.at(1).share, QStringLiteral("67%"));
    // No payments and a split of 0 + 0 agree, so this is a known zero and not a dash.
    EXPECT_EQ(rows.at(2).newText, QStringLiteral("0"));
    EXPECT_EQ(rows.last().label, QStringLiteral("Total"));
    // The footer leaves out hosting's single new payment because that row has no usable split: 1 +
    // 0 + 0 + 0 gives 1. Payments and revenue below still include hosting.
    EXPECT_EQ(rows.last().newText, QStringLiteral("1"));
    EXPECT_EQ(rows.last().renewalText, QStringLiteral("0"));
    EXPECT_EQ(rows.last().payments, QStringLiteral("3"));
    EXPECT_EQ(rows.last().revenue, QStringLiteral("$30"));

    // Keeps usage and the three series without payments. A total of zero must give 0% and not a
    // division by zero.
    const auto none = AccountingRevenueTableWidget::rowsFor(all.mid(0, 1) + all.mid(3), 0, 0);
    EXPECT_EQ(none.first().share, QStringLiteral("0%"));
    // When the period has no payments at all, the footer's split is a dash and not a zero.
    EXPECT_EQ(none.last().newText, QStringLiteral("—"));

    EXPECT_EQ(accountingPaymentCountText(1), QStringLiteral("1 payment"));
    EXPECT_EQ(accountingPaymentCountText(0), QStringLiteral("0 payments"));
    EXPECT_EQ(accountingPaymentCountText(3), QStringLiteral("3 payments"));
    // Changes the local copy only; the list keeps the old one. The total is shown as a plain token
    // count grouped by spaces, not as millionths of a dollar.
    usage.total = 1234567;
    EXPECT_EQ(AccountingTypeChartsPanelWidget::headlineFor(usage), QStringLiteral("1 234 567"));
    EXPECT_EQ(AccountingTypeChartsPanelWidget::captionFor(usage), QStringLiteral("9 AI turns"));
    // Index 3 is the support series, the first one without payments.
    EXPECT_EQ(AccountingTypeChartsPanelWidget::captionFor(all.at(3)), QStringLiteral("No activity in this period"));
    // One of a thing is said in the singular on the charts too.
    AccountingTypeSeries single = all.at(3);
    single.count = 1;
    EXPECT_EQ(AccountingTypeChartsPanelWidget::captionFor(single), QStringLiteral("1 payment"));
    usage.count = 1;
    EXPECT_EQ(AccountingTypeChartsPanelWidget::captionFor(usage), QStringLiteral("1 AI turn"));
}

TEST_F(AccountingScreen, TheMonthButtonShowsTheNewestMonthWhenTheSelectedOneHasNoRows)
{
    const auto view = open();
    // The second row is dated one year back and one month on, April 5, 2024, so March 2024 stays
    // without rows.
    load({payment("r1", "hosting", 20), payment("r0", "hosting", 5, march5.addYears(-1).addMonths(1))});
    // Under "Year", 2024 picked, then back to "Month": April 2024 has no rows.
    view->selectPeriod({AccountingPeriodScope::month, 2024, 3});
    drainEvents();
    auto* filter = view->findChild<AccountingPeriodFilterWidget*>();
    ASSERT_TRUE(filter);
    // March 2024 has no rows, so the button names the newest month that has some, which is March
    // 2025 from row r1.
    EXPECT_EQ(filter->menuButtonText(), QStringLiteral("March 2025"));
    filter->pickMonth(QDate(2024, 4, 1));
    drainEvents();
    // The outer parentheses are needed: the macro would otherwise take the commas inside the
    // braces as separators of its arguments.
    EXPECT_EQ(view->selectedPeriod(), (AccountingPeriodSelection{AccountingPeriodScope::month, 2024, 4}));
    // The widget is looked up again, because a rebuild after the new choice may have replaced the
    // one that `filter` points to.
    EXPECT_EQ(view->findChild<AccountingPeriodFilterWidget*>()->menuButtonText(), QStringLiteral("April 2024"));
    auto* overview = view->findChild<AccountingOverviewPanelWidget*>();
    ASSERT_TRUE(overview);
    EXPECT_EQ(overview->summaryLine(), QStringLiteral("April 2024 · 1 payment"));
}

// Through the program's own wiring: the billing screen's Accounting button for
// an accountant, and the accounting screen over the real store access, whose
// rules refuse an account the backend does not know as staff.
class AccountingThroughTheApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // backend being open.
        ASSERT_TRUE(dir.isValid());
        auto opened = LocalDocumentBackend::open(dir.filePath("documents.sqlite"), appStoreClock());
        ASSERT_TRUE(opened.ok());
        backend = opened.value();
        // Rows are written through this service identity, while the application's store below acts
        // as a user. Both work on one backend, so the data is shared and the access rights differ.
        service = backend->storeActingAs(ActingUser::service());
        orvane::platform::PluginRegistry::instance().registerService<DocumentStore>(
            backend->storeActingAs(ActingUser::user("acc1")));
        put("Billing/commerce/TransactionHistory/r1", payment("r1", "hosting", 20));
        // No ledger row exists for this plan. It began on January 24 and was due on February 23,
        // so the row added for it falls outside March and gives a second monthly summary.
        put("Billing/commerce/Subscriptions/s1",
            {{"userUid", "u1"}, {"type", "support"}, {"usdAmount", 9.5}, {"createdAt", march5.addDays(-40)},
             {"renewDate", march5.addDays(-10)}});
        // This role decides what the screens offer. The store goes by the role in the Users
        // document, which each accounting test writes itself, so the two can be made to disagree.
        UserModel accountant;
        accountant.userRole = UserRole::accountant;
        ControllerAccount::Testing::holdUserModel(appContainer().read(controllerAccount), accountant);
    }
    // The controllers live in the application's container and go on after the test, so the user,
    // the stream and the wallet are reset by hand. The store is unregistered last, once they have
    // stopped using it.
    void TearDown() override
    {
        // What the test's screens posted on their way out (the wallet's stop)
        // runs now, not in the next test.
        drainEvents();
        ControllerAccount::Testing::holdUserModel(appContainer().read(controllerAccount), std::nullopt);
        appContainer().read(accountingController).cancelStream();
        appContainer().read(billingController).stop();
        orvane::platform::PluginRegistry::instance().unregisterService<DocumentStore>();
    }
    // Runs the write to its end before returning, so a screen opened afterwards finds the row.
    void put(const QString& path, const QVariantMap& data) { ASSERT_TRUE(runTask(service->setDocument(path, data)).ok()); }
    std::unique_ptr<QWidget> openRoute(const QString& route)
    {
        // The page comes straight from the route table, without a navigator, and belongs to the
        // caller. The first drain starts its reading, the clock then passes the rebuild delay, and
        // the second drain handles what that queued.
        std::unique_ptr<QWidget> screen(AppRouteTable::routes().value(route)({}));
        screen->resize(1280, 900);
        screen->show();
        drainEvents();
        clock.advance(ControllerAccounting::rebuildDebounce);
        drainEvents();
        return screen;
    }

    ScopedTimeZone zone{"America/New_York"};
    FakeClock clock;
    FakeClockScope clockScope{clock};
    QTemporaryDir dir;
    std::shared_ptr<LocalDocumentBackend> backend;
    std::shared_ptr<DocumentStore> service;
};

TEST_F(AccountingThroughTheApplication, AnAccountantOpensItFromBillingsAndSeesTheMergedLedger)
{
    put("Users/acc1", {{"userRole", "accountant"}});
    const auto billing = openRoute(AppRoutes::billingView);
    // The cast is unchecked and relies on the route table building a BillingView for this route.
    auto* button = static_cast<BillingView*>(billing.get())->accountingButton();
    ASSERT_TRUE(button);
    button->click();
    // The click is judged by the navigator controller's route stack; the page itself is built by
    // the openRoute call that follows.
    EXPECT_EQ(appContainer().read(navigatorController).routeStack().last(), AppRoutes::accountingView);

    const auto screen = openRoute(AppRoutes::accountingView);
    auto* view = static_cast<AccountingView*>(screen.get());
    EXPECT_EQ(view->bodyState(), QStringLiteral("content"));
    const ControllerAccounting& controller = appContainer().read(accountingController);
    EXPECT_TRUE(controller.hasFullSubscriptionAccess());
    // The ledger's row and the support plan's unrecorded month.
    EXPECT_EQ(controller.mergedLedger().size(), 2);
    // March from the ledger row and an earlier month from the support plan.
    EXPECT_EQ(controller.monthlySummaries().size(), 2);
}

TEST_F(AccountingThroughTheApplication, TheStoreRefusesTheReadsToAnAccountItDoesNotKnowAsStaff)
{
    // SetUp still holds the account as an accountant, so the view goes ahead and reads. It is the
    // store that refuses, going by this document.
    put("Users/acc1", {{"userRole", "member"}});
    const auto screen = openRoute(AppRoutes::accountingView);
    const ControllerAccounting& controller = appContainer().read(accountingController);
    // A refusal must end the loading state and not leave the screen waiting.
    EXPECT_FALSE(controller.isLoading());
    EXPECT_TRUE(controller.mergedLedger().isEmpty());
    EXPECT_FALSE(controller.hasFullSubscriptionAccess());
    EXPECT_EQ(controller.subscriptionsNotice(), ControllerAccounting::fallbackNotice);
    // The state is "empty" and not "refused", because the view's own role check has passed.
    EXPECT_EQ(static_cast<AccountingView*>(screen.get())->bodyState(), QStringLiteral("empty"));

    UserModel member;
    ControllerAccount::Testing::holdUserModel(appContainer().read(controllerAccount), member);
    // The screen is a temporary that lives to the end of this statement, long enough for its
    // button pointer to be compared with null.
    EXPECT_FALSE(static_cast<BillingView*>(openRoute(AppRoutes::billingView).get())->accountingButton());
}

// The wallet over the same store: a member sees only their own rows, newest
// first, and their own subscriptions; another user's records stay out.
using WalletThroughTheApplication = AccountingThroughTheApplication;

// The id is stored in the user's provider record and the balance on the user itself.
UserModel memberWithBalance(const QString& uid, qint64 balance)
{
    UserModel member;
    UserProvider provider;
    provider.uid = uid;
    member.userProvider = provider;
    member.tokenBalance = balance;
    return member;
}

TEST_F(WalletThroughTheApplication, AMemberSeesTheirBalanceOwnLedgerNewestFirstAndOwnSubscriptions)
{
    // From here the application's store acts as u2 in place of acc1. This has to come before a
    // route is opened, so that the wallet reads with these rights.
    orvane::platform::PluginRegistry::instance().registerService<DocumentStore>(
        backend->storeActingAs(ActingUser::user("u2")));
    // Written first but dated two days before the next row, so the order of writing cannot pass
    // for newest first.
    put("Billing/commerce/TransactionHistory/a",
        {{"userUid", "u2"}, {"type", "aiDebit"}, {"amount", -250}, {"createdAt", march5.addDays(-2)}});
    put("Billing/commerce/TransactionHistory/b",
        {{"userUid", "u2"}, {"type", "credit"}, {"category", "token"}, {"amount", 5000}, {"usdAmount", 12.5},
         {"createdAt", march5}});
    // The date is no timestamp, so this row cannot be read. It has to be skipped without failing
    // the rest of the ledger.
    put("Billing/commerce/TransactionHistory/broken", {{"userUid", "u2"}, {"type", "credit"}, {"createdAt", "soon"}});
    put("Billing/commerce/Subscriptions/mine",
        {{"userUid", "u2"}, {"type", "hosting"}, {"period", "annual"}, {"usdAmount", 90}, {"createdAt", march5},
         {"renewDate", march5.addDays(300)}});
    // The balance shown is the user model's own figure: the two readable rows would add up to
    // 4750, not 125000.
    ControllerAccount::Testing::holdUserModel(appContainer().read(controllerAccount), memberWithBalance("u2", 125000));

    const auto screen = openRoute(AppRoutes::billingView);
    auto* view = static_cast<BillingView*>(screen.get());
    const ControllerBilling& wallet = appContainer().read(billingController);
    // The wallet finishes reading in its own time, so the state is waited for. If it never comes,
    // the message prints the state that was reached.
    ASSERT_TRUE(waitUntil([&] { return view->bodyState() == QStringLiteral("content"); }))
        << view->bodyState().toStdString() << " " << int(wallet.ledgerLoad());
    ASSERT_EQ(wallet.ledger().size(), 2); // u1's row and the unreadable one stay out
    EXPECT_EQ(wallet.ledger().at(0).id, "b");
    EXPECT_EQ(wallet.ledger().at(1).id, "a");
    EXPECT_FALSE(view->accountingButton());
    const QStringList shown = texts(*view);
    EXPECT_TRUE(shown.contains("125,000 tokens"));
    EXPECT_TRUE(shown.contains(BillingScreen::purchasesUnavailableText()));
    EXPECT_TRUE(shown.contains("Token purchases"));
    EXPECT_TRUE(shown.contains("$12.50"));

    view->subscriptionsButton()->click();
    EXPECT_EQ(appContainer().read(navigatorController).routeStack().last(), AppRoutes::billingSubscriptionsView);
    const auto subscriptions = openRoute(AppRoutes::billingSubscriptionsView);
    ASSERT_TRUE(waitUntil([&] {
        return static_cast<BillingSubscriptionsView*>(subscriptions.get())->bodyState() == QStringLiteral("content");
    }));
    // The store also holds s1 from SetUp, which belongs to u1 and must not be counted here.
    ASSERT_EQ(wallet.subscriptions().size(), 1);
    // The annual period decides the unit of the price text.
    EXPECT_TRUE(texts(*subscriptions).contains("$90 / year"));
}

TEST_F(WalletThroughTheApplication, AUserWithoutRecordsSeesTheEmptyStates)
{
    orvane::platform::PluginRegistry::instance().registerService<DocumentStore>(
        backend->storeActingAs(ActingUser::user("u3")));
    ControllerAccount::Testing::holdUserModel(appContainer().read(controllerAccount), memberWithBalance("u3", 0));
    // The records of u1 from SetUp are still in the store, so the empty state shows that they are
    // kept from u3, not that there is no data.
    const auto subscriptions = openRoute(AppRoutes::billingSubscriptionsView);
    auto* view = static_cast<BillingSubscriptionsView*>(subscriptions.get());
    ASSERT_TRUE(waitUntil([&] { return view->bodyState() == QStringLiteral("empty"); }));
    ASSERT_NE(view->findChild<BillingEmptyStateWidget*>(), nullptr);
    EXPECT_EQ(view->findChild<BillingEmptyStateWidget*>()->title(), "No subscriptions");
}

// The editor's token chip shows the balance only while someone is signed in,
// and asks for the wallet when clicked.
TEST(IdeTokenBalanceChip, FollowsTheSignedInBalanceAndOpensTheWallet)
{
    IdeSessionModeBarWidget bar{editorAppControllers()};
    int opened = 0;
    QObject::connect(&bar, &IdeSessionModeBarWidget::billingRequested, [&] { ++opened; });
    IdeSessionModeBarInputs inputs;
    bar.setInputs(inputs);
    // isHidden() asks about the chip's own setting. The bar is never shown, so isVisible() would
    // be false with or without a user.
    EXPECT_TRUE(bar.tokenChip()->isHidden());

    inputs.signedInUid = QStringLiteral("u2");
    inputs.tokenBalance = 125000;
    bar.setInputs(inputs);
    EXPECT_FALSE(bar.tokenChip()->isHidden());
    EXPECT_EQ(bar.tokenChip()->text(), "125,000 tokens");
    bar.tokenChip()->click();
    EXPECT_EQ(opened, 1);

    // The short form starts at a thousand and drops a zero decimal: 999 stays, 1500 becomes 1.5K
    // and 125000 becomes 125K. Negative balances use the typographic minus sign U+2212, not a
    // hyphen.
    const std::pair<qint64, const char*> compact[] = {{999, "999"}, {1500, "1.5K"}, {125000, "125K"},
                                                      {2000000, "2M"}, {-1200, "\u22121.2K"}};
    for (const auto& [balance, label] : compact)
        EXPECT_EQ(IdeTokenBalanceChipWidget::label(balance, true), QString::fromUtf8(label)) << balance;
}

} // namespace
