// The back office as its staff and a plain user meet it on the embedded
// backend, whose sample back office is on: the store's first account becomes
// its super admin with a sales portfolio of past months. That administrator
// opens the sales dashboard, switches period and month and rotates the
// referral code; finds the plain user in the user directory, adds to their token
// balance with a note of what was paid and bans them. The banned user's next
// sign-in reaches the banned screen; an accountant opens accounting from the
// wallet and sees the month's revenue from that payment; the ban is lifted and
// the user, signed in again, finds the new balance on their editor's token
// chip. The plain user reaches none of the staff screens, and the backend
// refuses their calls to the staff endpoints and their reads of the staff's
// data.
//
// The accountant's role is given as the backend's operator gives roles: with
// the store's service rights (no endpoint or screen hands out staff roles).
//
// Clicks and keys only; the screens' objects are only read. Every failure
// names its step.

#include "road_fixture.h"
#include "road_screens.h"
#include "road_walk.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/sales_controller/controller_sales.h"
#include "firebase/local_backend.h"
#include "firebase/store/local_document_backend.h"
#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_store_clock.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/settings/app_paths.h"
#include "infra/settings/app_settings.h"
#include "orvane/platform/coded_exception.h"
#include "orvane/platform/firebase/acting_user.h"
#include "orvane/platform/firebase/document_store.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "remote/services/services.h"
#include "view/account_banned_view/account_banned_view.h"
#include "view/accounting_view/accounting_view.h"
#include "view/billing_view/billing_view.h"
#include "view/dashboard_view/dashboard_view.h"
#include "view/project_editor_view/project_editor_view.h"
#include "view/sales_admin_view/sales_admin_view.h"
#include "view/sales_team_view/sales_team_view.h"
#include "view/sales_view/sales_view.h"
#include "view/user_admin_view/user_admin_view.h"
#include "widgets/billing/account_billing_chip_widget.h"
#include "widgets/billing/ide_token_balance_chip_widget.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"
#include "widgets/sales_view/sales_dashboard_panels.h"
#include "widgets/sales_view/sales_filters.h"
#include "widgets/sales_view/sales_referral_panel.h"
#include "widgets/user_admin_view/user_admin_dialogs.h"
#include "widgets/user_admin_view/user_admin_user_tile.h"

#include "support/coro_test.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using road::click;
using road::press;

// Three accounts take turns in one store, and the address is what later sign-ins pick them by.
const QString adminEmail = QStringLiteral("ada@backoffice.example");
const QString memberEmail = QStringLiteral("pat@backoffice.example");
const QString memberName = QStringLiteral("Pat Plain");
const QString accountantEmail = QStringLiteral("alan@backoffice.example");
// What the administrator adds, and the note of the payment the accountant sees.
constexpr qint64 addedTokens = 250000;
// Step 7 looks for "$25" on the accounting screen, so the amount here and the text there must
// change together.
const QString paymentNote = QStringLiteral("Paid by bank transfer, $25");

// The helpers look widgets up anew on each call instead of keeping pointers, because pages and
// rows come and go during the walk. Where a lookup can fail they return null, false or a text that
// is empty on success.
class BackOfficeRoad : public road::RoadFixture {
protected:
    // Hides the base's static function of the same name, so that one has to be called by hand. The
    // setting is written before the test body starts the app, because the sample back office must
    // be on when the first account is created.
    static void SetUpTestSuite()
    {
        RoadFixture::SetUpTestSuite();
        AppSettings::instance().set(QString::fromLatin1(SettingKey::devSampleOrganisation), QStringLiteral("true"));
    }

    bool waitFor(const std::function<bool()>& condition) { return walk.waitFor(condition); }
    std::string pages() const { return walk.pages().join(u',').toStdString(); }
    std::string shown() const { return road::textsOn(walk.topPage()).toStdString(); }
    DashboardView* dashboard() const { return walk.top<DashboardView>(); }
    // Empty while no user model is loaded, so it is read only after a sign-in has succeeded.
    QString signedInUid() const
    {
        const std::optional<UserModel>& user = appContainer().read(controllerAccount).userModel();
        return user ? user->uid() : QString();
    }
    // The dashboard's staff button `tooltip`, when it shows.
    QWidget* staffButton(const QString& tooltip) const
    {
        // A missing dashboard, a missing button and a hidden one all give null, so a check for
        // null means that the user cannot see the button.
        QWidget* button = dashboard() ? dashboard()->toolbarButton(tooltip) : nullptr;
        return button && button->isVisible() ? button : nullptr;
    }

