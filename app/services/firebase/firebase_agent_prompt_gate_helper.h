#pragma once
// What keeps the Firebase prompts of the agent from piling up, in memory for
// the life of the program (touched only on the UI thread):
// - a region question is shown at most once per chat;
// - the Firebase requests of one project run one at a time, in call order
//   (`enqueue` under the project's `bridgeKey`); those of different projects
//   run side by side;
// - concurrent attempts to open the Connect dialog of one project share one
//   dialog and its result (`joinOrStart` under the project's `connectKey`).

#include "infra/async/shared_future.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class FirebaseAgentPromptGateHelper {
public:
    // "<chat id>|<question id>", both trimmed.
    static QString questionKey(const QString& chatId, const QString& questionId);
    // True only the first time a non-blank question id is marked for the chat.
    static bool markQuestionShown(const QString& chatId, const QString& questionId);
    // "firebase_bridge:" + the project path with "\" as "/".
    static QString bridgeKey(const QString& projectPath);
    // "firebase_connect:" + the trimmed project id.
    static QString connectKey(const QString& projectId);

    // Runs `action` after everything queued before under `key`, whatever that
    // gave; its failure reaches only this caller.
    template <class T>
    static QCoro::Task<T> enqueue(QString key, std::function<QCoro::Task<T>()> action)
    {
        const SharedFuture<bool> mine;
        SharedFuture<bool> previous = takeTail(key, mine);
        auto waiting = previous.wait();
        co_await waiting;
        const Release release{key, mine};
        auto running = action();
        if constexpr (std::is_void_v<T>) {
            co_await running;
        } else {
            T value = co_await running;
            co_return value;
        }
    }
    // Whether work is queued or running under the key.
    static bool hasQueued(const QString& key);

    // The result of the operation running under `key`, or of a new one that
    // `start` begins; every joiner gets the same value or the same failure.
    template <class T>
    static QCoro::Task<T> joinOrStart(QString key, std::function<QCoro::Task<T>()> start)
    {
        QHash<QString, SharedFuture<T>>& running = inFlight<T>();
        if (const auto found = running.constFind(key); found != running.constEnd()) {
            const SharedFuture<T> joined = *found;
            auto waiting = joined.wait();
            std::optional<T> value = co_await waiting;
            co_return std::move(*value);
        }
        SharedFuture<T> shared;
        running.insert(key, shared);
        std::exception_ptr failure;
        std::optional<T> value;
        try {
            auto starting = start();
            value = co_await starting;
        } catch (...) {
            failure = std::current_exception();
        }
        if (const auto still = running.constFind(key); still != running.constEnd() && *still == shared)
            running.erase(still);
        if (failure) {
            shared.fail(failure);
            std::rethrow_exception(failure);
        }
        shared.settle(*value);
        co_return std::move(*value);
    }
    template <class T>
    static bool isInFlight(const QString& key)
    {
        return inFlight<T>().contains(key);
    }

    FirebaseAgentPromptGateHelper() = delete;

private:
    // Settles the call's signal and drops the key's tail when it is still
    // this call's, however the action ends.
    struct Release {
        QString key;
        SharedFuture<bool> mine;
        ~Release() { releaseTail(key, mine); }
    };
    // The key's previous tail (a settled one when none); `mine` is the new tail.
    static SharedFuture<bool> takeTail(const QString& key, const SharedFuture<bool>& mine);
    static void releaseTail(const QString& key, SharedFuture<bool> mine);

    template <class T>
    static QHash<QString, SharedFuture<T>>& inFlight()
    {
        static QHash<QString, SharedFuture<T>> running;
        return running;
    }
};
