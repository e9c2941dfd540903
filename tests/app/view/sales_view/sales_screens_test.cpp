// The three sales screens over the real sales controller and the local
// backend's endpoints, with the signed-in user's document pushed by the test
// as the account controller would: roles decide the shortcuts and the year
// choice, the first code is made under a spinner, the portfolio loads once,
// the team's search, promotion and shares, and the organisation's access and
// open cards.

#include "controller/sales_controller/controller_sales.h"
#include "view/sales_admin_view/sales_admin_view.h"
#include "view/sales_team_view/sales_team_view.h"
#include "view/sales_view/sales_view.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/sales_view/sales_dashboard_panels.h"
#include "widgets/sales_view/sales_filters.h"
#include "widgets/sales_view/sales_referral_panel.h"
#include "widgets/sales_view/sales_team_panels.h"

#include "infra/crash/guarded_scope.h"
#include "platform/local_backend/sales_backend_fixture.h"
#include "support/fake_clock.h"
#include "support/sales_screen_fakes.h"
#include "widgets/common/option_chip/orvane_option_chip.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Keeps the controller, the signed-in user and the clock as members, while the views are locals of
// the tests. The views refer to these members and are therefore gone before them. What the backend
// stores reaches a screen only when a test pushes it through the account, which lets the tests
// look at the moment in between.
class SalesScreensTest : public SalesBackendFixture {
protected:
    // The document the backend holds for `uid`, as the account controller reads it.
    UserModel stored(const QString& uid)
    {
        // Reads the document anew on each call, so the result shows the backend at that moment and
        // does not follow later changes.
        const QVariantMap fields = document(uid);
        UserModel user = UserModel::fromDirectoryMap(fields, clock.nowUtc());
        // The code and its expiry are set here on top of what fromDirectoryMap yields. An empty
        // code or an expiry that is not a date and time leaves the user as that call made it.
        const QString code = fields.value("salesReferralCode").toString();
        if (!code.isEmpty())
            user.salesReferralCode = code;
        if (fields.value("salesReferralCodeExpiresAt").typeId() == QMetaType::QDateTime)
            user.salesReferralCodeExpiresAt = fields.value("salesReferralCodeExpiresAt").toDateTime();
        return user;
    }
    void settle()
    {
        // Handling one event may post another, such as a queued rebuild, hence several passes. It
        // does not wait for work that has yet to arrive; the tests use processEventsWhile for
        // that.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // The date matters: volumes are stored under "2025-03" and the screens are expected to show
    // March 2025 as the current month.
    FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC)};
    FakeClockScope clockScope{clock};
    ControllerSales sales;
    FakeSignedInUser account;
    FixedBackSource back;
};

} // namespace

TEST_F(SalesScreensTest, RolesDecideTheShortcutsAndTheYearChoice)
{
    struct Case {
        UserRole role;
        QStringList shortcuts;
        bool yearChoice;
    };
    const Case cases[] = {
        {UserRole::sales, {}, false},
        {UserRole::salesManager, {"Sales team & splits"}, false},
        {UserRole::admin, {"Sales team & splits", "Sales organization"}, true},
        {UserRole::superAdmin, {"Sales team & splits", "Sales organization"}, true},
    };
    for (const Case& c : cases) {
        UserModel user = salesUser("u", c.role);
        user.salesReferralCode = QStringLiteral("AB23CD45");
        // Pushed before the view is built, so the view starts out with this role.
        account.push(user);
        SalesView view(sales, account, back, {});
        QStringList titles;
        // May be null when the role has no shortcuts. The titles then stay empty, which is what
        // the sales row expects.
        if (view.shortcuts())
            for (QWidget* row : view.shortcuts()->rows())
                titles << row->accessibleName();
        EXPECT_EQ(titles, c.shortcuts) << int(c.role);
        const auto* filter = view.overview()->findChild<SalesPeriodFilterWidget*>();
        ASSERT_TRUE(filter);
        EXPECT_EQ(!filter->scopeChips().isEmpty(), c.yearChoice) << int(c.role);
    }
    // Nobody is signed in any more; the view must show its own state for that instead of the last
    // user's content.
    account.push(std::nullopt);
    SalesView nobody(sales, account, back, {});
    EXPECT_EQ(nobody.bodyState(), "no-user");
}

