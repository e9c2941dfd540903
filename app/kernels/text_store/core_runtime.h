#pragma once
// The core's process-wide state and its start-up sequence (internal to the
// core and its tests).
//
// Start-up: fail if the state already exists; create it (from here on every
// operation works); run the start step on the worker. A failing start step
// leaves the state in place, so a later start-up fails as a repeat. The core is
// compiled into the program, so there is no library to locate and no interface
// stamp that could disagree with the caller's.

#include "kernels/text_store/editor_core_bridge.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

namespace scrivel_native {

class CoreRuntime {
public:
    CoreRuntime();
    // Where the asynchronous operations run.
    QThreadPool& worker() { return m_worker; }

private:
    QThreadPool m_worker;
};

class BridgeLifecycle {
public:
    using StartStep = std::function<QFuture<void>()>;
    explicit BridgeLifecycle(StartStep startStep);
    ~BridgeLifecycle();

    QFuture<void> init();
    // Null until init() created the state.
    CoreRuntime* runtime() const { return m_runtime.load(std::memory_order_acquire); }
    EditorCoreBridge::State state() const { return m_state.load(std::memory_order_acquire); }

private:
    StartStep m_startStep;
    std::mutex m_mutex;
    std::unique_ptr<CoreRuntime> m_owned;
    std::atomic<CoreRuntime*> m_runtime{nullptr};
    std::atomic<EditorCoreBridge::State> m_state{EditorCoreBridge::State::notInitialized};
};

// The lifecycle behind EditorCoreBridge, with initApp as its start step.
BridgeLifecycle& processLifecycle();
// The process-wide state, or EditorCoreStateError before init().
CoreRuntime& requireRuntime();

// The work of initApp: a short document through every edit path and analysis,
// so that a core that misbehaves on this machine fails start-up instead of
// corrupting documents. Throws std::runtime_error naming the first mismatch.
void runSelfCheck();

template <class T>
QFuture<T> failedFuture(std::exception_ptr error)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(error);
    promise.finish();
    return future;
}

// Runs fn on the pool; the future carries its result or its exception.
template <class T, class Fn>
QFuture<T> runOnWorker(QThreadPool& pool, Fn fn)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    pool.start([promise, fn = std::move(fn)]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                fn();
            else
                promise->addResult(fn());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace scrivel_native
