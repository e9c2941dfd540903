#pragma once
// Decides whether a piece of pure work (a JSON encode or decode, a parse, a hash,
// a diff, a walk over a folder) runs on a background worker or inline, so large
// payloads never stall the UI thread. A worker gets copies of plain data (the
// callback and its one message) and hands its result back by copy; work never
// nests: a call made off the UI thread (inside a worker) runs inline.
//
// Inside a worker, QCoro::waitFor(run(...)) returns at once: the inline run
// completes before run() returns.

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <QString>

#include "infra/app_constant/app_constant.h"

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

class BackgroundIsolateHelper {
public:
    // Payload size (bytes) from which work moves to a worker.
    static constexpr qint64 offloadThresholdBytes = AppConstant::backgroundOffloadBytes;

    struct RunOptions {
        bool force = false;       // always offload (folder walks, sizes of folders)
        qint64 payloadBytes = 0;  // texts by their length, byte lists by their length
    };

    // False off the UI thread (or without an application); otherwise whether
    // `force` is set or the payload reaches the threshold.
    static bool shouldOffload(qint64 payloadBytes, bool force = false);

    // The callback's result for the message, computed on a worker when
    // shouldOffload says so, else inline. When the worker run fails, the failure
    // is printed and the callback runs inline on the caller's thread; a failure of
    // the inline run reaches the caller.
    template <class Callback, class Message>
    static auto run(Callback callback, Message message, RunOptions options = {})
        -> QCoro::Task<std::invoke_result_t<Callback&, const Message&>>
    {
        using Result = std::invoke_result_t<Callback&, const Message&>;
        if (shouldOffload(options.payloadBytes, options.force)) {
            // Named, not a lambda temporary inside the co_await: GCC 12 destroys
            // such temporaries (and their captures) twice.
            auto work = [callback, message]() mutable { return runCaught<Result>(callback, message); };
            auto runTask = QtConcurrent::run(&workerPool(), std::move(work));
            auto outcome = co_await runTask;
            if (!outcome.error) {
                if constexpr (std::is_void_v<Result>)
                    co_return;
                else
                    co_return std::move(*outcome.value);
            }
            printWorkerFailure(outcome.error);
        }
        co_return callback(std::as_const(message));
    }

    // Lets go of a value on a worker when shouldOffload says so for its
    // payload, else here. Freeing a whole file's text gives its pages back to
    // the system, which takes milliseconds the UI thread need not spend. The
    // value must be one that any thread may destroy (implicitly shared Qt
    // values, text snapshots); whatever else still shares it keeps it alive.
    template <class Value>
    static void release(Value value, qint64 payloadBytes)
    {
        if (!shouldOffload(payloadBytes))
            return;
        // The worker empties the holder, so the value goes there even if the
        // pool copies the task.
        auto held = std::make_shared<std::optional<Value>>(std::move(value));
        workerPool().start([held] { held->reset(); });
    }

private:
    template <class Result>
    struct Outcome {
        using Stored = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
        std::optional<Stored> value;
        std::exception_ptr error;
    };

    template <class Result, class Callback, class Message>
    static Outcome<Result> runCaught(Callback& callback, const Message& message)
    {
        Outcome<Result> outcome;
        try {
            if constexpr (std::is_void_v<Result>) {
                callback(message);
                outcome.value.emplace();
            } else {
                outcome.value.emplace(callback(message));
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    }

    static QThreadPool& workerPool();
    static void printWorkerFailure(const std::exception_ptr& error);
};
