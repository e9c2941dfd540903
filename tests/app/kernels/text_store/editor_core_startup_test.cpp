// Start-up of the editor core: nothing works before it, it happens once per
// process, and a failing start step leaves the core usable but started.

#include "kernels/text_store/core_runtime.h"
#include "kernels/text_store/editor_core_bridge.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using scrivel_native::BridgeLifecycle;

// Waits for the future and gives the message of the exception it failed with.
template <class Error>
std::string failureOf(QFuture<void> future)
{
    try {
        future.waitForFinished();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no failure)";
}

// The process-wide core is touched by this test only, so the steps run in order.
TEST(EditorCoreStartupTest, NothingWorksBeforeInitAndInitRunsOnce)
{
    ASSERT_EQ(EditorCoreBridge::state(), EditorCoreBridge::State::notInitialized);
    const std::function<void()> operations[] = {
        [] { RopeBridge::create("a"); },
        [] { LayoutMap(); },
        [] { initApp(); },
    };
    for (std::size_t i = 0; i < std::size(operations); ++i) {
        try {
            operations[i]();
            ADD_FAILURE() << "operation " << i << " ran before start-up";
        } catch (const EditorCoreStateError& error) {
            EXPECT_STREQ(error.what(),
                "Bad state: the editor core bridge has not been initialised; EditorCoreBridge::init() must run first");
        }
    }

    QFuture<void> started = EditorCoreBridge::init();
    EXPECT_NE(EditorCoreBridge::state(), EditorCoreBridge::State::notInitialized);
    // Operations work from here on, while initApp may still be running.
    RopeBridge rope = RopeBridge::create("a\nb");
    started.waitForFinished();
    EXPECT_EQ(EditorCoreBridge::state(), EditorCoreBridge::State::initialized);
    EXPECT_EQ(rope.lenLines(), 2u);
    EXPECT_NO_THROW(initApp().waitForFinished());

    EXPECT_EQ(failureOf<EditorCoreAlreadyInitializedError>(EditorCoreBridge::init()),
        "the editor core bridge is already initialised; EditorCoreBridge::init() ran before");
    EXPECT_EQ(EditorCoreBridge::state(), EditorCoreBridge::State::initialized);
}

TEST(EditorCoreStartupTest, FailedStartStepLeavesTheStateInPlace)
{
    const std::function<QFuture<void>()> failingSteps[] = {
        [] { return scrivel_native::failedFuture<void>(std::make_exception_ptr(std::runtime_error("no start"))); },
        []() -> QFuture<void> { throw std::runtime_error("no start"); },
    };
    for (const auto& step : failingSteps) {
        BridgeLifecycle lifecycle(step);
        EXPECT_EQ(failureOf<std::runtime_error>(lifecycle.init()), "no start");
        EXPECT_NE(lifecycle.runtime(), nullptr);
        EXPECT_EQ(lifecycle.state(), EditorCoreBridge::State::initializing);
        // The next attempt meets the double-initialisation error, which start-up
        // counts as success.
        EXPECT_EQ(failureOf<EditorCoreAlreadyInitializedError>(lifecycle.init()),
            "the editor core bridge is already initialised; EditorCoreBridge::init() ran before");
    }
}

} // namespace
