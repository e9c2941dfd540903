/*
 * Exercises small process-wide helpers by feeding them events by hand and comparing what they
 * record or return. Lifecycle states go to listeners only after the helper has been told to
 * listen; route events raise or lower a count of open exit popups; progress values go through a
 * fraction that only climbs. The lifecycle and route tests build their own object, while the
 * progress fraction is reached through static calls, so its test resets it at both ends.
 */
#include "infra/app_lifecycle/app_lifecycle_helper.h"
#include "infra/navigation/navigation_modal_observer.h"
#include "infra/progress/monotonic_progress_fraction.h"
#include "infra/navigation_service/app_routes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(AppLifecycleHelper, DispatchesByStateOnlyOnceListening)
{
    AppLifecycleHelper helper;
    QStringList calls;
    helper.addOnResumeListener([&] { calls << "resume"; });
    helper.addOnPauseListener([&] { calls << "pause"; });

    helper.didChangeAppLifecycleState(AppLifecycleState::resumed); // before checkAppLifeCycle: dropped
    EXPECT_TRUE(calls.isEmpty());

    helper.checkAppLifeCycle();
    helper.checkAppLifeCycle(); // once per process
    for (AppLifecycleState state : {AppLifecycleState::resumed, AppLifecycleState::inactive, AppLifecycleState::hidden,
                                    AppLifecycleState::paused, AppLifecycleState::detached})
        helper.didChangeAppLifecycleState(state);
    // Five states give four calls: one runs the resume listener, three run the pause listener and
    // one runs neither. A second subscription from the repeated checkAppLifeCycle would show here
    // as extra entries.
    EXPECT_EQ(calls, (QStringList{"resume", "pause", "pause", "pause"}));
}

TEST(AppLifecycleHelper, ListenerRemovingItselfDoesNotSkipTheNext)
{
    AppLifecycleHelper helper;
    helper.checkAppLifeCycle();
    QStringList calls;
    // Declared before the lambda and captured by reference, because the id is known only once
    // addOnPauseListener has returned. The lambda reads it later, during the first dispatch.
    AppLifecycleHelper::ListenerId first = 0;
    first = helper.addOnPauseListener([&] {
        calls << "first";
        helper.removeOnPauseListener(first);
    });
    helper.addOnPauseListener([&] { calls << "second"; });
    helper.didChangeAppLifecycleState(AppLifecycleState::paused);
    helper.didChangeAppLifecycleState(AppLifecycleState::paused);
    // The first pause runs both listeners although one leaves the list in the middle of the
    // dispatch; the second pause finds only the other one.
    EXPECT_EQ(calls, (QStringList{"first", "second", "second"}));
}

TEST(AppLifecycleHelper, QtStatesMapOntoLifecycleStates)
{
    EXPECT_EQ(AppLifecycleHelper::fromQt(Qt::ApplicationActive), AppLifecycleState::resumed);
    EXPECT_EQ(AppLifecycleHelper::fromQt(Qt::ApplicationInactive), AppLifecycleState::inactive);
    EXPECT_EQ(AppLifecycleHelper::fromQt(Qt::ApplicationHidden), AppLifecycleState::hidden);
    EXPECT_EQ(AppLifecycleHelper::fromQt(Qt::ApplicationSuspended), AppLifecycleState::paused);
}

TEST(NavigationModalObserver, CountsOpenWorkspaceExitPopupsOnly)
{
    NavigationModalObserver observer;
    QSignalSpy changed(&observer, &NavigationModalObserver::workspaceExitCountChanged);
    const RouteInfo exitDialog{1, AppRoutes::workspaceExitModal, {}, true};
    const RouteInfo otherDialog{2, QStringLiteral("other"), {}, true};
    // Same route name as the exit dialog but with the last flag false, so pushing it leaves the
    // count at 1. Both the name and the flag must match.
    const RouteInfo exitNamedPage{3, AppRoutes::workspaceExitModal, {}, false};

    observer.didPush(exitDialog, std::nullopt);
    observer.didPush(otherDialog, exitDialog);
    observer.didPush(exitNamedPage, otherDialog);
    EXPECT_EQ(observer.workspaceExitCount(), 1);
    EXPECT_TRUE(observer.hasWorkspaceExitModal());

    // A replacement takes one away and adds the new one.
    observer.didReplace(exitDialog, exitDialog);
    EXPECT_EQ(observer.workspaceExitCount(), 1);
    // The new route comes first and the old one second: here the exit dialog goes, the other
    // dialog comes, and the count falls from 1 to 0.
    observer.didReplace(otherDialog, exitDialog);
    EXPECT_EQ(observer.workspaceExitCount(), 0);

    // Never below zero.
    observer.didPop(exitDialog, std::nullopt);
    observer.didRemove(exitDialog, std::nullopt);
    EXPECT_EQ(observer.workspaceExitCount(), 0);
    EXPECT_FALSE(observer.hasWorkspaceExitModal());
    // Four fits one signal for the first push, two for the exit-for-exit replacement (1 to 0 to 1)
    // and one for the last replacement, with the pop and the removal at zero staying silent.
    EXPECT_EQ(changed.count(), 4);
}

TEST(MonotonicProgressFraction, NeverGoesBackUntilReset)
{
    MonotonicProgressFraction::reset();
    EXPECT_EQ(MonotonicProgressFraction::advance(0.5), 0.5);
    EXPECT_EQ(MonotonicProgressFraction::advance(0.3), 0.5);
    // NaN compares false with every number, so it must neither replace the held 0.5 nor come back
    // to the caller.
    EXPECT_EQ(MonotonicProgressFraction::advance(std::nan("")), 0.5);
    // Values above the range are cut to 1.0, which then stays the floor until the reset below.
    EXPECT_EQ(MonotonicProgressFraction::advance(7.0), 1.0);
    MonotonicProgressFraction::reset();
    EXPECT_EQ(MonotonicProgressFraction::advance(0.3), 0.3);
    EXPECT_EQ(MonotonicProgressFraction::advance(-2.0), 0.3);
    MonotonicProgressFraction::reset();
}

} // namespace