    // Whether the backend refuses the signed-in user's call with permission-denied.
    template <class Call>
    static QString refused(const char* what, Call call)
    {
        // The call is passed as a function so that its task is both created and run inside the
        // try. The result is empty only for permission-denied: an answer gives "... was answered",
        // and a code such as "not-found" gives a text with that code and its message. Exceptions
        // of other types pass through to the test.
        try {
            runTask(call());
            return QStringLiteral("%1 was answered").arg(QString::fromLatin1(what));
        } catch (const orvane::platform::CodedException& error) {
            return error.code() == QStringLiteral("permission-denied")
                       ? QString()
                       : QStringLiteral("%1 failed with %2: %3").arg(QString::fromLatin1(what), error.code(), error.message());
        }
    }

    // The plain user's row, when the directory shows it alone.
    static UserAdminUserTileWidget* memberRow(UserAdminView* directory)
    {
        // Needs exactly one tile. With three tiles showing, one of them the user's, the answer is
        // still null, so a row returned here also proves that the search has narrowed the list.
        const QList<UserAdminUserTileWidget*> tiles = directory->tiles();
        return tiles.size() == 1 && road::showsText(tiles.first(), memberEmail) ? tiles.first() : nullptr;
    }
    // The directory searched for the plain user, until their row shows alone.
    bool searchForMember(UserAdminView* directory)
    {
        OrvaneSearchTextField* search = directory->searchField();
        if (!search)
            return false;
        road::typeInto(search->field()->lineEdit(), memberEmail);
        return waitFor([&] { return memberRow(directory) != nullptr; });
    }

    // The confirmation on top answered with `label`.
    QString confirmWith(const QString& label)
    {
        // Assigned by the poll below. The label is searched for only inside the topmost modal
        // route, so a button with the same text on the page underneath is not clicked.
        QAbstractButton* button = nullptr;
        if (!waitFor([&] {
                OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
                return (button = route ? road::buttonWithText(route, label) : nullptr) != nullptr;
            }))
            return QStringLiteral("no confirmation with \"%1\"; shown: %2").arg(label, road::shownTexts());
        click(button);
        return {};
    }
};

