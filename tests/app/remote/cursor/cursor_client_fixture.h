#pragma once
// The agent client against the in-process fake service, on a manual clock
// that moves only while the code under test waits on one of its timers. The
// test's own agent runtime (`agent`) calls the service; a test of a controller
// drives the application's, which its controller uses.

#include "services/ai/agent/cursor_agent_runtime.h"
#include "controller/app_controllers/app_controllers.h"
#include "support/coro_test.h"
#include "support/fake_agent_service.h"
#include "support/fake_clock.h"
#include "infra/locale/get_storage_helper.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

class CursorClientTest : public ::testing::Test {
protected:
    FakeClock clock;
    FakeClockScope clockScope{clock};
    FakeAgentService service;
    CursorAgentRuntime agent{appContainer().read(localKeyValueStore)};

    // Runs the task; whenever it sleeps on the clock, time moves in 10 ms steps.
    template <class T>
    T run(QCoro::Task<T> task)
    {
        return runTaskWaiting(std::move(task), [this](const bool& done) {
            QElapsedTimer elapsed;
            elapsed.start();
            while (!done && elapsed.elapsed() < 30000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                if (!done && clock.activeTimers() > 0)
                    clock.advance(std::chrono::milliseconds(10));
            }
            return done;
        });
    }
};