TEST_F(SalesScreensTest, TheFirstCodeIsMadeUnderASpinnerAndArrivesThroughTheDocument)
{
    // Seated without a referral code, which is what makes the screen begin the bootstrap.
    const QString rep = seat("rep@example.com", "sales");
    account.push(stored(rep));
    SalesView view(sales, account, back, {});
    // The screen is read as the bootstrap begins, its posted rebuild run then:
    // the backend may answer within the turn of the event loop that began it.
    bool began = false;
    QString whileBootstrapping;
    // The view is the connection's context, so the controller, which outlives it, stops calling
    // this once the view is gone. The flag makes it act on the first change during the bootstrap
    // and ignore later ones.
    QObject::connect(&sales, &ControllerSales::changed, &view, [&] {
        if (began || !sales.isBootstrapping())
            return;
        began = true;
        // Delivers just the queued calls of the view, which include its rebuild. Running the whole
        // event loop here could let the backend's answer in and the spinner would be over before
        // it was read.
        QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
        whileBootstrapping = view.bodyState();
    });
    view.show();
    ASSERT_TRUE(processEventsUntil(began));
    EXPECT_EQ(whileBootstrapping, "bootstrapping");
    ASSERT_TRUE(processEventsWhile([&] { return sales.isBootstrapping(); }));
    settle();
    EXPECT_EQ(view.bodyState(), "content") << "done, though the document has no code yet";
    // The backend already has a code, but the user pushed before the bootstrap has none, so the
    // panel shows a dash.
    EXPECT_EQ(view.referralPanel()->codeText(), QStringLiteral("\u2014"));

    const UserModel withCode = stored(rep);
    ASSERT_TRUE(withCode.salesReferralCode);
    // This push is what brings the code to the panel, not the end of the bootstrap.
    account.push(withCode);
    settle();
    EXPECT_EQ(view.referralPanel()->codeText(), *withCode.salesReferralCode);

    // A rotation never takes the code from the reply: the panel waits for the document.
    runTask(view.rotateCode());
    settle();
    EXPECT_EQ(view.referralPanel()->codeText(), *withCode.salesReferralCode);
    // Proves that the rotation did happen: the backend holds a new code while the panel still
    // shows the one last pushed.
    EXPECT_NE(stored(rep).salesReferralCode, withCode.salesReferralCode);

    runTask(view.copyCode(*withCode.salesReferralCode));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *withCode.salesReferralCode);
}

TEST_F(SalesScreensTest, ThePortfolioLoadsOnceUnderAModalSpinner)
{
    const QString rep = seat("rep@example.com", "sales", {{"salesReferralCode", "AB23CD45"}});
    // One user whose portfolio owner is the rep, which gives the list exactly one row below.
    ASSERT_TRUE(runTask(service->setDocument("Users/joined", {{"salesPortfolioOwnerUid", rep},
                                                              {"userProvider", QVariantMap{{"displayName", "Jo Doe"}}}}))
                    .ok());
    account.push(stored(rep));
    SalesView view(sales, account, back, {});
    view.resize(1000, 700);
    view.show();

    // Opens the list, notes whether another modal came first, closes the list and waits for the
    // task. It is run twice on the same controller: the first time has to load, the second finds
    // the list already kept.
    const auto openList = [&](bool expectSpinner) {
        bool done = false;
        bool sawSpinner = false;
        // The pointers are passed as arguments because a coroutine keeps its parameters in its own
        // frame. Captures would belong to the temporary lambda, which is gone once this statement
        // ends while the coroutine is still waiting.
        GuardedScope::start([](SalesView* v, bool* finished) -> QCoro::Task<void> {
            auto opening = v->openReferralsList();
            co_await opening;
            *finished = true;
        }(&view, &done));
        OrvaneModalRoute* list = nullptr;
        // The routes are looked at between events, since the spinner may be there only briefly. A
        // modal without a member list counts as the spinner; the loop ends when the one with the
        // list appears.
        processEventsWhile([&] {
            for (OrvaneModalRoute* route : view.findChildren<OrvaneModalRoute*>()) {
                if (route->findChild<SalesPortfolioMemberList*>())
                    list = route;
                else
                    sawSpinner = true;
            }
            return list == nullptr;
        });
        EXPECT_EQ(sawSpinner, expectSpinner);
        if (list) {
            EXPECT_EQ(list->findChildren<QWidget*>("salesMemberRow").size(), 1);
            // The opening task ends only after the list is closed, so this must come before the
            // wait below.
            list->pop();
        }
        // The task writes to the local flag through a pointer and must be finished before the
        // lambda returns.
        processEventsUntil(done);
    };
    openList(true);
    EXPECT_TRUE(sales.portfolioLoaded());
    // Counted from after the first load. A second load would announce itself through the changed
    // signal.
    int changes = 0;
    QObject::connect(&sales, &ControllerSales::changed, [&] { ++changes; });
    openList(false);
    EXPECT_EQ(changes, 0) << "the kept list opens at once";
}

