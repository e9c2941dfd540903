// The sales screens' shared parts: the period and month filters, the referral
// panel's states, member initials, the change badge, the breakpoints of the
// overview and the figure strip, and a rep's share row.

#include "widgets/sales_view/sales_dashboard_panels.h"
#include "widgets/sales_view/sales_filters.h"
#include "widgets/sales_view/sales_referral_panel.h"
#include "widgets/sales_view/sales_team_panels.h"

#include "support/fake_clock.h"
#include "support/sales_screen_fakes.h"
#include "widgets/common/option_chip/orvane_option_chip.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Time is fixed at local noon on 10 March 2025, so the current month is March in whatever time
// zone the tests run. The scope is declared after the clock it refers to and is therefore
// destroyed before it.
class SalesWidgetsTest : public ::testing::Test {
protected:
    FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::LocalTime).toUTC()};
    FakeClockScope clockScope{clock};
};

// Keys have the form "2024-11". Each month gets the same volume, as the filter tests depend on
// which months exist and not on the amounts.
UserModel withMonths(const QStringList& keys)
{
    UserModel user = salesUser("u", UserRole::admin);
    for (const QString& key : keys)
        user.salesMonthlyVolumeUsd.insert(key, 10.0);
    return user;
}

} // namespace

TEST_F(SalesWidgetsTest, TheYearChoiceIsOfferedOnlyWhenAskedAndSwitchingScopesKeepsTheMonth)
{
    const UserModel user = withMonths({"2024-11", "2025-01"});
    std::optional<SalesPeriodSelection> picked;
    const auto keep = [&](const SalesPeriodSelection& p) { picked = p; };

    // The last two arguments are whether the year scope is offered and whether the filter is
    // compact.
    SalesPeriodFilterWidget monthsOnly({SalesPeriodScope::month, 2025, 1}, user, keep, false, true);
    EXPECT_TRUE(monthsOnly.scopeChips().isEmpty());
    // March 2025 has no volume; it is listed because the clock says it is the current month. The
    // other two come from the user's keys, and the newest is first.
    EXPECT_EQ(monthsOnly.menu()->options(), (QStringList{"March 2025", "January 2025", "November 2024"}));
    monthsOnly.menu()->pick(2);
    EXPECT_EQ(picked, SalesPeriodSelection(SalesPeriodScope::month, 2024, 11));

    SalesPeriodFilterWidget both({SalesPeriodScope::month, 2024, 11}, user, keep, true, false);
    ASSERT_EQ(both.scopeChips().size(), 2);
    EXPECT_TRUE(both.scopeChips().at(0)->isSelected());
    picked.reset();
    // A year selection still carries month 11. That hidden month is what lets a later switch back
    // to months return to November.
    both.chooseScope(SalesPeriodScope::year);
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, SalesPeriodSelection(SalesPeriodScope::year, 2024, 11));
    // A new filter is built from the value the callback reported, so the month can only survive
    // inside the selection itself and not in some state of the first widget.
    SalesPeriodFilterWidget back(*picked, user, keep, true, false);
    EXPECT_EQ(back.menu()->options(), (QStringList{"2025", "2024"}));
    back.chooseScope(SalesPeriodScope::month);
    EXPECT_EQ(*picked, SalesPeriodSelection(SalesPeriodScope::month, 2024, 11)) << "the month was kept";
}

TEST_F(SalesWidgetsTest, TheScopeToggleStaysInPlaceBetweenMonthAndYear)
{
    // The filter is placed at the end of a header row: a width that followed
    // the menu's text ("March 2025" against "2025") moved the toggle sideways.
    const UserModel user = withMonths({"2024-11", "2025-01"});
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "full");
        // The two filters differ in scope alone, so a difference in width can come from nothing
        // but the scope and the texts it leads to.
        SalesPeriodFilterWidget month({SalesPeriodScope::month, 2025, 3}, user, {}, true, compact);
        SalesPeriodFilterWidget year({SalesPeriodScope::year, 2025, 3}, user, {}, true, compact);
        EXPECT_EQ(month.sizeHint().width(), year.sizeHint().width());
        EXPECT_EQ(month.minimumSizeHint().width(), year.minimumSizeHint().width());
    }
}

