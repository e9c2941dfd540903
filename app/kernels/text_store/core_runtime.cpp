/*
 * Creates the core's state once, publishes it and only then runs the start step, so operations
 * work while start-up is still under way. Other code reaches the state through requireRuntime(),
 * which throws until init() has published it. The self-check at the end drives the rope and the
 * analyses with a small document whose results are known in advance.
 */
#include "kernels/text_store/core_runtime.h"

#include "kernels/text_store/document_analyses.h"
#include "kernels/text_store/scalar_rope.h"

#include <QThread>

#include <string>

namespace scrivel_native {

CoreRuntime::CoreRuntime()
{
    // One worker: fold computations queue behind each other instead of
    // competing with the UI thread for cores.
    m_worker.setMaxThreadCount(1);
    m_worker.setThreadPriority(QThread::LowPriority);
}

BridgeLifecycle::BridgeLifecycle(StartStep startStep) : m_startStep(std::move(startStep)) {}

BridgeLifecycle::~BridgeLifecycle()
{
    // Let a running start step finish before its pool goes away.
    if (m_owned)
        m_owned->worker().waitForDone();
}

QFuture<void> BridgeLifecycle::init()
{
    // Makes the check and the creation one step, so of two concurrent calls one gets the error.
    std::lock_guard lock(m_mutex);
    if (m_runtime.load(std::memory_order_acquire))
        return failedFuture<void>(std::make_exception_ptr(EditorCoreAlreadyInitializedError()));
    m_owned = std::make_unique<CoreRuntime>();
    m_state.store(EditorCoreBridge::State::initializing, std::memory_order_release);
    // The release store pairs with the acquire load in runtime(): a thread that sees the pointer
    // also sees the finished object.
    m_runtime.store(m_owned.get(), std::memory_order_release);

    QFuture<void> started;
    try {
        started = m_startStep();
    } catch (...) {
        // A start step that throws directly reports like one whose future fails; the state remains
        // initializing.
        return failedFuture<void>(std::current_exception());
    }
    // Runs only if the start step succeeded; a failure passes through to the returned future.
    return started.then(QtFuture::Launch::Sync,
        [this] { m_state.store(EditorCoreBridge::State::initialized, std::memory_order_release); });
}

BridgeLifecycle& processLifecycle()
{
    static BridgeLifecycle lifecycle([] { return initApp(); });
    return lifecycle;
}

CoreRuntime& requireRuntime()
{
    CoreRuntime* runtime = processLifecycle().runtime();
    if (!runtime) {
        throw EditorCoreStateError(
            "the editor core bridge has not been initialised; EditorCoreBridge::init() must run first");
    }
    return *runtime;
}

void runSelfCheck()
{
    auto expect = [](bool ok, const char* what) {
        if (!ok)
            throw std::runtime_error(std::string("editor core self-check failed: ") + what);
    };
    ScalarRope rope = ScalarRope::fromText(U"int main() {\n  return 0;\n}\n");
    // The lines take 13, 12 and 2 characters, 27 in all; the fourth line is the empty one after
    // the last break.
    expect(rope.length() == 27 && rope.lineCount() == 4, "counts of a new rope");
    expect(rope.lineToChar(2) == 25 && rope.charToLine(26) == 2, "line index of a new rope");
    // Enough lines to fill several leaves, so edits take both the in-place and
    // the rebalancing path.
    for (int i = 0; i < 200; ++i)
        rope.insert(rope.lineToChar(1), U"  x();\n");
    rope.remove(0, 3);
    rope.insert(0, U"int");
    rope.checkInvariants();
    expect(rope.lineCount() == 204 && rope.length() == 27 + 200 * 7, "counts after edits");
    expect(rope.charToLine(rope.length()) == 203 && rope.lineToChar(202) == rope.length() - 2,
        "line index after edits");
    expect(computeFolds(rope) == std::vector<FoldRegion>{{0, 201}}, "fold regions");
    expect(findMatchingBracket(rope, 11) == static_cast<std::int64_t>(rope.length() - 2), "bracket partner");
    expect(computeGuides(rope, 1, 1, 1) == std::vector<IndentBlock>{{0, 202, 0, 0}}, "indent guides");
}

} // namespace scrivel_native
