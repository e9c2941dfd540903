#pragma once
// The fixture every road program starts from: the program's real window and
// the road walk on a test clock. Descendants whose parent ended come to this
// process, so the checks that nothing outlives a step see every process the
// road started; the agent's sources come from this checkout, as in a developer
// build of the program (the test programs otherwise name none).

#include "main_window.h"
#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "support/coro_test.h"
#include "road_walk.h"

#include "services/runtime/bundled_cursor_sidecar_helper.h"
#include "support/fake_clock.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <optional>

#include <sys/prctl.h>

namespace road {

class RoadFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        BundledCursorSidecarHelper::setDeveloperSourceForTesting(std::optional<QString>(ORVANE_ROAD_SIDECAR_SOURCE));
    }
    static void TearDownTestSuite() { BundledCursorSidecarHelper::setDeveloperSourceForTesting(std::nullopt); }
    // The next test of the same program starts signed out, at the sign-in screen.
    void TearDown() override
    {
        ControllerAccount& account = appContainer().read(controllerAccount);
        if (account.hasAuthUser() || account.userModel())
            runTask(account.signOut());
    }

    // One clock for the whole program, as the application has: its
    // controllers live from one test to the next and keep their timers on it.
    static FakeClock& programClock()
    {
        static FakeClock* const shared = new FakeClock(QDateTime::currentDateTimeUtc());
        return *shared;
    }

    FakeClock& clock = programClock();
    FakeClockScope clockScope{clock};
    host::MainWindow window;
    RoadWalk walk{window, &clock};
};

} // namespace road