TEST_F(SalesWidgetsTest, UnlistedSelectionsShowTheNewestOptionAndNoOptionsShowADash)
{
    // A user without any monthly volume, so the current month and the current year are the only
    // options below.
    const UserModel bare = salesUser("u", UserRole::sales);
    SalesMonthFilterWidget month({2023, 6}, bare, {}, false);
    EXPECT_EQ(month.menu()->options(), QStringList{"March 2025"}) << "the current month only";
    EXPECT_EQ(month.menu()->displayText(), "March 2025");

    SalesPeriodFilterWidget period({SalesPeriodScope::month, 2023, 6}, bare, {}, true, false);
    EXPECT_EQ(period.menu()->displayText(), "March 2025");
    EXPECT_EQ(period.findChild<QLabel*>("salesFilterPeriodLabel")->text(), "June 2023")
        << "the heading keeps the selection's own label";
    SalesPeriodFilterWidget year({SalesPeriodScope::year, 2019, 1}, bare, {}, true, false);
    EXPECT_EQ(year.menu()->displayText(), "2025");

    bool called = false;
    // With no options the given text is dropped in favour of a dash. pick(0) is then out of range
    // and must return without calling the callback.
    SalesPeriodMenuButton empty("Month", {}, "ignored", true, [&](int) { called = true; });
    EXPECT_EQ(empty.displayText(), QStringLiteral("\u2014"));
    EXPECT_FALSE(empty.button()->isEnabled());
    empty.pick(0);
    EXPECT_FALSE(called);
}

TEST_F(SalesWidgetsTest, TheReferralPanelFollowsTheCodesState)
{
    // The clock stands still, so the "expires now" case compares two equal times.
    const QDateTime now = clock.nowUtc();
    struct Case {
        const char* name;
        QString code;
        std::optional<QDateTime> expiry;
        bool rotating;
        QString filled;
        bool filledEnabled;
        bool rotateText;
        QString validityStart;
    };
    // An expiry equal to the current time already counts as expired. During a rotation a code that
    // is still valid can be copied, but with no code the filled button is "Rotate" itself and is
    // disabled.
    const Case cases[] = {
        {"no code", "", std::nullopt, false, "Rotate", true, false, ""},
        {"expired", "AB23CD45", now.addDays(-1), false, "Issue new code", true, false, "Expired "},
        {"expires now", "AB23CD45", now, false, "Issue new code", true, false, "Expired "},
        {"valid", "AB23CD45", now.addDays(3), false, "Copy code", true, true, "Valid until "},
        {"rotating", "AB23CD45", now.addDays(3), true, "Copy code", true, true, "Valid until "},
        {"rotating without code", "", std::nullopt, true, "Rotate", false, false, ""},
    };
    for (const Case& c : cases) {
        SalesReferralPanelInputs in;
        in.code = c.code;
        in.expiry = c.expiry;
        in.rotating = c.rotating;
        // The callbacks are given just when the action makes sense: copy needs a code, and rotate
        // is left out while a rotation is under way.
        if (!c.code.isEmpty())
            in.copy = [] {};
        if (!c.rotating)
            in.rotate = [] {};
        SalesReferralPanelWidget panel(in);
        EXPECT_EQ(panel.filledButton()->text(), c.filled) << c.name;
        EXPECT_EQ(panel.filledButton()->isEnabled(), c.filledEnabled) << c.name;
        // The separate rotate button exists only next to "Copy code". In the other states the
        // filled button already issues the code, so a second one would offer the same action
        // twice.
        EXPECT_EQ(panel.rotateTextButton() != nullptr, c.rotateText) << c.name;
        if (panel.rotateTextButton()) {
            EXPECT_EQ(panel.rotateTextButton()->isEnabled(), !c.rotating) << c.name;
        }
        // Just the start is compared; the text after it is left open.
        if (c.validityStart.isEmpty())
            EXPECT_TRUE(panel.validityText().isEmpty()) << c.name;
        else
            EXPECT_TRUE(panel.validityText().startsWith(c.validityStart)) << c.name;
        EXPECT_EQ(panel.codeBox()->accessibleName(),
                  c.code.isEmpty() ? QStringLiteral("No referral code") : "Referral code " + c.code)
            << c.name;
    }
}