// The order of the steps carries the story: the administrator has to be the store's first account,
// the payment of step 5 is the revenue of step 7, and the ban of step 5 stands until step 8.
TEST_F(BackOfficeRoad, StaffWorkTheirScreensAndAPlainUserReachesNone)
{
    // Turns off buffering of stdout, so that output printed before a crash or a kill is not lost.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QString adminUid;
    {
        SCOPED_TRACE("step 1: the store's first account becomes its super admin");
        ASSERT_EQ(walk.start(), QString());
        ASSERT_EQ(walk.signInNewUser(adminEmail, QStringLiteral("Ada Byron")), QString());
        // Kept for step 2, where the plain user aims a ban and a read at this account.
        adminUid = signedInUid();
        // The role can arrive after the dashboard shows, so the buttons are waited for and not
        // read once.
        EXPECT_TRUE(waitFor([&] { return staffButton(QStringLiteral("Users")) && staffButton(QStringLiteral("Sales")); }))
            << "the first account's dashboard has no Users or Sales button";
        ASSERT_EQ(road::signOut(walk), QString());
    }

    QString memberUid;
    {
        SCOPED_TRACE("step 2: a plain user with a project reaches no staff screen; the backend refuses their calls");
        ASSERT_EQ(walk.signInNewUser(memberEmail, memberName), QString());
        memberUid = signedInUid();
        // Gives step 9 a project card to open, whose editor holds the token chip.
        ASSERT_EQ(walk.createWebProject(QStringLiteral("Plain Shop")), QString());
        ASSERT_EQ(walk.backToDashboard(), QString());
        // Time for the role to arrive, were it to change anything.
        QTest::qWait(300);
        // Absence can only be read once, not waited for, which is why the pause has to come before
        // these checks.
        EXPECT_EQ(staffButton(QStringLiteral("Users")), nullptr) << "a plain user sees Users";
        EXPECT_EQ(staffButton(QStringLiteral("Sales")), nullptr) << "a plain user sees Sales";
        // The page stack before a screen opens is what leaveScreen is later told to get back to.
        const QStringList before = walk.pages();
        ASSERT_EQ(road::openScreen(walk, dashboard()->findChild<AccountBillingChipWidget*>(), AppRoutes::billingView), QString());
        auto* wallet = walk.top<BillingView>();
        ASSERT_NE(wallet, nullptr);
        EXPECT_EQ(wallet->accountingButton(), nullptr) << "a plain user's wallet offers Accounting";
        ASSERT_EQ(road::leaveScreen(walk, before), QString());

        Services& services = appContainer().read(backendServices);
        // These calls go straight to the services, past the screens, so a refusal has to come from
        // the backend and not from a hidden button.
        EXPECT_EQ(refused("banning the administrator", [&] { return services.adminSetUserBanned(adminUid, true); }), QString());
        // The target is the user's own account: owning it gives no right to set its balance.
        EXPECT_EQ(refused("their own balance set", [&] {
                      return services.adminSetUserTokenBalance(memberUid, QStringLiteral("set"), 999999999);
                  }), QString());
        const QDate today = QDate::currentDate();
        EXPECT_EQ(refused("the sales organisation's overview", [&] {
                      return services.getSalesAdminOverview(QStringLiteral("month"), today.year(), today.month());
                  }), QString());
        EXPECT_EQ(refused("a promotion to sales", [&] { return services.promoteUserToSales(memberUid); }), QString());
        // Reads report a refusal through their result and not by an exception, so refused() does
        // not fit here. A single document says failed(), a list comes back without a value.
        EXPECT_TRUE(runTask(CRUDFirestore::readDocument(QStringLiteral("Users"), adminUid)).failed())
            << "a plain user reads the administrator's account";
        EXPECT_FALSE(runTask(CRUDFirestore::getDocuments(AppConstant::transactionHistoryCollection)).has_value())
            << "a plain user reads the whole token ledger";
        ASSERT_EQ(road::signOut(walk), QString());
    }

    {
        SCOPED_TRACE("step 3: an accountant's account, its role given with the store's service rights");
        ASSERT_EQ(walk.signInNewUser(accountantEmail, QStringLiteral("Alan Ledger")), QString());
        const QString accountantUid = signedInUid();
        ASSERT_EQ(road::signOut(walk), QString());
        // Built from the backend's own constants, so a renamed folder or store file is followed
        // here.
        const QString file = QDir(AppPaths::dataDir())
                                 .filePath(orvane::platform::firebase::LocalBackend::defaultFolderName + QLatin1Char('/') +
                                           orvane::platform::firebase::LocalBackend::storeFileName);
        // Opens the store file a second time, beside the app's own backend. Opening can fail, so
        // the result is checked before value() is taken.
        auto opened = orvane::platform::firebase::LocalDocumentBackend::open(file, appStoreClock());
        ASSERT_TRUE(opened.ok()) << file.toStdString();
        // The rights depend on whom the store acts as. The role is written while the accountant is
        // signed out, so the sign-in of step 7 is the first to meet it.
        const auto operatorStore = opened.value()->storeActingAs(orvane::platform::firebase::ActingUser::service());
        ASSERT_TRUE(runTask(operatorStore->updateDocument(QStringLiteral("Users/") + accountantUid,
                                                          {{QStringLiteral("userRole"), QStringLiteral("accountant")}}))
                        .ok());
    }

    {
        SCOPED_TRACE("step 4: the administrator's sales dashboard with its seeded months: period, month, a rotated code");
        ASSERT_EQ(walk.signInKnownUser(adminEmail), QString());
        ASSERT_TRUE(waitFor([&] { return staffButton(QStringLiteral("Sales")) != nullptr; }));
        const QStringList before = walk.pages();
        ASSERT_EQ(road::openScreen(walk, staffButton(QStringLiteral("Sales")), AppRoutes::salesView), QString());
        SalesView* sales = walk.top<SalesView>();
        ASSERT_NE(sales, nullptr);
        // The code the screen asks for on opening, then the seeded figures:
        // an amount above nothing, the portfolio's spend of the running month.
        const auto code = [&] {
            // The panel is fetched on each call and can be null. A text of one character counts as
            // no code, which makes the waits below run on past the placeholder.
            const QString shownCode = sales->referralPanel() ? sales->referralPanel()->codeText().trimmed() : QString();
            return shownCode.size() > 1 ? shownCode : QString(); // "—" while there is none
        };
        ASSERT_TRUE(waitFor([&] { return !code().isEmpty(); })) << "no referral code; shown: " << shown();
        // Needs a digit other than zero before the decimal point: "$1,250" and "$40.50" match,
        // "$0", "$0.00" and "$0.75" do not.
        static const QRegularExpression amount(QStringLiteral("\\$[0-9,]*[1-9][0-9,]*(\\.[0-9]+)?"));
        const auto figures = [&] { return sales->overview() ? road::textsOn(sales->overview()) : QString(); };
        // The content state alone is not enough, as the overview could show zero amounts; one real
        // amount has to be there too.
        ASSERT_TRUE(waitFor([&] { return sales->bodyState() == QStringLiteral("content") && amount.match(figures()).hasMatch(); }))
            << "no seeded figures; state " << sales->bodyState().toStdString() << "; shown: " << shown();

        // The year, then the month again, then the month before this one.
        const auto filter = [&] { return sales->findChild<SalesPeriodFilterWidget*>(); };
        const auto chip = [&](const QString& label) {
            // Returns a finder that searches the chips again at each call. The label is captured
            // by value because it is a parameter that is gone when the finder runs; filter is a
            // local of this block and can be held by reference.
            return [&, label]() -> QWidget* {
                for (OrvaneOptionChip* each : filter() ? filter()->scopeChips() : QList<OrvaneOptionChip*>())
                    if (each->label() == label)
                        return each;
                return nullptr;
            };
        };
        // The baseline for the comparisons below: the year and the earlier month must differ from
        // this text, and the return to the month must equal it.
        const QString monthFigures = figures();
        ASSERT_EQ(road::pressFound(walk, chip(QStringLiteral("Year")), QStringLiteral("Year choice")), QString());
        // The amount is checked as well because an overview that is empty while it reloads also
        // differs from the month's text.
        EXPECT_TRUE(waitFor([&] { return figures() != monthFigures && amount.match(figures()).hasMatch(); }))
            << "the year shows the month's figures: " << figures().toStdString();
        ASSERT_EQ(road::pressFound(walk, chip(QStringLiteral("Month")), QStringLiteral("Month choice")), QString());
        // An ASSERT, since the check of the earlier month below means something only if the
        // figures are back at the baseline.
        ASSERT_TRUE(waitFor([&] { return figures() == monthFigures; })) << "back on the month: " << figures().toStdString();
        const auto months = [&] { return filter() ? filter()->menu() : nullptr; };
        ASSERT_TRUE(waitFor([&] { return months() && months()->options().size() >= 2; })) << "fewer than two months offered";
        const QString thisMonth = months()->displayText();
        // The options run from the newest month back, so index 1 is the month before the running
        // one. The size was checked above.
        const QString lastMonth = months()->options().at(1);
        ASSERT_EQ(road::chooseFromPopup(walk, [&] { click(months()->button()); }, lastMonth), QString());
        // The label can switch before the figures do, so both have to change. This relies on the
        // two months having different seeded figures.
        EXPECT_TRUE(waitFor([&] {
            return months() && months()->displayText() == lastMonth && figures() != monthFigures &&
                   amount.match(figures()).hasMatch();
        })) << "the month before " << thisMonth.toStdString() << " shows: " << figures().toStdString();

        // A new code in place of the first.
        const QString first = code();
        // The panel offers rotation in one of two places: a text button or, without that, the
        // filled button. The filled button can also read "Copy code", and pressing that would
        // leave the code as it is, so it is passed over and null is returned.
        ASSERT_EQ(road::pressFound(walk, [&]() -> QWidget* {
            SalesReferralPanelWidget* panel = sales->referralPanel();
            if (!panel)
                return nullptr;
            if (panel->rotateTextButton())
                return panel->rotateTextButton();
            return panel->filledButton() && panel->filledButton()->text() != QStringLiteral("Copy code") ? panel->filledButton()
                                                                                                         : nullptr;
        }, QStringLiteral("Rotate")), QString());
        // Without the first condition the moment between the two codes, when code() is empty,
        // would already count as a change.
        EXPECT_TRUE(waitFor([&] { return !code().isEmpty() && code() != first; }))
            << "the code stays " << first.toStdString() << "; shown: " << road::shownTexts().toStdString();

        // The team and the organisation, each reached from the dashboard's
        // shortcuts: the administrator's own reps, and the other manager.
        const QStringList onSales = walk.pages();
        // Row 0 leads to the team and row 1 to the organisation. Waiting for row 1 covers both,
        // because it needs more than one row.
        const auto shortcut = [&](int index) -> QWidget* {
            SalesNavShortcutsWidget* shortcuts = sales->shortcuts();
            return shortcuts && shortcuts->rows().size() > index ? shortcuts->rows().at(index) : nullptr;
        };
        ASSERT_TRUE(waitFor([&] { return shortcut(1) != nullptr; })) << "no team and organisation shortcuts: " << shown();
        ASSERT_EQ(road::openScreen(walk, shortcut(0), AppRoutes::salesTeamView), QString());
        SalesTeamView* team = walk.top<SalesTeamView>();
        ASSERT_NE(team, nullptr);
        // The exact count comes with the names so that an extra row, such as another manager's
        // rep, would fail too.
        EXPECT_TRUE(waitFor([&] {
            return team->repRows().size() == 2 && road::showsText(team, QStringLiteral("Ines Laurent")) &&
                   road::showsText(team, QStringLiteral("Tom Becker"));
        })) << "the team shows: " << shown();
        ASSERT_EQ(road::leaveScreen(walk, onSales), QString());
        // The lambdas above capture this pointer by reference, so assigning it here makes
        // shortcut() read the page that is now on top.
        sales = walk.top<SalesView>();
        ASSERT_NE(sales, nullptr);
        ASSERT_TRUE(waitFor([&] { return shortcut(1) != nullptr; }));
        ASSERT_EQ(road::openScreen(walk, shortcut(1), AppRoutes::salesAdminView), QString());
        SalesAdminView* organisation = walk.top<SalesAdminView>();
        ASSERT_NE(organisation, nullptr);
        // Read once without a wait, so the page has to know the right to it as soon as it is open.
        EXPECT_TRUE(organisation->allowed());
        EXPECT_TRUE(waitFor([&] {
            return organisation->organisationState() == QStringLiteral("cards") &&
                   road::showsText(organisation, QStringLiteral("Maya Chen")) && !organisation->totalLine().isEmpty();
        })) << "the organisation shows " << organisation->organisationState().toStdString() << ": " << shown();
        ASSERT_EQ(road::leaveScreen(walk, onSales), QString());

        // The portfolio and the team the sales screens keep for this account.
        ControllerSales& held = appContainer().read(salesController);
        // Loads both lists into the controller that step 7 reads under another account. Without
        // something held here, the check there that nothing stays would pass even if sign-out
        // cleared nothing.
        runTask(held.loadPortfolioMembers());
        runTask(held.loadTeamReps());
        EXPECT_EQ(held.portfolioMembers().size(), 4) << "the administrator's portfolio";
        EXPECT_TRUE(held.teamLeader().has_value()) << "the administrator's team";
        ASSERT_EQ(road::leaveScreen(walk, before), QString());
    }

    {
        SCOPED_TRACE("step 5: the administrator finds the plain user, adds a payment's tokens to their balance and bans them");
        const QStringList before = walk.pages();
        ASSERT_EQ(road::openScreen(walk, staffButton(QStringLiteral("Users")), AppRoutes::userAdminView), QString());
        auto* directory = walk.top<UserAdminView>();
        ASSERT_NE(directory, nullptr);
        // The full list must have loaded before the search is typed, so that the single row found
        // afterwards is the search's doing.
        ASSERT_TRUE(waitFor([&] { return directory->listState() == QStringLiteral("rows"); }))
            << "the directory shows " << directory->state().toStdString() << "/" << directory->listState().toStdString();
        ASSERT_TRUE(searchForMember(directory))
            << "the search finds no single row for " << memberEmail.toStdString() << ": " << shown();
        // Takes one of the tile's button getters and returns a finder for it. The row is looked up
        // at each call and can be null for a while; the getter is captured by value because the
        // parameter is gone by then.
        const auto rowButton = [&](QPushButton* (UserAdminUserTileWidget::*button)() const) {
            return [&, button]() -> QWidget* {
                UserAdminUserTileWidget* row = memberRow(directory);
                return row ? (row->*button)() : nullptr;
            };
        };
        ASSERT_EQ(road::pressFound(walk, rowButton(&UserAdminUserTileWidget::tokenButton), QStringLiteral("token button")),
                  QString());
        UserAdminTokenDialog* tokens = nullptr;
        ASSERT_TRUE(waitFor([&] { return (tokens = window.findChild<UserAdminTokenDialog*>()) && tokens->isVisible(); }))
            << "no token balance dialog";
        // Tokens added on top of what the account has: a payment's.
        OrvaneOptionChip* add = nullptr;
        for (OrvaneOptionChip* chip : tokens->findChildren<OrvaneOptionChip*>())
            if (chip->label() == QStringLiteral("Add"))
                add = chip;
        ASSERT_NE(add, nullptr);
        press(add);
        // Checked before the amount is typed: in a mode that sets the balance, 250000 would
        // replace what the user has, and step 9 would miss the grant.
        ASSERT_EQ(tokens->mode(), UserAdminTokenMode::add);
        road::typeInto(tokens->amountField()->lineEdit(), QString::number(addedTokens));
        road::typeInto(tokens->noteField()->lineEdit(), paymentNote);
        click(tokens->updateButton());
        // Not saving is also true before the save has begun, so a message has to be there as well.
        // It can tell of a failure, which is why success() is checked next.
        ASSERT_TRUE(waitFor([&] { return !tokens->saving() && tokens->message().has_value(); }));
        EXPECT_TRUE(tokens->success()) << tokens->message().value_or(QString()).toStdString();
        QAbstractButton* close = road::buttonWithText(OrvaneModalRoute::topOf(&window), QStringLiteral("Close"));
        ASSERT_NE(close, nullptr);
        click(close);
        // Waits until the dialog no longer exists, not just until it is hidden, so that it cannot
        // lie over the row's ban button.
        ASSERT_TRUE(waitFor([&] { return window.findChild<UserAdminTokenDialog*>() == nullptr; }));

        ASSERT_EQ(road::pressFound(walk, rowButton(&UserAdminUserTileWidget::banButton), QStringLiteral("Ban button")),
                  QString());
        ASSERT_EQ(confirmWith(QStringLiteral("Ban user")), QString());
        // Fetches the row again at each poll, since the pointer to an earlier tile may not outlast
        // a refresh of the list.
        EXPECT_TRUE(waitFor([&] {
            UserAdminUserTileWidget* now = memberRow(directory);
            return now && now->chipTexts().contains(QStringLiteral("Banned"));
        })) << "the row does not show the ban: " << shown();
        ASSERT_EQ(road::leaveScreen(walk, before), QString());
        ASSERT_EQ(road::signOut(walk), QString());
    }

    {
        SCOPED_TRACE("step 6: the banned user's next sign-in reaches the banned screen");
        // Only the account is chosen here and the page that follows is waited for separately,
        // because this sign-in must not end on the dashboard.
        ASSERT_EQ(walk.chooseAccount(memberEmail, QString()), QString());
        // The banned screen has to be the only page, with nothing under it to go back to.
        EXPECT_TRUE(waitFor([&] { return walk.pages() == QStringList{AppRoutes::accountBannedView}; }))
            << "the banned user reached " << pages();
        // Signing out has to work from the banned screen as well, or the accountant could not sign
        // in next.
        ASSERT_EQ(road::signOut(walk), QString());
    }

    {
        SCOPED_TRACE("step 7: the accountant opens accounting from the wallet and sees the month's revenue");
        ASSERT_EQ(walk.signInKnownUser(accountantEmail), QString());
        EXPECT_EQ(staffButton(QStringLiteral("Users")), nullptr) << "an accountant sees Users";
        // Nothing of the administrator's sales figures stays for the next account.
        ControllerSales& held = appContainer().read(salesController);
        // Reads what the controller holds before anything is loaded for this account, so it finds
        // leftovers of the administrator's session.
        EXPECT_TRUE(held.portfolioMembers().isEmpty() && !held.portfolioLoaded()) << "the administrator's portfolio stays";
        EXPECT_TRUE(held.teamReps().isEmpty() && !held.teamLeader()) << "the administrator's team stays";
        // Now the lists are asked for with the accountant's own rights. This is a second question:
        // the backend must not answer with the administrator's data.
        runTask(held.loadPortfolioMembers());
        runTask(held.loadTeamReps());
        EXPECT_TRUE(held.portfolioMembers().isEmpty()) << "the accountant is shown the administrator's portfolio";
        EXPECT_FALSE(held.teamLeader().has_value()) << "the accountant is shown the administrator's team";
        const QStringList before = walk.pages();
        ASSERT_EQ(road::openScreen(walk, dashboard()->findChild<AccountBillingChipWidget*>(), AppRoutes::billingView), QString());
        auto* wallet = walk.top<BillingView>();
        ASSERT_NE(wallet, nullptr);
        // The counterpart of step 2, where the same button is null for a plain user; here only the
        // role given in step 3 makes the difference.
        ASSERT_NE(wallet->accountingButton(), nullptr) << "the accountant's wallet offers no Accounting";
        ASSERT_EQ(road::openScreen(walk, wallet->accountingButton(), AppRoutes::accountingView), QString());
        auto* accounting = walk.top<AccountingView>();
        ASSERT_NE(accounting, nullptr);
        EXPECT_TRUE(waitFor([&] {
            return accounting->bodyState() == QStringLiteral("content") && road::showsText(accounting, QStringLiteral("$25"));
        })) << "accounting shows " << accounting->bodyState().toStdString() << ": " << shown();
        // Two screens are open over the dashboard, so they are left one at a time: from dashboard,
        // billing, accounting to dashboard, billing, and then to the dashboard alone.
        ASSERT_EQ(road::leaveScreen(walk, before + QStringList{AppRoutes::billingView}), QString());
        ASSERT_EQ(road::leaveScreen(walk, before), QString());
        ASSERT_EQ(road::signOut(walk), QString());
    }

    {
        SCOPED_TRACE("step 8: the administrator lifts the ban");
        ASSERT_EQ(walk.signInKnownUser(adminEmail), QString());
        ASSERT_TRUE(waitFor([&] { return staffButton(QStringLiteral("Users")) != nullptr; }));
        const QStringList before = walk.pages();
        ASSERT_EQ(road::openScreen(walk, staffButton(QStringLiteral("Users")), AppRoutes::userAdminView), QString());
        auto* directory = walk.top<UserAdminView>();
        ASSERT_NE(directory, nullptr);
        ASSERT_TRUE(searchForMember(directory)) << shown();
        // The same button bans and unbans, depending on the row's state. The confirmation's label
        // tells which it was: waiting for "Unban user" fails if a second ban is about to be asked
        // for.
        ASSERT_EQ(road::pressFound(walk, [&]() -> QWidget* {
            UserAdminUserTileWidget* row = memberRow(directory);
            return row ? row->banButton() : nullptr;
        }, QStringLiteral("Unban button")), QString());
        ASSERT_EQ(confirmWith(QStringLiteral("Unban user")), QString());
        // The row must be present: while the list reloads there is none, and without that check
        // its absence would count as a lifted ban.
        EXPECT_TRUE(waitFor([&] {
            UserAdminUserTileWidget* now = memberRow(directory);
            return now && !now->chipTexts().contains(QStringLiteral("Banned"));
        })) << "the row still shows the ban: " << shown();
        ASSERT_EQ(road::leaveScreen(walk, before), QString());
        ASSERT_EQ(road::signOut(walk), QString());
    }

    {
        SCOPED_TRACE("step 9: the user signs in again; their editor's token chip shows the balance with what the administrator added");
        // Getting past the sign-in is itself a check that the lifted ban has reached the backend.
        ASSERT_EQ(walk.signInKnownUser(memberEmail), QString());
        ASSERT_EQ(walk.openProjectCard({QStringLiteral("Plain Shop"), QStringLiteral("plain_shop")}), QString());
        // The embedded backend's grant to every new account, and what was added.
        const qint64 balance =
            AppSettings::instance().value(QString::fromLatin1(SettingKey::devGrantTokens)).toLongLong() + addedTokens;
        IdeTokenBalanceChipWidget* chip = walk.editorView()->modeBar()->tokenChip();
        // The expected text comes from the chip's own label function, so a change of number format
        // does not break the test. The wait covers a balance that arrives after the editor has
        // opened.
        EXPECT_TRUE(waitFor([&] { return chip->isVisible() && chip->text() == IdeTokenBalanceChipWidget::label(balance, false); }))
            << "the token chip shows \"" << chip->text().toStdString() << "\"";
    }
}

} // namespace