TEST_F(SalesScreensTest, TheTeamSearchesOnlyForAnAddressPromotesAtOnceAndMarksEachRepBusy)
{
    const QString member = seat("new@example.com", "member");
    // The $100 booked for March 2025 returns in the rep's line after the promotion as $100 spend
    // and $5 commission. The role is still member, so the team starts without this rep.
    const QString rep = seat("rep@example.com", "member", {{"salesMonthlyVolumeUsd", QVariantMap{{"2025-03", 100.0}}}});
    const QString manager = seat("boss@example.com", "salesmanager");
    account.push(stored(manager));
    SalesTeamView view(sales, account, back, {});
    view.show();
    // Searching and promoting wait until the team's leader is known, which is when the first load
    // has brought its result.
    ASSERT_TRUE(processEventsWhile([&] { return !sales.teamLeader(); }));
    settle();
    EXPECT_TRUE(view.showsManagerRow());
    EXPECT_EQ(view.teamSubtitle(), "Search by email to grant the sales role");

    // Part of an address finds nothing, although a matching user exists. The full address below is
    // found even with spaces around it.
    view.searchRow()->setText("rep");
    runTask(view.runSearch());
    EXPECT_TRUE(view.hits().isEmpty());
    view.searchRow()->setText("  rep@example.com ");
    runTask(view.runSearch());
    ASSERT_EQ(view.hitRows().size(), 1);
    ASSERT_TRUE(view.hitRows().first()->actionButton());
    EXPECT_EQ(view.hitRows().first()->actionButton()->text(), "Make sales");

    // Clears the hits and loads the team again, so the rep moves from the search result to the
    // team's rows.
    runTask(view.promote(rep));
    // The promotion's reload may wait for the screen's first load to end.
    processEventsWhile([&] { return sales.isLoadingTeam(); });
    settle();
    EXPECT_TRUE(view.hits().isEmpty());
    ASSERT_EQ(view.repRows().size(), 1) << "the team was loaded again";
    EXPECT_EQ(view.teamSubtitle(), "1 rep · you + reps");
    EXPECT_TRUE(view.repRows().first()->figuresText().startsWith("$5 commission · $100 spend · your override $0"));

    runTask(view.promote(member));
    // The task is kept, not yet run to its end. It has already begun when the call returns, so the
    // busy mark can be read before the backend answers, and it names this rep alone.
    auto changing = view.setRepPercent(rep, 2);
    EXPECT_EQ(view.busyRepUids(), QSet<QString>{rep});
    runTask(std::move(changing));
    EXPECT_TRUE(view.busyRepUids().isEmpty());
    // Read from the backend's document, so the new share was really stored and not just shown.
    EXPECT_EQ(document(rep).value("salesRepCommissionPercent").toInt(), 2);
    processEventsWhile([&] { return sales.isLoadingTeam(); });
    settle();
    ASSERT_EQ(view.repRows().size(), 2);
    EXPECT_EQ(view.teamSubtitle(), "2 reps · you + reps");
}

TEST_F(SalesScreensTest, TheOrganisationIsForAdministratorsAndKeepsOpenCardsAcrossReloads)
{
    // Each role gets its own user and a new view, as access depends on the user pushed last. Even
    // a sales manager, who may open the team screen, is refused here.
    for (const char* role : {"member", "salesmanager", "accountant"}) {
        account.push(stored(seat(QStringLiteral("%1@example.com").arg(role), role)));
        SalesAdminView view(sales, account, back, {});
        EXPECT_FALSE(view.allowed()) << role;
    }
    // The organisation's whole volume is this $100 in one month. That is why the total is $5 for
    // March and again $5 for the year 2025.
    const QString manager = seat("boss@example.com", "salesmanager",
                                 {{"salesMonthlyVolumeUsd", QVariantMap{{"2025-03", 100.0}}}});
    account.push(stored(seat("admin@example.com", "admin")));
    SalesAdminView view(sales, account, back, {});
    ASSERT_TRUE(view.allowed());
    // The view is never shown in this test, so the load is started by hand.
    runTask(view.reload());
    settle();
    EXPECT_EQ(view.organisationState(), "cards");
    EXPECT_EQ(view.totalLine(), "Total commissions March 2025: $5");
    // Opens the manager's card, which has no reps under it and says so.
    view.toggleManager(manager);
    settle();
    EXPECT_TRUE(view.openCardTexts().contains("No sales reps under this manager"));

    // Changing the period loads the overview again. The open state is kept by the manager's uid,
    // so it survives the cards being replaced. The month is passed along but plays no part in the
    // texts for a year.
    view.choosePeriod({SalesPeriodScope::year, 2025, 3});
    processEventsWhile([&] { return sales.isLoadingAdminOverview(); });
    settle();
    EXPECT_TRUE(view.expandedManagerUids().contains(manager));
    EXPECT_TRUE(view.openCardTexts().contains("Team total · 2025")) << "the card stayed open";
    EXPECT_EQ(view.totalLine(), "Total commissions 2025: $5");

    // The spellings vary on purpose of the check: "SalesManager" and "superadmin" must be
    // recognised whatever their case. An empty optional means that no status is given for the
    // role.
    const std::pair<const char*, std::optional<QString>> hits[] = {
        {"SalesManager", "Already manager"}, {"Sales", "Ineligible"}, {"ADMIN", "Ineligible"},
        {"superadmin", "Ineligible"},        {"member", std::nullopt}, {"dev", std::nullopt},
        {"accountant", std::nullopt}};
    for (const auto& [role, status] : hits)
        EXPECT_EQ(SalesAdminView::hitStatusFor(QString::fromLatin1(role)), status) << role;
}