TEST_F(SalesWidgetsTest, TheHeadlineAndTheReferralsButtonFollowTheInsights)
{
    const SalesInsightModel primary{SalesInsightId::expiredCode, "Code expired", "Issue a new one",
                                    SalesInsightAction::rotateCode, "Issue", SalesInsightTone::warning};
    const SalesInsightModel secondary{SalesInsightId::noVolume, "No spend yet", "Follow up", SalesInsightAction::viewReferrals,
                                      "Open list", SalesInsightTone::opportunity};
    int opened = 0;
    // With both insights present the primary one takes the headline and the secondary one goes
    // into the banner. The banner's button opens the list, so there is no separate referrals
    // button.
    SalesReferralPanelInputs both;
    both.code = "AB23CD45";
    both.primary = primary;
    both.secondary = secondary;
    both.openList = [&] { ++opened; };
    SalesReferralPanelWidget withBanner(both);
    EXPECT_EQ(withBanner.headlineTitle(), "Code expired");
    EXPECT_TRUE(withBanner.showsFollowUpBanner());
    EXPECT_FALSE(withBanner.viewReferralsButton());
    withBanner.bannerButton()->click();
    EXPECT_EQ(opened, 1);

    // Without a primary insight the secondary one moves up to the headline, the banner goes and
    // the referrals button appears. The copied callback still counts in the same variable, hence 2
    // after the second click.
    SalesReferralPanelInputs onlySecondary = both;
    onlySecondary.primary.reset();
    SalesReferralPanelWidget headline(onlySecondary);
    EXPECT_EQ(headline.headlineTitle(), "No spend yet");
    EXPECT_FALSE(headline.showsFollowUpBanner());
    ASSERT_TRUE(headline.viewReferralsButton());
    headline.viewReferralsButton()->click();
    EXPECT_EQ(opened, 2);

    SalesReferralPanelWidget none(SalesReferralPanelInputs{});
    EXPECT_EQ(none.headlineTitle(), "Share to earn");
}

TEST_F(SalesWidgetsTest, MemberInitials)
{
    // The first letters of the first two words, in capitals: "ana maria lopez" gives "AM". Extra
    // spaces make no empty words, so "  bo   ek " gives "BE", and a name with no letters left
    // gives "?".
    const std::pair<const char*, const char*> cases[] = {
        {"ana", "A"}, {"ana maria lopez", "AM"}, {"   ", "?"}, {"", "?"}, {"  bo   ek ", "BE"}};
    for (const auto& [name, initials] : cases)
        EXPECT_EQ(salesMemberInitials(QString::fromLatin1(name)), initials) << name;
}

TEST_F(SalesWidgetsTest, ChangesWithinHalfAPercentAreFlatAndAStartFromZeroIsNew)
{
    struct Case {
        double current, previous;
        const char* badge;
        const char* line;
    };
    // 100.4 against 100 is a change of 0.4% and counts as flat; 100.6 is 0.6% and rounds to +1%.
    // From 0 to 5 there is no percentage to compute, so the texts say "New".
    const Case cases[] = {{100.4, 100, "0%", "Flat"}, {100.6, 100, "+1%", "+1%"}, {80, 100, "-20%", "-20%"},
                          {5, 0, "New", "New this period"}};
    for (const Case& c : cases) {
        const SalesDeltaLook look = salesDeltaLook({c.current, c.previous, "February 2025"});
        EXPECT_EQ(look.badgeText, c.badge) << c.current;
        EXPECT_EQ(look.lineText, c.line) << c.current;
    }
}

TEST_F(SalesWidgetsTest, TheOverviewAndTheStripChangeTheirLayoutAtTheirBreakpoints)
{
    // Width, number of tiles, expected columns. The pairs 419/420 and 639/640 sit on either side
    // of a breakpoint; the last entry shows that one tile gets one column even at 900.
    const std::tuple<int, int, int> strip[] = {{639, 4, 2}, {640, 4, 4}, {419, 4, 1}, {420, 4, 2}, {900, 1, 1}};
    for (const auto& [width, count, columns] : strip)
        EXPECT_EQ(SalesKpiStripWidget::columnsFor(width, count), columns) << width;

    SalesOverviewInputs in;
    in.periodLabel = "March 2025";
    in.periodFilter = new QWidget;
    SalesOverviewPanelWidget panel(in);
    panel.resize(719, 600);
    // Shown before the second resize because Qt holds back the resize event of a hidden widget
    // until it is shown, and the layout changes with that event.
    panel.show();
    EXPECT_FALSE(panel.filterBesideHero());
    panel.resize(720, 600);
    EXPECT_TRUE(panel.filterBesideHero());
    EXPECT_EQ(panel.heroLine(), "March 2025") << "no change to show: the period label";

    // A team override decides the fourth tile even in the year scope. Without it the year view
    // counts the months with a non-zero amount: {0, 2, 0, 3} gives "2".
    in.teamOverride = 4.5;
    in.yearScope = true;
    const QList<SalesKpiItem> tiles = SalesOverviewPanelWidget::tilesFor(in);
    EXPECT_EQ(tiles.at(3).label, "Team override");
    in.teamOverride.reset();
    in.seriesAmounts = {0, 2, 0, 3};
    EXPECT_EQ(SalesOverviewPanelWidget::tilesFor(in).at(3).label, "Months earning");
    EXPECT_EQ(SalesOverviewPanelWidget::tilesFor(in).at(3).value, "2");
    in.yearScope = false;
    EXPECT_EQ(SalesOverviewPanelWidget::tilesFor(in).at(3).caption,
              "Monthly total only — daily chart for the current month");
}

TEST_F(SalesWidgetsTest, TheRepShareIsShownClampedWhileWhatTheManagerKeepsIsNot)
{
    // Stored percentage, percentage shown in the choice, and the manager's text. In each row the
    // kept part is 5 minus the shown share: a stored 0 is shown as 1 and leaves 4, a stored 7 is
    // shown as 5 and leaves 0.
    const std::tuple<qint64, int, const char*> cases[] = {{0, 1, "You keep 4%"}, {3, 3, "You keep 2%"},
                                                         {7, 5, "You keep 0%"}, {5, 5, "You keep 0%"}};
    for (const auto& [stored, shown, keep] : cases) {
        SalesRepModel rep;
        rep.commissionPercent = stored;
        SalesRepRow row(rep, false, {});
        EXPECT_EQ(row.shareChoice()->currentData().toInt(), shown) << stored;
        EXPECT_EQ(row.keepText(), keep) << stored;
    }
    QList<int> chosen;
    SalesRepModel rep;
    rep.commissionPercent = 3;
    SalesRepRow idle(rep, false, [&](int percent) { chosen << percent; });
    // A QComboBox does not emit currentIndexChanged when the index stays the same, so a row that
    // relied on that signal alone would leave the list empty here.
    idle.choose(3);
    EXPECT_EQ(chosen, QList<int>{3}) << "the current value is sent again";
    SalesRepRow busy(rep, true, [&](int percent) { chosen << percent; });
    EXPECT_FALSE(busy.shareChoice()->isEnabled());
}
